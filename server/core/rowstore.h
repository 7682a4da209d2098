#pragma once

#include <QByteArray>
#include <QVariantList>

#include <functional>
#include <memory>

class QTemporaryFile;

namespace Server {

// The rows of a result, kept to be read again once the whole result is known (a data packet
// names its columns' widths and types before its rows): written compactly, in memory up to a
// bound and in a temporary file beyond it, so a result of any length holds little memory.
// Failures of the temporary file throw DbError.
class RowStore
{
public:
    RowStore();
    ~RowStore();
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    void clear();
    void append(const QVariantList &values);
    qsizetype rowCount() const { return m_rowCount; }
    // Gives take the rows start .. start+count-1 in order (fewer at the end).
    void
    read(qsizetype start, qsizetype count, const std::function<void(const QVariantList &)> &take);

private:
    void writeOut();

    QByteArray m_memory; // the rows not in the file
    QByteArray m_row;
    std::unique_ptr<QTemporaryFile> m_file;
    qsizetype m_rowCount = 0;
};

} // namespace Server
