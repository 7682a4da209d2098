#pragma once

#include "database.h"

#include <QString>
#include <QVariant>

namespace Server {

// Rows of an item (物料仓库主表) shared by the item models: materials, premixes, formulas. Every
// call runs inside the caller's write transaction and throws DbError.
namespace ItemRows {

// How many items carry the article number; with exclude, items other than that one.
int codeCount(Database &db, const QString &code, const QVariant &exclude = {});

// How many rows refer to the item: premixes made of it, formula and copy lines, stock journal.
int uses(Database &db, qint64 id);

// A stock row at 0 with unit cost cost in every warehouse, for a new item.
void addStockRows(Database &db, qint64 id, double cost);

} // namespace ItemRows

} // namespace Server
