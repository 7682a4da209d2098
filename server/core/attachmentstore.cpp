#include "attachmentstore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Server {

namespace {

const QString TemporaryPrefix = QStringLiteral(".~");

bool writeAll(int descriptor, const QByteArray &data)
{
    const char *at = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, at, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        left -= written;
    }
    return true;
}

// Renames the temporary file to its place in the same folder unless a file is there already.
bool placeNew(int folder, const QByteArray &temporary, const QByteArray &name)
{
    if (::renameat2(folder, temporary.constData(), folder, name.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    // A file system without the no-replace rename: a hard link fails as well when the name exists.
    return ::linkat(folder, temporary.constData(), folder, name.constData(), 0) == 0
           && ::unlinkat(folder, temporary.constData(), 0) == 0;
}

} // namespace

AttachmentStore::AttachmentStore(const QString &folder)
    : m_folder(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'))
{}

QString AttachmentStore::pathOf(const QString &name) const
{
    QString text = name;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (text.isEmpty() || text.startsWith(QLatin1Char('/')) || text.contains(QChar(0))
        || (text.size() >= 2 && text.at(1) == QLatin1Char(':'))) {
        return {};
    }
    const QStringList parts = text.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")
            || isTemporaryName(part))
            return {};
    }
    return m_folder + parts.join(QLatin1Char('/'));
}

bool AttachmentStore::inside(const QString &existingPath) const
{
    const QString root = QFileInfo(m_folder).canonicalFilePath();
    const QString real = QFileInfo(existingPath).canonicalFilePath();
    return !root.isEmpty() && !real.isEmpty()
           && (real == root || real.startsWith(root + QLatin1Char('/')));
}

// What was opened, whatever links led there: a link swapped in after the checks is caught here.
bool AttachmentStore::openedInside(int descriptor) const
{
    return inside(QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(descriptor)));
}

bool AttachmentStore::store(const QString &name, const QByteArray &data) const
{
    const QString path = pathOf(name);
    if (path.isEmpty() || !QDir().mkpath(m_folder))
        return false;
    // The deepest folder that exists already must lie inside; below it mkpath makes real folders.
    QString existing = QFileInfo(path).absolutePath();
    while (!QFileInfo::exists(existing) && existing.size() > m_folder.size())
        existing = QFileInfo(existing).absolutePath();
    if (!inside(existing) || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QFileInfo place(path);
    if (place.exists() || place.isSymLink())
        return false;
    const int folder = ::open(QFile::encodeName(place.absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const auto closeFolder = qScopeGuard([folder] { ::close(folder); });
    if (!openedInside(folder))
        return false;
    QByteArray temporary;
    int file = -1;
    for (int attempt = 0; attempt < 8 && file < 0; ++attempt) {
        // Short whatever the file's name, so that every name the file system takes can be sent.
        temporary = QFile::encodeName(
            TemporaryPrefix + QString::number(QRandomGenerator::global()->generate64(), 36));
        // O_EXCL and O_NOFOLLOW: neither an existing file nor a link is ever written through.
        file = ::openat(folder,
                        temporary.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0666);
        if (file < 0 && errno != EEXIST)
            return false;
    }
    if (file < 0)
        return false;
    // The lock stays until the file is in place, so no start of another program takes it for a
    // left-over; the rename itself never replaces a file, even one a concurrent sender placed.
    const bool placed = ::flock(file, LOCK_EX) == 0 && writeAll(file, data) && ::fsync(file) == 0
                        && placeNew(folder, temporary, QFile::encodeName(place.fileName()));
    if (!placed)
        ::unlinkat(folder, temporary.constData(), 0);
    ::close(file);
    if (placed)
        ::fsync(folder);
    return placed;
}

bool AttachmentStore::fetch(const QString &name, QByteArray &data) const
{
    const QString path = pathOf(name);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !inside(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !openedInside(file.handle()))
        return false;
    data = file.readAll();
    return true;
}

bool AttachmentStore::isTemporaryName(const QString &fileName)
{
    return fileName.startsWith(TemporaryPrefix);
}

int AttachmentStore::removeLeftovers() const
{
    int removed = 0;
    // Links are not followed: what lies outside the folder is never touched.
    QDirIterator files(
        m_folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!isTemporaryName(files.fileName()))
            continue;
        const QByteArray name = QFile::encodeName(path);
        const int file = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (file < 0)
            continue;
        // A writer that is still at work holds the lock.
        if (::flock(file, LOCK_EX | LOCK_NB) == 0 && ::unlink(name.constData()) == 0)
            ++removed;
        ::close(file);
    }
    return removed;
}

} // namespace Server
