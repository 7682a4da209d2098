/*
 * Keeps returns within what the documents they name have moved, from both sides. checkReturnLimits
 * starts from the lines of a return, checkReturnedDocument from a document that returns already
 * name. Both compare stored sums of 净重 per document and item, so the rows being judged have to be
 * stored first. A ReturnSource supplies the tables, columns and refusal texts, which lets purchase
 * receipts and delivery notes share the same SQL.
 */
#include "returnlimits.h"

#include "documentfields.h"
#include "linespacket.h"
#include "model.h"
#include "sqlquery.h"

#include <QSet>

namespace Server {

namespace {

// Net weights are kept to six decimals; a sum that differs by less is the same weight.
constexpr double WeightTolerance = 0.0000005;

} // namespace

namespace ReturnLimits {

// Built at the first call and kept until the program ends, so callers may hold the reference. The
// texts fill ReturnSource by position: as all its members are strings, two swapped entries would
// still compile.
const ReturnSource &receipts()
{
    static const ReturnSource source{QStringLiteral("物料进仓主表"),
                                     QStringLiteral("物料进仓明细"),
                                     QStringLiteral("进仓单号"),
                                     QStringLiteral("供应商"),
                                     QStringLiteral("物料退货主表"),
                                     QStringLiteral("物料退货明细"),
                                     QStringLiteral("进仓单号不存在!"),
                                     QStringLiteral("进仓单明细不存在!"),
                                     QStringLiteral("进仓单不属于该供应商!"),
                                     QStringLiteral("退货数量超过进仓数量!")};
    return source;
}

const ReturnSource &deliveries()
{
    static const ReturnSource source{QStringLiteral("送货主表"),
                                     QStringLiteral("送货明细"),
                                     QStringLiteral("送货单号"),
                                     QStringLiteral("客户"),
                                     QStringLiteral("退货主表"),
                                     QStringLiteral("退货明细"),
                                     QStringLiteral("送货单号不存在!"),
                                     QStringLiteral("送货单明细不存在!"),
                                     QStringLiteral("送货单不属于该客户!"),
                                     QStringLiteral("退货数量超过送货数量!")};
    return source;
}

} // namespace ReturnLimits

// Answers with the first refusal in the order of the lines. For one line the order is unknown
// document, other party, unknown line, too much returned.
QString
checkReturnLimits(Database &db, const ReturnSource &source, const LinesPacket &lines, qint64 party)
{
    // Both statements are built once and bound anew for each pair in the loop.
    SqlQuery header(db,
                    QStringLiteral("select %1 from %2 where %3=:n")
                        .arg(source.party, source.header, source.number));
    // Gives one row of three values: the document's lines of the item, the weight they moved, and
    // the weight all stored returns took back. The last includes the return being checked. Number
    // and item are bound twice, under separate names, for the outer and the inner query.
    SqlQuery weights(db,
                     QStringLiteral("select count(*),coalesce(sum(净重),0),"
                                    "(select coalesce(sum(r.净重),0) from %2 as r "
                                    "where r.%3=:n2 and r.物料编号=:i2) "
                                    "from %1 where %3=:n and 物料编号=:i")
                         .arg(source.lines, source.returnLines, source.number));
    // The sums cover the whole document, so a second line with the same number and item would get
    // the same answer. The item is digits only, so the last slash separates the two: "A/1" with
    // item 5 gives "A/1/5".
    QSet<QString> checked;
    for (int row = 0; row < lines.count(); ++row) {
        const QString number = lines.text(row, source.number);
        const qint64 item = lines.integer(row, Common::Docs::StockLine::Item);
        if (checked.contains(number + QLatin1Char('/') + QString::number(item)))
            continue;
        checked.insert(number + QLatin1Char('/') + QString::number(item));

        header.bind(":n", number).exec();
        if (!header.next())
            return source.unknownDocument;
        // A document without a party counts as another's; without the null test it would read as
        // party 0.
        if (header.value(0).isNull() || header.value(0).toLongLong() != party)
            return source.otherParty;

        weights.bind(":n", number).bind(":i", item).bind(":n2", number).bind(":i2", item).exec();
        // An aggregate without group by yields one row even when nothing matches, so the count
        // tells a missing line from a line of weight 0.
        weights.next();
        if (weights.value(0).toInt() == 0)
            return source.unknownLine;
        const double moved = Param::toNumber(weights.value(1));
        const double returned = Param::toNumber(weights.value(2));
        // With 10 moved, a returned sum of 10.0000004 passes as rounding and 10.000001 is refused.
        if (returned > moved + WeightTolerance)
            return source.overReturn;
    }
    return {};
}

QString checkReturnedDocument(Database &db,
                              const ReturnSource &source,
                              const QString &number,
                              const QString &otherParty,
                              const QString &belowReturned)
{
    // Counts return lines whose header names a different party than the document. The null tests
    // are needed because <> with a null is not true in SQL and such rows would go uncounted. A
    // document without returns gives 0.
    const int foreign
        = SqlQuery(db,
                   QStringLiteral("select count(*) from (%1 as r inner join %2 as h "
                                  "on h.退货单号=r.退货单号) inner join %3 as d on d.%4=r.%4 "
                                  "where r.%4=:n and (h.%5 is null or d.%5 is null or h.%5<>d.%5)")
                       .arg(source.returnLines,
                            source.returnHeader,
                            source.header,
                            source.number,
                            source.party))
              .bind(":n", number)
              .scalar()
              .toInt();
    if (foreign != 0)
        return otherParty;
    // One row for each item that was returned, with the weight the document's lines now hold
    // beside it. An item dropped from the document gets 0 there, so 3 returned against it is
    // refused.
    SqlQuery returned(db,
                      QStringLiteral("select sum(r.净重),(select coalesce(sum(l.净重),0) from %1 "
                                     "as l where l.%3=:n2 and l.物料编号=r.物料编号) from %2 as r "
                                     "where r.%3=:n group by r.物料编号")
                          .arg(source.lines, source.returnLines, source.number));
    returned.bind(":n", number).bind(":n2", number).exec();
    while (returned.next()) {
        // The sum is null when none of the item's return lines has a weight; that counts as
        // nothing taken back.
        const double back = returned.value(0).isNull() ? 0 : Param::toNumber(returned.value(0));
        if (back > Param::toNumber(returned.value(1)) + WeightTolerance)
            return belowReturned;
    }
    return {};
}

} // namespace Server
