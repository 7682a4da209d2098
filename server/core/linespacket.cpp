#include "linespacket.h"

#include "model.h"
#include "paramdoc.h"
#include "sqlquery.h"

#include <cmath>

LinesPacket::LinesPacket(const Params &params, const QString &element)
{
    const QString xml = params.value(element);
    if (!xml.trimmed().isEmpty())
        *this = fromXml(xml);
}

LinesPacket LinesPacket::fromXml(const QString &xml)
{
    LinesPacket lines;
    if (!lines.m_packet.fromXml(xml))
        throw DbError(QStringLiteral("The lines are not a valid data packet"));
    lines.m_rows = lines.m_packet.currentRows();
    return lines;
}

QVariant LinesPacket::value(int row, const QString &field) const
{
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
    if (v != std::trunc(v) || std::fabs(v) > 9.0e15)
        throw DbError(QStringLiteral("'%1' is not a valid integer").arg(text(row, field)));
    return qint64(v);
}

void reverseStoredLines(Model &model, Database &db, const StoredLines &lines, const QVariant &key)
{
    QString from = lines.table + QStringLiteral(" as a");
    QString warehouse = QStringLiteral("a.") + lines.warehouseColumn;
    if (!lines.headerTable.isEmpty()) {
        const QString join = lines.headerJoin.isEmpty() ? lines.keyColumn : lines.headerJoin;
        const QString headerKey = lines.headerKey.isEmpty() ? join : lines.headerKey;
        from += QStringLiteral(" inner join %1 as b on b.%2=a.%3")
                    .arg(lines.headerTable, headerKey, join);
        warehouse = QStringLiteral("b.") + lines.warehouseColumn;
    }
    QString statement
        = QStringLiteral("select a.%1 as item,%2 as warehouse,a.%3 as quantity from %4 "
                         "where a.%5=:key")
              .arg(lines.itemColumn, warehouse, lines.quantityColumn, from, lines.keyColumn);
    if (!lines.condition.isEmpty())
        statement += QStringLiteral(" and (") + lines.condition + QLatin1Char(')');

    struct Booked
    {
        QVariant item;
        QString warehouse;
        double quantity;
    };
    QList<Booked> booked;
    SqlQuery read(db, statement);
    read.bind(":key", key);
    for (auto it = lines.conditionValues.cbegin(); it != lines.conditionValues.cend(); ++it)
        read.bind(it.key(), it.value());
    read.exec();
    while (read.next()) {
        const QVariant quantity = read.value(2);
        booked.append({read.value(0),
                       read.value(1).toString(),
                       quantity.isNull() ? 0 : Param::toNumber(quantity)});
    }
    // Booked out: put back in; booked in: take out again.
    const bool out = !lines.bookedOut;
    for (const Booked &line : booked) {
        if (lines.rounded)
            model.updateStockAndPrice(line.item, line.warehouse, line.quantity, 0, out);
        else
            model.updateStock(line.item, line.warehouse, line.quantity, out);
    }
}
