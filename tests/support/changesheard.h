#pragma once

#include "changelistener.h"
#include "database.h"
#include "sqlquery.h"

#include <QDeadlineTimer>
#include <QTest>

// PostgreSQL: waits until the process's listening connection has heard every change committed
// before the call. A connection's own commits change the marks at once and again when their
// notifications come, so a count kept between the two is dropped at the second: a test that
// tells whether a count was kept waits for the notifications first. A notification of its own,
// sent after them, comes after them. True at once on SQLite.
inline bool changesHeard(Server::Database &db, int timeoutMs = 10000)
{
    if (!db.isPostgres())
        return true;
    db.notifiedMark({});
    if (!Server::ChangeListener::waitUntilListening(db.info(), timeoutMs))
        return false;
    static int sent = 0;
    const QStringList names{QStringLiteral("heard %1").arg(++sent)};
    const auto mark = [&] {
        return Server::ChangeListener::mark(db.info(), names, QString());
    };
    const qint64 before = mark();
    Server::SqlQuery(db, QStringLiteral("select pg_notify(:channel, :name)"))
        .bind(QStringLiteral(":channel"), Server::ChangeListener::changesChannel())
        .bind(QStringLiteral(":name"), names.constFirst())
        .exec();
    QDeadlineTimer deadline(timeoutMs);
    while (mark() <= before) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}
