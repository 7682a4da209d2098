#pragma once

#include "database.h"

#include <QString>
#include <QStringList>

namespace Server {

// PostgreSQL: the tables that other connections have changed, as their notifications tell. The
// schema's statement triggers notify the channel changesChannel() with a table's name (and its
// Schema::keyChangesName for changes of its keys) as they run; PostgreSQL delivers a
// notification when its transaction commits, and none for one that rolls back, so that no
// writer waits for another. The process keeps one listening connection per database, in a
// thread of its own, and a generation per name: a list's count is kept with the mark of the
// tables it read (read before counting) while the mark stays the same. While the listener is
// not connected (starting, after a lost connection) there is no mark, and a new connection
// changes every mark: notifications sent meanwhile are lost.
namespace ChangeListener {

const QString &changesChannel();

// The mark of names for the database of info, which changes with each change of one of them;
// -1 while nothing listens there (the first call starts the listener, unless it is paused, and
// waits a moment for its first attempt to connect).
// applicationName names the listening connection, as the process's other connections are.
qint64 mark(const ConnectionInfo &info, const QStringList &names, const QString &applicationName);
// Changes the mark of names at once: this process's own commits, before their notifications.
void bump(const ConnectionInfo &info, const QStringList &names);
// Whether the listener of info's database listens, waited for up to timeoutMs (tests).
bool waitUntilListening(const ConnectionInfo &info, int timeoutMs);

// While a Pause lives, the process has no listening connection to info's database (a restore
// replaces the database, which no other connection may use) and keeps no count of it.
class Pause
{
public:
    explicit Pause(const ConnectionInfo &info);
    ~Pause();
    Pause(const Pause &) = delete;
    Pause &operator=(const Pause &) = delete;

private:
    QString m_key;
};

} // namespace ChangeListener

} // namespace Server
