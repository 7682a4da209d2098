#pragma once

namespace Server {
class Database;
}

// Builds, in an empty database, the shape of the earlier release: the tables and columns that the
// upgrade adds are missing, a few columns are narrower (or integer), values are of the old kind,
// and the rights catalogue stops where that release stopped. A few rows in every touched table.
void buildEarlierDatabase(Server::Database &db);
