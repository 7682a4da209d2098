#include "rowstore.h"

#include "database.h"
#include "datapacketwriter.h"
#include "numbertext.h"

#include <QDataStream>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <charconv>
#include <cstring>

using namespace Common;

namespace Server {

namespace {

// Bytes of rows kept in memory; beyond them the rows go to a temporary file, this many at a time,
// and are read back through the same room.
constexpr qsizetype MemoryBytes = 1024 * 1024;

// A row is its number of values, its length in bytes and then its values, each a kind and the
// value's bytes in the machine's own order: texts as UTF-16, numbers as they are held. A text
// starts at an even offset of its row and every row's length is even, so texts are read in place.
using Kind = RowStore::Value::Kind;

template <typename T> void put(QByteArray &out, const T &value)
{
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

template <typename T> T take(const char *&data)
{
    T value;
    std::memcpy(&value, data, sizeof value);
    data += sizeof value;
    return value;
}

void putSized(QByteArray &out, Kind kind, const void *data, qsizetype size)
{
    out.append(kind);
    put(out, qint32(size));
    if (kind == Kind::Text && out.size() % 2)
        out.append('\0');
    out.append(static_cast<const char *>(data), size);
}

void encode(QByteArray &out, const QVariant &value)
{
    if (value.isNull()) {
        out.append(Kind::Null);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QString: {
        const auto *text = static_cast<const QString *>(value.constData());
        putSized(out, Kind::Text, text->constData(), text->size() * qsizetype(sizeof(QChar)));
        break;
    }
    case QMetaType::Int:
        out.append(Kind::Int);
        put(out, value.toInt());
        break;
    case QMetaType::LongLong:
        out.append(Kind::LongLong);
        put(out, value.toLongLong());
        break;
    case QMetaType::Double:
        out.append(Kind::Double);
        put(out, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const auto *bytes = static_cast<const QByteArray *>(value.constData());
        putSized(out, Kind::Bytes, bytes->constData(), bytes->size());
        break;
    }
    default: {
        QByteArray other;
        QDataStream stream(&other, QIODevice::WriteOnly);
        stream << value;
        putSized(out, Kind::Other, other.constData(), other.size());
        break;
    }
    }
}

// Reads one value of a row whose values start at row.
RowStore::Value decode(const char *&data, const char *row)
{
    RowStore::Value value;
    value.kind = Kind(*data++);
    switch (value.kind) {
    case Kind::Null:
        break;
    case Kind::Int:
        value.integer = take<int>(data);
        break;
    case Kind::LongLong:
        value.integer = take<qint64>(data);
        break;
    case Kind::Double:
        value.number = take<double>(data);
        break;
    case Kind::Text:
    case Kind::Bytes:
    case Kind::Other:
        value.size = take<qint32>(data);
        if (value.kind == Kind::Text && (data - row) % 2)
            ++data;
        value.data = data;
        data += value.size;
        break;
    }
    return value;
}

// The decimal digits of a whole number, as QString::number writes them.
QStringView decimal(qint64 number, char16_t (&room)[24])
{
    char digits[24];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, number);
    const qsizetype size = written.ptr - digits;
    std::copy(digits, digits + size, room);
    return QStringView(room, size);
}

// The packet's text of a date kept as SQLite keeps it, yyyy-MM-dd with " HH:mm:ss" (or
// "THH:mm:ss") after it or not: yyyyMMdd, or yyyyMMddTHH:mm:ss000 in a date-and-time field, as
// DataPacketWriter writes the date. Empty for any other text, which is converted as DataPacket
// converts it.
QStringView compactDate(QStringView text, bool withTime, char16_t (&room)[20])
{
    const auto digits = [text](qsizetype at, qsizetype count) {
        int number = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            if (text[i] < u'0' || text[i] > u'9')
                return -1;
            number = number * 10 + (text[i].unicode() - u'0');
        }
        return number;
    };
    if ((text.size() != 10 && text.size() != 19) || text[4] != u'-' || text[7] != u'-')
        return {};
    const int year = digits(0, 4);
    if (year <= 0 || !QDate::isValid(year, digits(5, 2), digits(8, 2)))
        return {};
    const bool timed = text.size() == 19;
    if (timed
        && ((text[10] != u' ' && text[10] != u'T') || text[13] != u':' || text[16] != u':'
            || !QTime::isValid(digits(11, 2), digits(14, 2), digits(17, 2))))
        return {};
    qsizetype size = 0;
    for (const qsizetype at : {0, 1, 2, 3, 5, 6, 8, 9})
        room[size++] = text[at].unicode();
    if (!withTime)
        return QStringView(room, size);
    room[size++] = u'T';
    const QStringView time = timed ? text.sliced(11) : QStringView(u"00:00:00");
    for (const QChar c : time)
        room[size++] = c.unicode();
    for (int i = 0; i < 3; ++i)
        room[size++] = u'0';
    return QStringView(room, size);
}

} // namespace

QStringView RowStore::Value::text() const
{
    return QStringView(reinterpret_cast<const char16_t *>(data), size / qsizetype(sizeof(QChar)));
}

QVariant RowStore::Value::toVariant() const
{
    switch (kind) {
    case Null:
        return {};
    case Int:
        return int(integer);
    case LongLong:
        return qlonglong(integer);
    case Double:
        return number;
    case Text:
        return text().toString();
    case Bytes:
        return QByteArray(data, size);
    case Other: {
        QVariant value;
        QDataStream stream(QByteArray::fromRawData(data, size));
        stream >> value;
        return value;
    }
    }
    Q_UNREACHABLE();
}

RowStore::RowStore() = default;

RowStore::~RowStore() = default;

void RowStore::clear()
{
    m_file.reset();
    m_memory.clear();
    m_rowCount = 0;
}

void RowStore::reuse()
{
    m_file.reset();
    m_memory.truncate(0);
    m_rowCount = 0;
}

void RowStore::append(const QVariantList &values)
{
    beginRow();
    for (const QVariant &value : values)
        addValue(value);
    endRow();
}

void RowStore::beginRow()
{
    m_row.truncate(0);
    m_columns = 0;
}

void RowStore::addNull()
{
    m_row.append(Kind::Null);
    ++m_columns;
}

void RowStore::addInteger(qint64 value)
{
    m_row.append(Kind::LongLong);
    put(m_row, value);
    ++m_columns;
}

void RowStore::addDouble(double value)
{
    m_row.append(Kind::Double);
    put(m_row, value);
    ++m_columns;
}

qsizetype RowStore::addUtf8(const char *data, qsizetype size)
{
    // The text is decoded in place, into room for its longest UTF-16 form (a unit per byte).
    m_row.append(Kind::Text);
    const qsizetype sizeAt = m_row.size();
    put(m_row, qint32(0));
    if (m_row.size() % 2)
        m_row.append('\0');
    const qsizetype start = m_row.size();
    m_row.resize(start + size * qsizetype(sizeof(QChar)));
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::ConvertInitialBom
                               | QStringDecoder::Flag::Stateless);
    QChar *first = reinterpret_cast<QChar *>(m_row.data() + start);
    const qsizetype length = decoder.appendToBuffer(first, QByteArrayView(data, size)) - first;
    m_row.truncate(start + length * qsizetype(sizeof(QChar)));
    const qint32 bytes = qint32(length * qsizetype(sizeof(QChar)));
    std::memcpy(m_row.data() + sizeAt, &bytes, sizeof bytes);
    ++m_columns;
    return length;
}

void RowStore::addBytes(const char *data, qsizetype size)
{
    putSized(m_row, Kind::Bytes, data, size);
    ++m_columns;
}

void RowStore::addValue(const QVariant &value)
{
    encode(m_row, value);
    ++m_columns;
}

void RowStore::endRow()
{
    if (m_row.size() % 2)
        m_row.append('\0');
    const qsizetype bytes = 8 + m_row.size();
    if (!m_memory.isEmpty() && m_memory.size() + bytes > MemoryBytes)
        writeOut();
    // Grown by doubling, the room would reach twice the bound.
    if (m_memory.size() + bytes > m_memory.capacity() && m_memory.size() + bytes > MemoryBytes / 2)
        m_memory.reserve(qMax(MemoryBytes, m_memory.size() + bytes));
    put(m_memory, m_columns);
    put(m_memory, qint32(m_row.size()));
    m_memory.append(m_row);
    ++m_rowCount;
}

void RowStore::writeOut()
{
    if (!m_file) {
        m_file = std::make_unique<QTemporaryFile>(QDir::tempPath()
                                                  + QStringLiteral("/tintora-rows-XXXXXX"));
        if (!m_file->open()) {
            throw DbError(QStringLiteral("Cannot write the rows of a result to %1: %2")
                              .arg(m_file->fileName(), m_file->errorString()));
        }
    }
    if (m_file->write(m_memory) != m_memory.size() || !m_file->flush()) {
        throw DbError(QStringLiteral("Cannot write the rows of a result to %1: %2")
                          .arg(m_file->fileName(), m_file->errorString()));
    }
    // The buffer keeps its room for the next rows.
    m_memory.truncate(0);
}

void RowStore::read(qsizetype start,
                    qsizetype count,
                    const std::function<void(const QVariantList &)> &take)
{
    QVariantList row;
    readValues(start, count, [&](const Values &values) {
        row.clear();
        for (const Value &value : values)
            row.append(value.toVariant());
        take(row);
    });
}

void RowStore::readValues(qsizetype start,
                          qsizetype count,
                          const std::function<void(const Values &)> &take)
{
    const qsizetype end = qMin(m_rowCount, start + count);
    qsizetype row = 0;
    Values values;
    // Gives the whole rows at the front of the bytes; returns the bytes they take.
    const auto readRows = [&](const char *data, qsizetype size) {
        qsizetype used = 0;
        while (row < end && size - used >= 8) {
            const char *next = data + used;
            const qint32 columns = Server::take<qint32>(next);
            const qint32 length = Server::take<qint32>(next);
            if (size - used - 8 < length)
                break;
            if (row >= start) {
                values.clear();
                const char *first = next;
                for (qint32 i = 0; i < columns; ++i)
                    values.append(decode(next, first));
                take(values);
            }
            used += 8 + length;
            ++row;
        }
        return used;
    };
    if (!m_file) {
        readRows(m_memory.constData(), m_memory.size());
        return;
    }
    writeOut();
    QFile file(m_file->fileName());
    if (!file.open(QIODevice::ReadOnly)) {
        throw DbError(QStringLiteral("Cannot read the rows of a result from %1: %2")
                          .arg(file.fileName(), file.errorString()));
    }
    // The file is read into the room of the rows in memory, which are all in the file now. Every
    // row has passed through that room, so the longest fits in it.
    const auto emptied = qScopeGuard([this] { m_memory.truncate(0); });
    m_memory.resize(qMax(m_memory.capacity(), MemoryBytes));
    qsizetype held = 0;
    while (row < end) {
        const qint64 got = file.read(m_memory.data() + held, m_memory.size() - held);
        if (got <= 0) {
            throw DbError(QStringLiteral("Cannot read the rows of a result from %1: %2")
                              .arg(file.fileName(), file.errorString()));
        }
        held += got;
        const qsizetype used = readRows(m_memory.constData(), held);
        std::memmove(m_memory.data(), m_memory.constData() + used, size_t(held - used));
        held -= used;
    }
}

void RowStore::writeValue(DataPacketWriter &writer, int field, const Value &value)
{
    const DataPacket::FieldType type = writer.fields().at(field).type;
    const bool whole = value.kind == Value::Int || value.kind == Value::LongLong;
    const bool fraction
        = type == DataPacket::FieldType::Double || type == DataPacket::FieldType::Fixed;
    // SQLite keeps dates as text.
    char16_t compact[20];
    const bool dated
        = type == DataPacket::FieldType::Date || type == DataPacket::FieldType::DateTime;
    const QStringView date
        = dated && value.kind == Value::Text
              ? compactDate(value.text(), type == DataPacket::FieldType::DateTime, compact)
              : QStringView();
    // The kinds a result mostly holds are written straight from the kept bytes; the rest are
    // converted as DataPacket::fieldValue converts them.
    if (value.kind == Value::Null) {
        return;
    } else if (type == DataPacket::FieldType::String && value.kind == Value::Text) {
        writer.writeValue(field, value.text());
    } else if (!date.isEmpty()) {
        writer.writeValue(field, date);
    } else if (whole
               && (type == DataPacket::FieldType::Int64
                   || (type == DataPacket::FieldType::Int32
                       && value.integer == qint64(int(value.integer))))) {
        char16_t digits[24];
        writer.writeValue(field, decimal(value.integer, digits));
    } else if (fraction && (value.kind == Value::Double || whole)) {
        char16_t digits[NumberText::GeneralLength];
        const double number = whole ? double(value.integer) : value.number;
        writer.writeValue(field, NumberText::general(number, digits));
    } else {
        const QVariant converted
            = DataPacket::fieldValue(writer.fields().at(field), value.toVariant());
        if (!converted.isNull())
            writer.writeValue(field, DataPacketWriter::valueText(converted, type));
    }
}

void RowStore::writePacket(DataPacketWriter &writer)
{
    const qsizetype fields = writer.fields().size();
    readValues(0, m_rowCount, [&](const Values &values) {
        writer.beginRow();
        for (int i = 0; i < fields && i < values.size(); ++i)
            writeValue(writer, i, values.at(i));
        writer.endRow();
    });
}

} // namespace Server
