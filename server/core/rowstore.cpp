#include "rowstore.h"

#include "database.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cstring>

namespace Server {

namespace {

// Bytes of rows kept in memory; beyond them the rows go to a temporary file, this many at a time.
constexpr qsizetype MemoryBytes = 1024 * 1024;

// A row is its length in bytes and then its values, each a tag and the value's bytes in the
// machine's own order: texts as UTF-16, numbers as they are held.
enum Tag : char { Null, Text, Int, LongLong, Double, Bytes, Other };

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

void putSized(QByteArray &out, Tag tag, const void *data, qsizetype size)
{
    out.append(tag);
    put(out, qint32(size));
    out.append(static_cast<const char *>(data), size);
}

void encode(QByteArray &out, const QVariant &value)
{
    if (value.isNull()) {
        out.append(Null);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QString: {
        const auto *text = static_cast<const QString *>(value.constData());
        putSized(out, Text, text->constData(), text->size() * qsizetype(sizeof(QChar)));
        break;
    }
    case QMetaType::Int:
        out.append(Int);
        put(out, value.toInt());
        break;
    case QMetaType::LongLong:
        out.append(LongLong);
        put(out, value.toLongLong());
        break;
    case QMetaType::Double:
        out.append(Double);
        put(out, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const auto *bytes = static_cast<const QByteArray *>(value.constData());
        putSized(out, Bytes, bytes->constData(), bytes->size());
        break;
    }
    default: {
        QByteArray other;
        QDataStream stream(&other, QIODevice::WriteOnly);
        stream << value;
        putSized(out, Other, other.constData(), other.size());
        break;
    }
    }
}

QVariant decode(const char *&data)
{
    switch (Tag(*data++)) {
    case Null:
        return {};
    case Int:
        return take<int>(data);
    case LongLong:
        return take<qlonglong>(data);
    case Double:
        return take<double>(data);
    case Text: {
        const qint32 size = take<qint32>(data);
        const QString text(reinterpret_cast<const QChar *>(data), size / qsizetype(sizeof(QChar)));
        data += size;
        return text;
    }
    case Bytes: {
        const qint32 size = take<qint32>(data);
        const QByteArray bytes(data, size);
        data += size;
        return bytes;
    }
    case Other: {
        const qint32 size = take<qint32>(data);
        QVariant value;
        QDataStream stream(QByteArray::fromRawData(data, size));
        stream >> value;
        data += size;
        return value;
    }
    }
    Q_UNREACHABLE();
}

} // namespace

RowStore::RowStore() = default;

RowStore::~RowStore() = default;

void RowStore::clear()
{
    m_file.reset();
    m_memory.clear();
    m_rowCount = 0;
}

void RowStore::append(const QVariantList &values)
{
    m_row.truncate(0);
    for (const QVariant &value : values)
        encode(m_row, value);
    put(m_memory, qint32(values.size()));
    put(m_memory, qint32(m_row.size()));
    m_memory.append(m_row);
    ++m_rowCount;
    if (m_memory.size() > MemoryBytes)
        writeOut();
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
    const qsizetype end = qMin(m_rowCount, start + count);
    qsizetype row = 0;
    QVariantList values;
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
                for (qint32 i = 0; i < columns; ++i)
                    values.append(decode(next));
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
    QByteArray block;
    while (row < end) {
        const QByteArray more = file.read(MemoryBytes);
        if (more.isEmpty()) {
            throw DbError(QStringLiteral("Cannot read the rows of a result from %1: %2")
                              .arg(file.fileName(), file.errorString()));
        }
        block.append(more);
        block.remove(0, readRows(block.constData(), block.size()));
    }
}

} // namespace Server
