#include "passwordhash.h"

#include "fairorder.h"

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

// The places of the hashes that run, and the hashes that wait for one, in the order of their turns.
class HashPlaces
{
public:
    void acquire(const Turn &turn)
    {
        std::unique_lock lock(m_mutex);
        if (m_free > 0 && m_waiting.empty()) {
            --m_free;
            return;
        }
        bool granted = false;
        m_waiting.push(turn.address, turn.preferred, &granted);
        m_granted.wait(lock, [&granted] { return granted; });
    }

    // The place goes straight to the hash whose turn it is.
    void release()
    {
        const std::lock_guard lock(m_mutex);
        if (m_waiting.empty()) {
            ++m_free;
            return;
        }
        *m_waiting.pop() = true;
        m_granted.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_granted;
    Common::FairOrder<bool *> m_waiting;
    int m_free = ConcurrentHashes;
};

// Holds one of the places while a hash runs.
class HashSlot
{
public:
    explicit HashSlot(const Turn &turn) { places().acquire(turn); }
    ~HashSlot() { places().release(); }
    HashSlot(const HashSlot &) = delete;
    HashSlot &operator=(const HashSlot &) = delete;

private:
    static HashPlaces &places()
    {
        static HashPlaces places;
        return places;
    }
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
