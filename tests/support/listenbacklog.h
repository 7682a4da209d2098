#pragma once

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

// The accept queue of the socket listening on a TCP port, as the kernel holds it, and the
// system's maximum for it: what a server passed to listen() after the kernel's cut.
namespace ListenBacklog {

inline bool toolAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ss")).isEmpty();
}

// net.core.somaxconn.
inline int systemMaximum()
{
    QFile file(QStringLiteral("/proc/sys/net/core/somaxconn"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : -1;
}

// The Send-Q column of `ss` for a listening socket is its backlog; -1 when none listens.
inline int ofPort(quint16 port)
{
    QProcess ss;
    ss.start(QStringLiteral("ss"),
             {QStringLiteral("-Hltn"), QStringLiteral("sport = :%1").arg(port)});
    if (!ss.waitForFinished(10000))
        return -1;
    const QStringList columns
        = QString::fromLatin1(ss.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
    return columns.size() >= 3 ? columns.at(2).toInt() : -1;
}

} // namespace ListenBacklog
