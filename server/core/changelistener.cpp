#include "changelistener.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Server {

namespace ChangeListener {

namespace {

// Silence after which the listening connection is checked with a statement (a connection cut
// without a word, which TCP keep-alives find too, only later).
constexpr int CheckMs = 10000;
// Between two attempts to connect.
constexpr int RetryMs = 1000;
// The longest a first mark waits for the listener's first attempt to connect.
constexpr int FirstAttemptMs = 1000;

// One count for every listener of the process, so that no mark comes back after a new connection
// or a pause.
std::atomic<qint64> generations{0};

class Listener
{
public:
    Listener(const ConnectionInfo &info, const QString &applicationName)
        : m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        const auto add = [this](const char *keyword, const QString &value) {
            if (!value.isEmpty())
                m_parameters.append({QByteArray(keyword), value.toUtf8()});
        };
        add("host", info.host);
        add("port", QString::number(info.port));
        add("dbname", info.database);
        add("user", info.user);
        add("password", info.password);
        add("application_name", applicationName);
        add("connect_timeout", QStringLiteral("10"));
        add("keepalives_idle", QStringLiteral("10"));
        add("keepalives_interval", QStringLiteral("5"));
        add("keepalives_count", QStringLiteral("3"));
        m_thread = std::thread([this] { run(); });
    }
    ~Listener()
    {
        m_stop = true;
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
        m_thread.join();
        ::close(m_wake);
    }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    qint64 mark(const QStringList &names)
    {
        std::lock_guard lock(m_mutex);
        if (!m_listening)
            return -1;
        qint64 mark = m_floor;
        for (const QString &name : names)
            mark = std::max(mark, m_generations.value(name));
        return mark;
    }

    void bump(const QStringList &names)
    {
        std::lock_guard lock(m_mutex);
        for (const QString &name : names)
            m_generations.insert(name, ++generations);
    }

    bool waitUntilListening(int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        return m_listeningChanged.wait_for(
            lock, std::chrono::milliseconds(timeoutMs), [this] { return m_listening; });
    }

    void waitForFirstAttempt(int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        m_listeningChanged.wait_for(
            lock, std::chrono::milliseconds(timeoutMs), [this] { return m_attempted; });
    }

private:
    void run()
    {
        PGconn *connection = nullptr;
        while (!m_stop) {
            if (!connection) {
                connection = connectAndListen();
                // Listening is told before the attempt's end, which wakes the first mark's wait:
                // a mark read in between found nothing listening and its count was not kept.
                if (connection)
                    setListening(true);
                attempted();
                if (!connection) {
                    pause(RetryMs);
                    continue;
                }
            }
            pollfd ready[2] = {{PQsocket(connection), POLLIN, 0}, {m_wake, POLLIN, 0}};
            const int events = ::poll(ready, 2, CheckMs);
            if (m_stop)
                break;
            bool alive = true;
            if (events == 0)
                alive = check(connection) && receive(connection);
            else if (events < 0)
                alive = errno == EINTR;
            else if (ready[0].revents != 0)
                alive = receive(connection);
            if (!alive) {
                setListening(false);
                PQfinish(connection);
                connection = nullptr;
            }
        }
        setListening(false);
        if (connection)
            PQfinish(connection);
    }

    PGconn *connectAndListen()
    {
        std::vector<const char *> keywords;
        std::vector<const char *> values;
        for (const auto &[keyword, value] : std::as_const(m_parameters)) {
            keywords.push_back(keyword.constData());
            values.push_back(value.constData());
        }
        keywords.push_back(nullptr);
        values.push_back(nullptr);
        PGconn *connection = PQconnectdbParams(keywords.data(), values.data(), 0);
        // The end of the connection (a database dropped or restarted) is noticed as it is lost,
        // without a line of libpq's on the console.
        PQsetNoticeProcessor(
            connection, [](void *, const char *) {}, nullptr);
        if (PQstatus(connection) == CONNECTION_OK) {
            PGresult *listen
                = PQexec(connection, QByteArray("LISTEN " + changesChannel().toUtf8()).constData());
            const bool listening = PQresultStatus(listen) == PGRES_COMMAND_OK;
            PQclear(listen);
            if (listening)
                return connection;
        }
        PQfinish(connection);
        return nullptr;
    }

    static bool check(PGconn *connection)
    {
        PGresult *result = PQexec(connection, "SELECT 1");
        const bool alive = PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
        return alive;
    }

    // Takes the notifications that have come; false when the connection is lost.
    bool receive(PGconn *connection)
    {
        if (PQconsumeInput(connection) == 0)
            return false;
        QStringList names;
        while (PGnotify *notification = PQnotifies(connection)) {
            names << QString::fromUtf8(notification->extra);
            PQfreemem(notification);
        }
        bump(names);
        return PQstatus(connection) == CONNECTION_OK;
    }

    void setListening(bool listening)
    {
        {
            std::lock_guard lock(m_mutex);
            if (listening)
                m_floor = ++generations;
            m_listening = listening;
        }
        m_listeningChanged.notify_all();
    }

    void attempted()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_attempted)
                return;
            m_attempted = true;
        }
        m_listeningChanged.notify_all();
    }

    // Waits for ms or until the listener stops.
    void pause(int ms)
    {
        pollfd wake = {m_wake, POLLIN, 0};
        ::poll(&wake, 1, ms);
    }

    QList<std::pair<QByteArray, QByteArray>> m_parameters;
    int m_wake;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_listeningChanged;
    QHash<QString, qint64> m_generations; // of the names changed since the process started
    qint64 m_floor = 0;                   // every name's generation since the last connection
    bool m_listening = false;
    bool m_attempted = false; // the first attempt to connect has ended
    std::thread m_thread;
};

struct Registry
{
    std::mutex mutex;
    std::map<QString, std::shared_ptr<Listener>> listeners;
    QHash<QString, int> paused;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

const QString &changesChannel()
{
    static const QString name = QStringLiteral("tintora_changes");
    return name;
}

qint64 mark(const ConnectionInfo &info, const QStringList &names, const QString &applicationName)
{
    Registry &r = registry();
    const QString key = info.databaseKey();
    std::shared_ptr<Listener> listener;
    {
        std::lock_guard lock(r.mutex);
        const auto found = r.listeners.find(key);
        if (found != r.listeners.end())
            return found->second->mark(names);
        if (r.paused.contains(key))
            return -1;
        listener = std::make_shared<Listener>(info, applicationName);
        r.listeners.emplace(key, listener);
    }
    // The first mark waits for the listening connection's first attempt (a few milliseconds on a
    // near server): a count taken without a mark is not kept, and the process's first list was
    // counted again at its next call (a new server's last page of 200,000 deliveries, 69 and
    // 37 ms).
    listener->waitForFirstAttempt(FirstAttemptMs);
    return listener->mark(names);
}

void bump(const ConnectionInfo &info, const QStringList &names)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    const auto listener = r.listeners.find(info.databaseKey());
    if (listener != r.listeners.end())
        listener->second->bump(names);
}

bool waitUntilListening(const ConnectionInfo &info, int timeoutMs)
{
    Registry &r = registry();
    std::unique_lock lock(r.mutex);
    const auto listener = r.listeners.find(info.databaseKey());
    if (listener == r.listeners.end())
        return false;
    const std::shared_ptr<Listener> waited = listener->second;
    lock.unlock();
    return waited->waitUntilListening(timeoutMs);
}

Pause::Pause(const ConnectionInfo &info)
    : m_key(info.databaseKey())
{
    std::shared_ptr<Listener> stopped;
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        ++r.paused[m_key];
        const auto listener = r.listeners.find(m_key);
        if (listener != r.listeners.end()) {
            stopped = std::move(listener->second);
            r.listeners.erase(listener);
        }
    }
    // Stopped outside the lock: its thread may be connecting still.
    stopped.reset();
    Database::forgetSharedCounts();
}

Pause::~Pause()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (--r.paused[m_key] == 0)
        r.paused.remove(m_key);
}

} // namespace ChangeListener

} // namespace Server
