#include "sharequery.h"

#include "sqlquery.h"

#include <QSqlField>
#include <QSqlRecord>

namespace {

DataPacket::FieldType fieldType(const QSqlField &field)
{
    switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return DataPacket::FieldType::Int32;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return DataPacket::FieldType::Int64;
    case QMetaType::Double:
    case QMetaType::Float:
        return DataPacket::FieldType::Double;
    case QMetaType::QDate:
        return DataPacket::FieldType::Date;
    case QMetaType::QDateTime:
        return DataPacket::FieldType::DateTime;
    case QMetaType::Bool:
        return DataPacket::FieldType::Boolean;
    case QMetaType::QByteArray:
        return DataPacket::FieldType::Blob;
    default:
        return DataPacket::FieldType::String;
    }
}

} // namespace

ShareQuery::ShareQuery(Database &db)
    : m_db(db)
{}

void ShareQuery::reset()
{
    m_packet = DataPacket();
    m_packet.addField(QStringLiteral("没有权限查看该列表"), DataPacket::FieldType::Int32);
    m_packet.appendRow({0});
}

void ShareQuery::open(const QString &sql, const QVariantMap &values)
{
    SqlQuery query(m_db, sql);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        query.bind(it.key(), it.value());
    query.exec();

    DataPacket packet;
    const QSqlRecord record = query.raw().record();
    QList<int> widths(record.count(), 0);
    // SQLite types a computed column by the value of its first row; a column of integers that
    // holds a floating-point value further down is a floating-point column, so no amount loses
    // its fraction.
    QList<bool> fractional(record.count(), false);
    QList<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i) {
            const QVariant value = query.value(i);
            row << (value.isNull() ? QVariant() : value);
            if (value.typeId() == QMetaType::QString)
                widths[i] = qMax(widths[i], value.toString().size());
            else if (value.typeId() == QMetaType::Double)
                fractional[i] = true;
        }
        rows << row;
    }
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        DataPacket::FieldType type = fieldType(field);
        if (fractional[i]
            && (type == DataPacket::FieldType::Int32 || type == DataPacket::FieldType::Int64))
            type = DataPacket::FieldType::Double;
        const int width = type == DataPacket::FieldType::String
                              ? qMax(field.length() > 0 ? field.length() : 0, qMax(widths[i], 1))
                              : 0;
        packet.addField(record.fieldName(i), type, width);
    }
    for (const QVariantList &row : std::as_const(rows))
        packet.appendRow(row);
    m_packet = packet;
}

DataPacket ShareQuery::page(int start, int count) const
{
    DataPacket result;
    for (const DataPacket::Field &field : m_packet.fields())
        result.addField(field.name, field.type, field.width);
    const QList<DataPacket::Row> &rows = m_packet.rows();
    for (int i = qMax(0, start); i < rows.size() && i < start + count; ++i)
        result.appendRow(rows.at(i).values, rows.at(i).state);
    return result;
}
