#include "attachmentstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace Server {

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
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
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
    QFile file(path);
    // NewOnly: a file that exists is never overwritten, even by a concurrent sender, and a link
    // in the file's own place is never followed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    if (!openedInside(file.handle())) {
        file.remove();
        return false;
    }
    if (file.write(data) != data.size()) {
        file.remove();
        return false;
    }
    return true;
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

} // namespace Server
