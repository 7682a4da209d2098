#pragma once

#include "database.h"

#include <QString>
#include <QVariantList>

#include <optional>

namespace Server::ListShapes {

// The most values missingKeys gives by default: as many as a walk's test names one by one.
constexpr int MostMissing = 64;

// The values of table's column that meet no row of party by its key (a null meets none and is
// among them as a null value), each once: the rows that an inner join of table to party drops.
// They are kept for every connection of the process to the same database (on SQLite the same
// file) while neither table's keys change (nor table's rows, where the column's changes are not
// counted with its keys): on SQLite by their counts of changes, on PostgreSQL by their notified
// changes (Database::notifiedMark); party's changes of any column where key is not counted with
// its keys. nullopt where they are more than most (the join then tests each row), and on PostgreSQL where they cannot be kept (inside a write
// transaction, while nothing listens). Where named is given, also the values whose party's column
// named is null (kept while none of party's columns change).
std::optional<QVariantList> missingKeys(Database &db,
                                        const QString &table,
                                        const QString &column,
                                        const QString &party,
                                        const QString &key,
                                        const QString &named = {},
                                        int most = MostMissing);
// missingKeys' values (named none) as one JSON array, the text a statement binds: made once while
// they are kept (3,279 numbers took 2 ms to write at every page).
std::optional<QString> missingKeysArray(Database &db,
                                        const QString &table,
                                        const QString &column,
                                        const QString &party,
                                        const QString &key,
                                        int most);
// Drops the kept values (a file restored in place starts its counts of changes anew).
void forgetMissingKeys();

} // namespace Server::ListShapes
