#pragma once

#include "database.h"
#include "params.h"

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

// Adds item id of kind (a raw material or a premix) with its article number code, its cost
// price, the 原货号 original (null for none) and the marks of the request (颜色, 适用范围, 分类,
// 环保, 最小库存 and 备注, which materials and premixes name alike), and its stock rows.
void addItem(Database &db,
             qint64 id,
             const QString &kind,
             const QString &code,
             double cost,
             const QVariant &original,
             const Common::Params &params);

} // namespace ItemRows

} // namespace Server
