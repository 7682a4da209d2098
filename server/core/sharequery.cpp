#include "sharequery.h"

#include "sqlquery.h"

#include <QSqlField>
#include <QSqlRecord>

using namespace Common;

namespace Server {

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

// The kinds of values one result column holds.
struct ValueKinds
{
    bool text = false;
    bool bytes = false;
    bool number = false;
    bool fraction = false;

    // A null tells nothing of the column (SQLite gives it the text type).
    void add(const QVariant &value)
    {
        if (value.isNull())
            return;
        switch (value.typeId()) {
        case QMetaType::QString:
            text = true;
            break;
        case QMetaType::QByteArray:
            bytes = true;
            break;
        case QMetaType::Double:
            fraction = true;
            number = true;
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
            number = true;
            break;
        default:
            break;
        }
    }

    // A computed SQLite column has no declared type: one holding numbers is a floating-point
    // column whatever its values, so an amount that happens to be whole never types it integer.
    DataPacket::FieldType computedType() const
    {
        if (text)
            return DataPacket::FieldType::String;
        if (bytes)
            return DataPacket::FieldType::Blob;
        return number ? DataPacket::FieldType::Double : DataPacket::FieldType::String;
    }

    // SQLite stores whatever a column is given: a declared integer column that holds a fraction
    // is typed floating-point, so no value loses it.
    DataPacket::FieldType declaredType(DataPacket::FieldType declared) const
    {
        const bool integer
            = declared == DataPacket::FieldType::Int32 || declared == DataPacket::FieldType::Int64;
        return integer && fraction ? DataPacket::FieldType::Double : declared;
    }
};

} // namespace

ShareQuery::ShareQuery(Database &db)
    : m_db(db)
{}

void ShareQuery::reset()
{
    m_holdsPage = false;
    m_fields = {{QStringLiteral("没有权限查看该列表"), DataPacket::FieldType::Int32}};
    m_rows.clear();
    m_rows.append({0});
}

void ShareQuery::open(const QString &sql, const QVariantMap &values)
{
    SqlQuery query(m_db, sql);
    query.bind(values).exec();

    const QSqlRecord record = query.raw().record();
    QList<int> widths(record.count(), 0);
    QList<ValueKinds> kinds(record.count());
    m_fields.clear();
    m_rows.clear();
    QVariantList row(record.count());
    while (query.next()) {
        for (int i = 0; i < record.count(); ++i) {
            QVariant &value = row[i];
            value = query.value(i);
            kinds[i].add(value);
            if (value.typeId() == QMetaType::QString && !value.isNull())
                widths[i]
                    = qMax(widths[i], static_cast<const QString *>(value.constData())->size());
        }
        m_rows.append(row);
    }
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        // PostgreSQL types every result column, computed ones too. SQLite declares the type of a
        // table's column only; for a computed column (no table) Qt would take the type of the
        // first row's value, so a sum of whole amounts became an integer column.
        const bool computed = !m_db.isPostgres() && field.tableName().isEmpty();
        const DataPacket::FieldType type
            = computed ? kinds.at(i).computedType() : kinds.at(i).declaredType(fieldType(field));
        const int width = type == DataPacket::FieldType::String
                              ? qMax(field.length() > 0 ? field.length() : 0, qMax(widths[i], 1))
                              : 0;
        m_fields.append({record.fieldName(i), type, width});
    }
    m_holdsPage = false;
}

void ShareQuery::openPage(const QString &sql, const QVariantMap &values, qint64 start, int count)
{
    QVariantMap pageValues = values;
    pageValues.insert(QStringLiteral(":pageRows"), count);
    pageValues.insert(QStringLiteral(":pageStart"), start);
    open(sql + QStringLiteral(" LIMIT :pageRows OFFSET :pageStart"), pageValues);
    m_holdsPage = true;
}

DataPacket ShareQuery::page(int start, int count)
{
    DataPacket result;
    for (const DataPacket::Field &field : std::as_const(m_fields))
        result.addField(field.name, field.type, field.width);
    m_rows.read(
        qMax(0, start), count, [&result](const QVariantList &values) { result.appendRow(values); });
    return result;
}

void ShareQuery::writePacket(const DataPacketWriter::Sink &sink)
{
    DataPacketWriter writer(m_fields, sink);
    m_rows.writePacket(writer);
    writer.finish();
}

} // namespace Server
