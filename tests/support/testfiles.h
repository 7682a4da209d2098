#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Files a test writes and reads back.
namespace TestFiles {

// Writes data to the file at path, replacing it; false when it cannot be written whole.
inline bool write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}
inline bool writeText(const QString &path, const QString &text)
{
    return write(path, text.toUtf8());
}

// Writes a file of the name into the folder and gives its path. A test folder that cannot be
// written leaves nothing to test: the program stops.
inline QString writeIn(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    const QString path = dir.filePath(name);
    if (!write(path, data))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The bytes of a file; empty when it cannot be read.
inline QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
inline QString readText(const QString &path)
{
    return QString::fromUtf8(read(path));
}

} // namespace TestFiles
