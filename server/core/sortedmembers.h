#pragma once

struct sqlite3;

namespace Server {

// Adds to an SQLite connection the aggregate sorted_members(x): the distinct values of x that are
// not null as one JSON array, integers, then reals, as numbers in their order, then texts as
// strings in the order of their bytes; an error for a blob. A real
// that holds an integer is that integer. A count of a set of a search's matches reads
// it through json_each, each member looked up once in the order of the key's index, where an
// IN test or a GROUP BY built a b-tree or a sort of them first (tens of thousands of numbers of
// documents).
void addSortedMembers(sqlite3 *connection);

} // namespace Server
