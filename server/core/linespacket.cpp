/*
 * Reads the lines of a document out of a request and undoes the stock postings of lines already
 * stored. A LinesPacket parses its XML once and keeps the current rows beside the packet, and its
 * typed readers all go through value. reverseStoredLines works from the database instead: it
 * builds one select from the StoredLines description, reads the rows, then posts each through the
 * Model in the opposite direction.
 */
#include "linespacket.h"

#include "model.h"
#include "paramdoc.h"
#include "sqlquery.h"

#include <cmath>

using namespace Common;

namespace Server {

LinesPacket::LinesPacket(const Params &params, const QString &element)
{
    const QString xml = params.value(element);
    // A blank element skips parsing, so the object stays well-formed with no lines.
    if (!xml.trimmed().isEmpty())
        *this = fromXml(xml);
}

LinesPacket LinesPacket::fromXml(const QString &xml)
{
    LinesPacket lines;
    lines.m_wellFormed = lines.m_packet.fromXml(xml);
    lines.m_rows = lines.m_packet.currentRows();
    return lines;
}

QVariant LinesPacket::value(int row, const QString &field) const
{
    // The range is asserted, not handled, so callers must keep row below count().
    Q_ASSERT(row >= 0 && row < count());
    return m_packet.value(m_rows.at(row), field);
}

QString LinesPacket::text(int row, const QString &field) const
{
    return value(row, field).toString();
}

double LinesPacket::number(int row, const QString &field) const
{
    const QVariant v = value(row, field);
    return v.isNull() ? 0 : Param::toNumber(v);
}

qint64 LinesPacket::integer(int row, const QString &field) const
{
    const double v = number(row, field);
    // Up to 9.0e15, just under 2^53, a double holds each whole number exactly, so the cast loses
    // nothing. NaN fails the first test and infinity the second.
    if (v != std::trunc(v) || std::fabs(v) > 9.0e15)
        throw DbError(QStringLiteral("'%1' is not a valid integer").arg(text(row, field)));
    return qint64(v);
}

void reverseStoredLines(Model &model, Database &db, const StoredLines &lines, const QVariant &key)
{
    QString from = lines.table + QStringLiteral(" as a");
    const QString owner = lines.headerTable.isEmpty() ? QStringLiteral("a.") : QStringLiteral("b.");
    QString warehouse = owner + lines.warehouseColumn;
    if (!lines.counterWarehouseColumn.isEmpty())
        warehouse += QLatin1Char(',') + owner + lines.counterWarehouseColumn;
    if (!lines.headerTable.isEmpty()) {
        // With both names left empty, the key column joins the two tables on either side.
        const QString join = lines.headerJoin.isEmpty() ? lines.keyColumn : lines.headerJoin;
        const QString headerKey = lines.headerKey.isEmpty() ? join : lines.headerKey;
        from += QStringLiteral(" inner join %1 as b on b.%2=a.%3")
                    .arg(lines.headerTable, headerKey, join);
    }
    const QString item = (lines.itemOnHeader ? owner : QStringLiteral("a.")) + lines.itemColumn;
    // Result columns are item, quantity, warehouse and, if configured, counter warehouse; the
    // reads by index below depend on this order.
    QString statement = QStringLiteral("select %1,a.%3,%2 from %4 where a.%5=:key")
                            .arg(item, warehouse, lines.quantityColumn, from, lines.keyColumn);
    // The brackets keep an "or" inside the condition from reaching past the document key.
    if (!lines.condition.isEmpty())
        statement += QStringLiteral(" and (") + lines.condition + QLatin1Char(')');

    struct Booked
    {
        QVariant item;
        double quantity;
        QString warehouse;
        QString counterWarehouse;
    };
    // All rows are collected before the first posting, so no stock is changed while the select is
    // still being read.
    QList<Booked> booked;
    SqlQuery read(db, statement);
    read.bind(":key", key).bind(lines.conditionValues).exec();
    while (read.next()) {
        const QVariant quantity = read.value(1);
        booked.append(
            {read.value(0),
             quantity.isNull() ? 0 : Param::toNumber(quantity),
             read.value(2).toString(),
             lines.counterWarehouseColumn.isEmpty() ? QString() : read.value(3).toString()});
    }
    // Booked out: put back in; booked in: take out again.
    const auto post
        = [&](const QVariant &item, const QString &warehouse, double quantity, bool out) {
              if (lines.rounded)
                  model.updateStockRounded(item, warehouse, quantity, out);
              else
                  model.updateStock(item, warehouse, quantity, out);
          };
    for (const Booked &line : booked) {
        // For a transfer with bookedOut false, this takes the goods out of the warehouse they
        // entered, and the second posting puts them back into the counter warehouse.
        post(line.item, line.warehouse, line.quantity, !lines.bookedOut);
        if (!lines.counterWarehouseColumn.isEmpty())
            post(line.item, line.counterWarehouse, line.quantity, lines.bookedOut);
    }
}

} // namespace Server
