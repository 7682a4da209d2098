#pragma once

#include <QSqlDatabase>
#include <QSqlDriver>

#include <sqlite3.h>

// Counts the virtual machine instructions SQLite runs on a connection while it lives, in steps of
// a hundred: what a call reads, told apart from a pass over every row whatever the machine's load.
class SqliteInstructions
{
public:
    explicit SqliteInstructions(const QSqlDatabase &connection)
        : m_handle(*static_cast<sqlite3 *const *>(connection.driver()->handle().constData()))
    {
        sqlite3_progress_handler(
            m_handle,
            Step,
            [](void *counted) {
                ++*static_cast<qint64 *>(counted);
                return 0;
            },
            &m_steps);
    }
    ~SqliteInstructions() { stop(); }
    SqliteInstructions(const SqliteInstructions &) = delete;
    SqliteInstructions &operator=(const SqliteInstructions &) = delete;

    // Stops counting; the instructions run until then.
    qint64 stop()
    {
        sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
        return m_steps * Step;
    }
    sqlite3 *handle() const { return m_handle; }

private:
    static constexpr int Step = 100;
    sqlite3 *m_handle;
    qint64 m_steps = 0;
};
