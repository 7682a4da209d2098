#pragma once

#include "database.h"
#include "params.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Server {

class LinesPacket;

// Rows that make up a formula: its item row in 物料仓库主表 (类型 "配方"), its header in 配方主表,
// a stock row per warehouse and its lines in 配方明细. Shared by the formula model and by the
// restore of a formula copy. Every call runs inside the caller's write transaction and throws
// DbError, so the caller rolls back with its update-error text.
namespace FormulaRows {

// The refusal for a header whose values the columns (of the formula and of its item row) do not
// hold or a formula's rules refuse: a portion weighs more than 0, a named customer exists. dated:
// the request's 配方日期 is stored and checked too.
QString checkHeader(Database &db, const Common::Params &params, bool dated);

// A whole-number request element; null for an empty or absent element, DbError for other text.
QVariant optionalInteger(const Common::Params &params, const QString &name);

// Creates formula id from the request's header elements: item row (货价 0), header row with
// 配方日期 date and 历史 "否", and an empty stock row in every warehouse.
void insertFormula(Database &db, qint64 id, const Common::Params &params, const QDate &date);

// Rewrites the header and the item row of formula id from the request, keeping lines and cost.
void updateFormula(Database &db, qint64 id, const Common::Params &params, const QDate &date);

// The list of formulas (table 配方主表, key 物料编号) or of their copies (副本主表, 序号) with
// their customer's name, newest first. Conditions over header alias a and customer alias c: the
// given condition (which ends in " and "), the customer's name and 分类 like the client's
// patterns, with 日期范围 "True" 配方日期 from 开始日期 to 结束日期, and sKey against the searched
// columns of a. The values it binds are added to values.
QString listStatement(Database &db,
                      const Common::Params &params,
                      const QString &table,
                      const QString &key,
                      const QStringList &searched,
                      QVariantMap &values,
                      const QString &condition = {});

// Inserts the lines of formula id in packet order; 行号 is the 1-based position.
void insertLines(Database &db, qint64 id, const LinesPacket &lines);

} // namespace FormulaRows

} // namespace Server
