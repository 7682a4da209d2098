#include "passwordhash.h"

#include <condition_variable>
#include <mutex>
#include <sodium.h>
#include <stdexcept>

namespace Server {

namespace PasswordHash {

namespace {

// About 25 ms and 32 MiB per hash on a current processor.
constexpr unsigned long long OpsLimit = 2;
constexpr size_t MemLimit = 32u << 20;

// Hashes made at once: each takes MemLimit while it runs, so logins arriving together (every
// client of a site after a restart, a flood of wrong passwords) wait their turn here instead of
// taking MemLimit each; a login waits some tens of milliseconds per hash before it.
constexpr int ConcurrentHashes = 2;

// Of them, the places that hashes of failing addresses may hold: the others stay free for the
// logins of other addresses.
constexpr int FailingHashes = 1;

// The places of the hashes that run, and the hashes that wait for one, in the order of their turns.
class HashPlaces
{
public:
    void acquire(const Turn &turn)
    {
        const bool failing = turn.precedence == Common::Precedence::Failing;
        std::unique_lock lock(m_mutex);
        if (m_free > 0 && (!failing || m_failing < FailingHashes)) {
            take(failing);
            return;
        }
        bool granted = false;
        m_waiting.push(turn.address, turn.precedence, &granted);
        m_granted.wait(lock, [&granted] { return granted; });
    }

    // Free places go straight to the hashes whose turn it is.
    void release(const Turn &turn)
    {
        const std::lock_guard lock(m_mutex);
        ++m_free;
        if (turn.precedence == Common::Precedence::Failing)
            --m_failing;
        bool any = false;
        while (m_free > 0 && m_waiting.ready(m_failing < FailingHashes)) {
            Common::Precedence precedence = Common::Precedence::New;
            bool *granted = m_waiting.pop(&precedence);
            take(precedence == Common::Precedence::Failing);
            *granted = true;
            any = true;
        }
        if (any)
            m_granted.notify_all();
    }

private:
    void take(bool failing)
    {
        --m_free;
        if (failing)
            ++m_failing;
    }

    std::mutex m_mutex;
    std::condition_variable m_granted;
    Common::FairOrder<bool *> m_waiting;
    int m_free = ConcurrentHashes;
    int m_failing = 0; // places held by failing addresses
};

// Holds one of the places while a hash runs.
class HashSlot
{
public:
    explicit HashSlot(const Turn &turn)
        : m_turn(turn)
    {
        places().acquire(m_turn);
    }
    ~HashSlot() { places().release(m_turn); }
    HashSlot(const HashSlot &) = delete;
    HashSlot &operator=(const HashSlot &) = delete;

private:
    static HashPlaces &places()
    {
        static HashPlaces places;
        return places;
    }

    const Turn m_turn;
};

void initialise()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

} // namespace

QString prefix()
{
    return QStringLiteral("$argon2id$");
}

QString hash(const QString &digest, const Turn &turn)
{
    initialise();
    const QByteArray secret = digest.toUtf8();
    char encoded[crypto_pwhash_STRBYTES];
    const HashSlot slot(turn);
    if (crypto_pwhash_str_alg(encoded,
                              secret.constData(),
                              size_t(secret.size()),
                              OpsLimit,
                              MemLimit,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(encoded);
}

bool matches(const QString &stored, const QString &digest, const Turn &turn)
{
    if (!isHash(stored))
        return false;
    initialise();
    const QByteArray encoded = stored.toLatin1();
    const QByteArray secret = digest.toUtf8();
    const HashSlot slot(turn);
    return crypto_pwhash_str_verify(encoded.constData(), secret.constData(), size_t(secret.size()))
           == 0;
}

bool isHash(const QString &stored)
{
    return stored.startsWith(prefix()) && stored.size() < int(crypto_pwhash_STRBYTES);
}

} // namespace PasswordHash

} // namespace Server
