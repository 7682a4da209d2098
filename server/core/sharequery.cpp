#include "sharequery.h"

#include "sqlquery.h"

#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

#include <libpq-fe.h>
#include <sqlite3.h>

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

    // The same for a value of an SQLite statement, by its storage class.
    void addSqlite(int storage)
    {
        text = text || storage == SQLITE_TEXT;
        bytes = bytes || storage == SQLITE_BLOB;
        fraction = fraction || storage == SQLITE_FLOAT;
        number = number || storage == SQLITE_FLOAT || storage == SQLITE_INTEGER;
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

// The PostgreSQL result of a query, null when the query has none.
PGresult *postgresResult(const QSqlQuery &query)
{
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    // Qt names the type by the structure PGresult stands for.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "pg_result*") != 0
            && qstrcmp(handle.typeName(), "PGresult*") != 0))
        return nullptr;
    return *static_cast<PGresult *const *>(handle.constData());
}

// The SQLite statement of a query, null when the query has none.
sqlite3_stmt *sqliteStatement(const QSqlQuery &query)
{
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(handle.constData());
}

// Keeps a value read through Qt and notes its kind and, for a text, its length.
void addValue(
    const QVariant &value, int column, RowStore &rows, QList<int> &widths, QList<ValueKinds> &kinds)
{
    kinds[column].add(value);
    if (value.typeId() == QMetaType::QString && !value.isNull())
        widths[column]
            = qMax(widths[column], static_cast<const QString *>(value.constData())->size());
    rows.addValue(value);
}

// Keeps the rows of an SQLite statement, read from the statement itself, each value as Qt reads
// it but without a QVariant: Qt steps to the first row (on exec or on the first next) and the rest
// are stepped here, the statement left to Qt to reset.
void keepSqliteRows(SqlQuery &query,
                    sqlite3_stmt *statement,
                    RowStore &rows,
                    QList<int> &widths,
                    QList<ValueKinds> &kinds)
{
    const int columns = int(widths.size());
    int rc = query.next() ? SQLITE_ROW : SQLITE_DONE;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(statement)) {
        rows.beginRow();
        for (int i = 0; i < columns; ++i) {
            const int storage = sqlite3_column_type(statement, i);
            kinds[i].addSqlite(storage);
            switch (storage) {
            case SQLITE_NULL:
                rows.addNull();
                break;
            case SQLITE_INTEGER:
                rows.addInteger(sqlite3_column_int64(statement, i));
                break;
            case SQLITE_FLOAT:
                rows.addDouble(sqlite3_column_double(statement, i));
                break;
            case SQLITE_BLOB:
                rows.addBytes(static_cast<const char *>(sqlite3_column_blob(statement, i)),
                              sqlite3_column_bytes(statement, i));
                break;
            default: {
                const auto *text
                    = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
                const qsizetype length = rows.addUtf8(text, sqlite3_column_bytes(statement, i));
                widths[i] = qMax(widths[i], int(length));
                break;
            }
            }
        }
        rows.endRow();
    }
    if (rc != SQLITE_DONE)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(statement))));
}

// Keeps a text of a PostgreSQL result, decoded from its bytes.
void addText(const PGresult *result,
             int row,
             int column,
             RowStore &rows,
             QList<int> &widths,
             QList<ValueKinds> &kinds)
{
    kinds[column].text = true;
    const qsizetype length
        = rows.addUtf8(PQgetvalue(result, row, column), PQgetlength(result, row, column));
    widths[column] = qMax(widths[column], int(length));
}

// Keeps the rows of a PostgreSQL query: texts decoded from the result's bytes straight into the
// row store, other values as Qt converts them. The result holds every row, or (in the single-row
// mode of a forward-only query) only the current one.
void keepPostgresRows(SqlQuery &query, RowStore &rows, QList<int> &widths, QList<ValueKinds> &kinds)
{
    const QSqlRecord record = query.raw().record();
    QList<bool> texts(record.count());
    for (int i = 0; i < record.count(); ++i)
        texts[i] = record.field(i).metaType().id() == QMetaType::QString;
    while (query.next()) {
        PGresult *result = postgresResult(query.raw());
        const int at = result && PQntuples(result) > query.raw().at() ? query.raw().at() : 0;
        rows.beginRow();
        for (int i = 0; i < record.count(); ++i) {
            if (!result || !texts.at(i))
                addValue(query.value(i), i, rows, widths, kinds);
            else if (PQgetisnull(result, at, i))
                rows.addNull();
            else
                addText(result, at, i, rows, widths, kinds);
        }
        rows.endRow();
    }
}

// Keeps the rows of any query through Qt, a QVariant each value.
void keepRows(SqlQuery &query, RowStore &rows, QList<int> &widths, QList<ValueKinds> &kinds)
{
    const int columns = int(widths.size());
    while (query.next()) {
        rows.beginRow();
        for (int i = 0; i < columns; ++i)
            addValue(query.value(i), i, rows, widths, kinds);
        rows.endRow();
    }
}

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
    if (sqlite3_stmt *statement = m_db.isPostgres() ? nullptr : sqliteStatement(query.raw()))
        keepSqliteRows(query, statement, m_rows, widths, kinds);
    else if (m_db.isPostgres())
        keepPostgresRows(query, m_rows, widths, kinds);
    else
        keepRows(query, m_rows, widths, kinds);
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
