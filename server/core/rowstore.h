#pragma once

#include <QByteArray>
#include <QList>
#include <QStringView>
#include <QVariantList>

#include <functional>
#include <memory>

class QTemporaryFile;

namespace Common {
class DataPacketWriter;
}

namespace Server {

// The rows of a result, kept to be read again once the whole result is known (a data packet
// names its columns' widths and types before its rows): written compactly, in memory up to a
// bound and in a temporary file beyond it, so a result of any length holds little memory.
// Failures of the temporary file throw DbError.
class RowStore
{
public:
    // A value as it is kept, read back without a copy: valid during the call that gives it.
    struct Value
    {
        enum Kind : char { Null, Text, Int, LongLong, Double, Bytes, Other };

        Kind kind = Null;
        qint64 integer = 0;         // Int, LongLong
        double number = 0;          // Double
        const char *data = nullptr; // the UTF-16 of a text, the bytes of Bytes and Other
        qint32 size = 0;            // bytes at data

        QStringView text() const;
        QVariant toVariant() const;
    };
    using Values = QList<Value>;

    RowStore();
    ~RowStore();
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    void clear();
    // Drops the rows but keeps the room of those in memory for the next ones.
    void reuse();
    void append(const QVariantList &values);
    // A row given value by value, kept as append keeps the same values: beginRow, each value in
    // order (an integer as a long long, a text as its UTF-8 bytes), endRow.
    void beginRow();
    void addNull();
    void addInteger(qint64 value);
    void addDouble(double value);
    // Returns the length of the text in UTF-16 code units.
    qsizetype addUtf8(const char *data, qsizetype size);
    void addBytes(const char *data, qsizetype size);
    void addValue(const QVariant &value);
    void endRow();
    qsizetype rowCount() const { return m_rowCount; }
    // Bytes of the rows kept in memory.
    qsizetype memoryBytes() const { return m_memory.size(); }
    // Gives take the rows start .. start+count-1 in order (fewer at the end).
    void
    read(qsizetype start, qsizetype count, const std::function<void(const QVariantList &)> &take);
    void
    readValues(qsizetype start, qsizetype count, const std::function<void(const Values &)> &take);
    // Writes every row into the packet, each value as writeRow writes it in its field's type.
    void writePacket(Common::DataPacketWriter &writer);
    // Writes one value of a row begun in the packet, as writePacket writes it.
    static void writeValue(Common::DataPacketWriter &writer, int field, const Value &value);

private:
    void writeOut();

    QByteArray m_memory; // the rows not in the file; the room that reads the file back
    QByteArray m_row;
    qint32 m_columns = 0; // values of the row being given
    std::unique_ptr<QTemporaryFile> m_file;
    qsizetype m_rowCount = 0;
};

} // namespace Server
