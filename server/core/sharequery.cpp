#include "sharequery.h"

#include "envelope.h"
#include "schemadefs.h"
#include "sqlquery.h"

#include <QHash>
#include <QMutex>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <libpq-fe.h>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <thread>
#include <vector>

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

// The type and width (a varchar's length) PostgreSQL answers for a column of this definition.
DataPacket::Field definedField(const Schema::ColumnDef &column)
{
    switch (column.type) {
    case Schema::ColumnType::Integer:
    case Schema::ColumnType::Identity:
        return {{}, DataPacket::FieldType::Int32};
    case Schema::ColumnType::BigIdentity:
        return {{}, DataPacket::FieldType::Int64};
    case Schema::ColumnType::Real:
    case Schema::ColumnType::Numeric:
        return {{}, DataPacket::FieldType::Double};
    case Schema::ColumnType::VarChar:
        return {{}, DataPacket::FieldType::String, column.length};
    case Schema::ColumnType::Text:
        return {{}, DataPacket::FieldType::String};
    case Schema::ColumnType::Date:
        return {{}, DataPacket::FieldType::Date};
    case Schema::ColumnType::DateTime:
        return {{}, DataPacket::FieldType::DateTime};
    }
    return {};
}

// The types PostgreSQL gives computed columns whose SQLite values cannot tell them: a number of days
// (an integer, where SQLite's numbers would type it a double) and a unit taken from one of two
// columns (text, where a column without values would be taken for a total).
std::optional<DataPacket::FieldType> namedComputedType(const QString &name)
{
    static const QHash<QString, DataPacket::FieldType> types{
        {QStringLiteral("超期天数"), DataPacket::FieldType::Int32},
        {QStringLiteral("退货单位"), DataPacket::FieldType::String},
    };
    const auto found = types.constFind(name);
    return found == types.cend() ? std::nullopt : std::optional(*found);
}

// The type of a computed column that holds no value (no rows, or nulls only): that of the
// schema's columns of its name where they agree (a text when they do not), else a number, as
// totals, amounts and quantities are.
DataPacket::FieldType emptyComputedType(const QString &name)
{
    static const QHash<QString, DataPacket::FieldType> types = [] {
        QHash<QString, DataPacket::FieldType> map;
        for (const Schema::TableDef &table : Schema::tables()) {
            for (const Schema::ColumnDef &column : table.columns) {
                const DataPacket::FieldType type = definedField(column).type;
                const auto known = map.constFind(column.name);
                map.insert(column.name,
                           known == map.cend() || *known == type ? type
                                                                 : DataPacket::FieldType::String);
            }
        }
        return map;
    }();
    return types.value(name, DataPacket::FieldType::Double);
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
    // One holding no value is typed by its name.
    DataPacket::FieldType computedType(const QString &name) const
    {
        if (text)
            return DataPacket::FieldType::String;
        if (bytes)
            return DataPacket::FieldType::Blob;
        if (const std::optional<DataPacket::FieldType> named = namedComputedType(name))
            return declaredType(*named);
        return number ? DataPacket::FieldType::Double : emptyComputedType(name);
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

// Keeps a value read through Qt and notes its kind and, for a text, its length.
template <typename Rows>
void addValue(
    const QVariant &value, int column, Rows &rows, QList<int> &widths, QList<ValueKinds> &kinds)
{
    kinds[column].add(value);
    if (value.typeId() == QMetaType::QString && !value.isNull())
        widths[column]
            = qMax(widths[column], static_cast<const QString *>(value.constData())->size());
    rows.addValue(value);
}

// Reads the rows of an SQLite statement from the statement itself, each value as Qt reads it but
// without a QVariant, into rows (a RowStore, or anything that takes values as it does): Qt steps to
// the first row (on exec or on the first next) and the rest are stepped here, the statement left to
// Qt to reset.
template <typename Rows>
void readSqliteRows(SqlQuery &query,
                    sqlite3_stmt *statement,
                    Rows &rows,
                    QList<int> &widths,
                    QList<ValueKinds> &kinds)
{
    const int columns = int(widths.size());
    for (bool row = query.next(); row; row = SqlQuery::stepSqlite(statement)) {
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
}

// Takes the rows of a result as a RowStore does and writes them into a data packet on a thread of
// its own while the next rows are read: the rows are kept in batches of about 48 KiB, a batch is
// handed on when full (at most sixteen wait), and the room of a batch written takes the next rows.
class PacketPipe
{
public:
    explicit PacketPipe(DataPacketWriter &writer)
        : m_writer(writer)
        , m_batch(std::make_unique<RowStore>())
    {}

    // Stops at once, leaving the rows not yet written.
    ~PacketPipe()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_ready.notify_one();
        m_thread.join();
    }

    qsizetype rowCount() const { return m_rowCount; }

    void beginRow() { m_batch->beginRow(); }
    void addNull() { m_batch->addNull(); }
    void addInteger(qint64 value) { m_batch->addInteger(value); }
    void addDouble(double value) { m_batch->addDouble(value); }
    void addBytes(const char *data, qsizetype size) { m_batch->addBytes(data, size); }
    qsizetype addUtf8(const char *data, qsizetype size) { return m_batch->addUtf8(data, size); }
    void addValue(const QVariant &value) { m_batch->addValue(value); }
    void endRow()
    {
        m_batch->endRow();
        ++m_rowCount;
        if (m_batch->memoryBytes() >= BatchBytes)
            handOn();
    }

    // Writes the rows not yet written; throws what writing them threw.
    void finish()
    {
        if (m_thread.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_done = true;
            }
            m_ready.notify_one();
            m_thread.join();
            if (m_error)
                std::rethrow_exception(m_error);
        }
        m_batch->writePacket(m_writer);
    }

private:
    // Below the size the heap maps on its own (the server's is 128 KiB): such memory would be
    // faulted in anew for every result and handed back with a flush of every core's TLB.
    static constexpr qsizetype BatchBytes = 48 * 1024;
    static constexpr std::size_t MaxWaiting = 16;

    void handOn()
    {
        std::unique_ptr<RowStore> next;
        {
            std::unique_lock lock(m_mutex);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
            m_room.wait(lock, [this] { return m_waiting.size() < MaxWaiting || m_error; });
            if (m_error)
                std::rethrow_exception(m_error);
            m_waiting.push_back(std::move(m_batch));
            if (!m_spare.empty()) {
                next = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        m_ready.notify_one();
        m_batch = next ? std::move(next) : std::make_unique<RowStore>();
    }

    void run()
    {
        for (;;) {
            std::unique_ptr<RowStore> batch;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_waiting.empty() || m_done || m_stopped; });
                if (m_stopped || m_waiting.empty())
                    return;
                batch = std::move(m_waiting.front());
                m_waiting.pop_front();
            }
            m_room.notify_one();
            try {
                batch->writePacket(m_writer);
            } catch (...) {
                {
                    std::lock_guard lock(m_mutex);
                    m_error = std::current_exception();
                }
                m_room.notify_one();
                return;
            }
            batch->reuse();
            std::lock_guard lock(m_mutex);
            m_spare.push_back(std::move(batch));
        }
    }

    DataPacketWriter &m_writer;
    std::unique_ptr<RowStore> m_batch; // the rows being read
    qsizetype m_rowCount = 0;
    std::mutex m_mutex;
    std::condition_variable m_ready; // a batch has come, the rows are read, or the pipe stops
    std::condition_variable m_room;  // a batch has been taken, or writing failed
    std::deque<std::unique_ptr<RowStore>> m_waiting;
    std::vector<std::unique_ptr<RowStore>> m_spare;
    std::exception_ptr m_error;
    bool m_done = false;
    bool m_stopped = false;
    std::thread m_thread;
};

// Keeps a text of a PostgreSQL result, decoded from its bytes.
template <typename Rows>
void addText(const PGresult *result,
             int row,
             int column,
             Rows &rows,
             QList<int> &widths,
             QList<ValueKinds> &kinds)
{
    kinds[column].text = true;
    const qsizetype length
        = rows.addUtf8(PQgetvalue(result, row, column), PQgetlength(result, row, column));
    widths[column] = qMax(widths[column], int(length));
}

// The length of the text PostgreSQL gives for a date ("2026-01-01") or a timestamp without
// fractions or zone ("2026-01-01 08:30:00") of a column of that type, 0 for any other column.
int plainDateLength(const QSqlField &field)
{
    switch (field.metaType().id()) {
    case QMetaType::QDate:
        return 10;
    case QMetaType::QDateTime:
        return 19;
    default:
        return 0;
    }
}

// Reads the rows of a PostgreSQL query into rows (a RowStore, or anything that takes values as it
// does): texts decoded from the result's bytes straight into it, other values as Qt converts them.
// Plain dates and timestamps are kept as their text, as SQLite keeps them, and written into the
// packet as they stand: Qt's conversion to a local date and time and back cost more than the
// page's statement. The result holds every row, or (in the single-row mode of a forward-only
// query) only the current one.
template <typename Rows>
void readPostgresRows(SqlQuery &query, Rows &rows, QList<int> &widths, QList<ValueKinds> &kinds)
{
    const QSqlRecord record = query.raw().record();
    QList<bool> texts(record.count());
    QList<int> dates(record.count());
    for (int i = 0; i < record.count(); ++i) {
        texts[i] = record.field(i).metaType().id() == QMetaType::QString;
        dates[i] = plainDateLength(record.field(i));
    }
    while (query.next()) {
        PGresult *result = postgresResult(query.raw());
        const int at = result && PQntuples(result) > query.raw().at() ? query.raw().at() : 0;
        rows.beginRow();
        for (int i = 0; i < record.count(); ++i) {
            if (result && PQgetisnull(result, at, i) && (texts.at(i) || dates.at(i)))
                rows.addNull();
            else if (result && texts.at(i))
                addText(result, at, i, rows, widths, kinds);
            else if (result && dates.at(i) && PQgetlength(result, at, i) == dates.at(i))
                rows.addUtf8(PQgetvalue(result, at, i), dates.at(i));
            else
                addValue(query.value(i), i, rows, widths, kinds);
        }
        rows.endRow();
    }
}

// Keeps the rows of any query through Qt, a QVariant each value.
void keepQtRows(SqlQuery &query, RowStore &rows, QList<int> &widths, QList<ValueKinds> &kinds)
{
    const int columns = int(widths.size());
    while (query.next()) {
        rows.beginRow();
        for (int i = 0; i < columns; ++i)
            addValue(query.value(i), i, rows, widths, kinds);
        rows.endRow();
    }
}

// The schema's definition of each column of an SQLite statement that answers a table's column,
// null for a computed one or one of a table the schema does not hold. SQLite keeps dates as text
// and declares no widths, so a table's column is typed by the definition its table was created
// from, as PostgreSQL types it. The definitions of a statement's columns are kept by its text for
// the thread's next runs of it: a page of a list runs the same statement at every call, and looking
// its columns up by their names cost a third of reading its rows.
QList<const Schema::ColumnDef *> sqliteColumns(sqlite3_stmt *statement)
{
    constexpr qsizetype KeptStatements = 64;
    thread_local QHash<QByteArray, QList<const Schema::ColumnDef *>> kept;
    const QByteArray sql(sqlite3_sql(statement));
    const int count = sqlite3_column_count(statement);
    if (const auto found = kept.constFind(sql); found != kept.cend() && found->size() == count)
        return *found;
    QList<const Schema::ColumnDef *> columns(count, nullptr);
    for (int i = 0; i < columns.size(); ++i) {
        const char *table = sqlite3_column_table_name(statement, i);
        const char *origin = sqlite3_column_origin_name(statement, i);
        if (table && origin)
            columns[i] = Schema::column(QString::fromUtf8(table), QString::fromUtf8(origin));
    }
    if (kept.size() >= KeptStatements)
        kept.clear();
    kept.insert(sql, columns);
    return columns;
}

// The fields of a result from its columns, the schema's definitions of its SQLite columns (none on
// PostgreSQL) and the values read.
QList<DataPacket::Field> resultFields(const Database &db,
                                      const QSqlRecord &record,
                                      const QList<const Schema::ColumnDef *> &defined,
                                      const QList<int> &widths,
                                      const QList<ValueKinds> &kinds)
{
    QList<DataPacket::Field> fields;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        const Schema::ColumnDef *definition = i < defined.size() ? defined.at(i) : nullptr;
        // PostgreSQL types every result column, computed ones too. SQLite declares the type of a
        // table's column only; for a computed column (no table) Qt would take the type of the
        // first row's value, so a sum of whole amounts became an integer column.
        const bool computed = !db.isPostgres() && field.tableName().isEmpty();
        const DataPacket::Field declared
            = definition ? definedField(*definition)
                         : DataPacket::Field{{}, fieldType(field), qMax(field.length(), 0)};
        // PostgreSQL folds unquoted names: a column answers as the schema spells it on both.
        const QString name
            = db.isPostgres() ? Schema::declaredSpelling(record.fieldName(i)) : record.fieldName(i);
        const DataPacket::FieldType type
            = computed ? kinds.at(i).computedType(name) : kinds.at(i).declaredType(declared.type);
        const int width
            = type == DataPacket::FieldType::String ? qMax(declared.width, qMax(widths[i], 1)) : 0;
        fields.append({name, type, width});
    }
    return fields;
}

bool sameFields(const QList<DataPacket::Field> &a, const QList<DataPacket::Field> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto &x, const auto &y) {
        return x.name == y.name && x.type == y.type && x.width == y.width;
    });
}

// The fields of the last whole results, by statement and bound values, for every session: a
// packet's header comes before its rows and gives each text column's longest value, which is
// known only after the last row, but seldom changes from one query of the same rows to the next.
class KnownFields
{
public:
    static QString key(const QString &sql, const QVariantMap &values)
    {
        QString key = sql;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            key += QChar(0);
            key += it.key();
            key += QChar(0);
            key += QString::number(it.value().typeId());
            key += QChar(0);
            key += it.value().toString();
        }
        return key;
    }

    std::optional<QList<DataPacket::Field>> find(const QString &key)
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_fields.constFind(key);
        if (found == m_fields.cend())
            return std::nullopt;
        return *found;
    }

    void keep(const QString &key, const QList<DataPacket::Field> &fields)
    {
        QMutexLocker lock(&m_mutex);
        if (m_fields.size() >= Kept && !m_fields.contains(key))
            m_fields.clear();
        m_fields.insert(key, fields);
    }

private:
    static constexpr qsizetype Kept = 256;
    QMutex m_mutex;
    QHash<QString, QList<DataPacket::Field>> m_fields;
};

KnownFields &knownFields()
{
    static KnownFields fields;
    return fields;
}

} // namespace

ShareQuery::ShareQuery(Database &db)
    : m_db(db)
{}

void ShareQuery::reset()
{
    m_holdsPage = false;
    m_reversed = false;
    m_countIsLowerBound = false;
    m_whole = false;
    m_enveloped = false;
    m_envelope.clear();
    m_fields = {{QStringLiteral("没有权限查看该列表"), DataPacket::FieldType::Int32}};
    m_rows.clear();
    m_rows.append({0});
}

void ShareQuery::answerWhole(const QString &keyText)
{
    m_whole = true;
    m_keyText = keyText;
}

void ShareQuery::open(const QString &sql, const QVariantMap &values)
{
    m_enveloped = false;
    m_envelope.clear();
    m_holdsPage = false;
    m_reversed = false;
    m_countIsLowerBound = false;
    // A whole result whose fields are known is written into its envelope as its rows are read;
    // should its fields turn out others, it is read again and kept.
    const QString key = m_whole ? KnownFields::key(sql, values) : QString();
    if (!key.isEmpty()) {
        if (const auto known = knownFields().find(key); known && writeEnvelope(sql, values, *known))
            return;
    }
    keepRows(sql, values);
    if (!key.isEmpty())
        knownFields().keep(key, m_fields);
}

bool ShareQuery::writeEnvelope(const QString &sql,
                               const QVariantMap &values,
                               const QList<DataPacket::Field> &fields)
{
    SqlQuery query(m_db, sql);
    query.bind(values).exec();
    sqlite3_stmt *statement = m_db.isPostgres() ? nullptr : query.sqliteStatement();
    if (!statement && !m_db.isPostgres())
        return false;
    const QSqlRecord record = query.raw().record();
    const QList<const Schema::ColumnDef *> defined
        = statement ? sqliteColumns(statement) : QList<const Schema::ColumnDef *>();
    QList<int> widths(record.count(), 0);
    QList<ValueKinds> kinds(record.count());
    EnvelopeWriter envelope(m_keyText, Envelope::ReplyLevel);
    DataPacketWriter writer(fields, [&envelope](QStringView xml) { envelope.write(xml); });
    PacketPipe rows(writer);
    if (statement)
        readSqliteRows(query, statement, rows, widths, kinds);
    else
        readPostgresRows(query, rows, widths, kinds);
    if (!sameFields(resultFields(m_db, record, defined, widths, kinds), fields))
        return false;
    rows.finish();
    writer.finish();
    m_envelope = envelope.finish();
    m_enveloped = true;
    m_envelopedRows = rows.rowCount();
    m_fields = fields;
    m_rows.clear();
    return true;
}

void ShareQuery::keepRows(const QString &sql, const QVariantMap &values)
{
    SqlQuery query(m_db, sql);
    query.bind(values).exec();

    const QSqlRecord record = query.raw().record();
    QList<int> widths(record.count(), 0);
    QList<ValueKinds> kinds(record.count());
    m_fields.clear();
    m_rows.clear();
    QList<const Schema::ColumnDef *> defined;
    if (sqlite3_stmt *statement = m_db.isPostgres() ? nullptr : query.sqliteStatement()) {
        defined = sqliteColumns(statement);
        readSqliteRows(query, statement, m_rows, widths, kinds);
    } else if (m_db.isPostgres()) {
        readPostgresRows(query, m_rows, widths, kinds);
    } else {
        keepQtRows(query, m_rows, widths, kinds);
    }
    m_fields = resultFields(m_db, record, defined, widths, kinds);
}

void ShareQuery::openPage(const QString &sql, const QVariantMap &values, qint64 start, int count)
{
    QVariantMap pageValues = values;
    pageValues.insert(QStringLiteral(":pageRows"), count);
    pageValues.insert(QStringLiteral(":pageStart"), start);
    m_enveloped = false;
    m_envelope.clear();
    keepRows(sql + QStringLiteral(" LIMIT :pageRows OFFSET :pageStart"), pageValues);
    m_holdsPage = true;
    m_reversed = false;
    m_countIsLowerBound = false;
}

void ShareQuery::openPageReversed(const QString &sql,
                                  const QVariantMap &values,
                                  qint64 start,
                                  int count)
{
    openPage(sql, values, start, count);
    m_reversed = true;
}

QByteArray ShareQuery::pageAnsiCharacters(int start, int count)
{
    DataPacketWriter writer(m_fields, DataPacketWriter::AnsiCharacters());
    writePage(writer, start, count);
    return writer.finishAnsi();
}

void ShareQuery::writePage(DataPacketWriter &writer, int start, int count)
{
    const auto writeRow = [&writer](const RowStore::Values &values) {
        writer.beginRow();
        for (int i = 0; i < writer.fields().size() && i < values.size(); ++i)
            RowStore::writeValue(writer, i, values.at(i));
        writer.endRow();
    };
    if (!m_reversed) {
        m_rows.readValues(qMax(0, start), count, writeRow);
        return;
    }
    // Rows start .. of the list are the held rows counted from the last, read back one by one.
    const qsizetype held = m_rows.rowCount();
    const qsizetype first = qMax<qsizetype>(0, held - qMax(0, start) - count);
    for (qsizetype row = held - qMax(0, start) - 1; row >= first; --row)
        m_rows.readValues(row, 1, writeRow);
}

int ShareQuery::rowCount() const
{
    return int(m_enveloped ? m_envelopedRows : m_rows.rowCount());
}

QString ShareQuery::wholeEnvelope()
{
    if (m_enveloped) {
        m_enveloped = false;
        return std::exchange(m_envelope, QString());
    }
    EnvelopeWriter envelope(m_keyText, Envelope::ReplyLevel);
    writePacket([&envelope](QStringView xml) { envelope.write(xml); });
    return envelope.finish();
}

void ShareQuery::writePacket(const DataPacketWriter::Sink &sink)
{
    DataPacketWriter writer(m_fields, sink);
    m_rows.writePacket(writer);
    writer.finish();
}

} // namespace Server
