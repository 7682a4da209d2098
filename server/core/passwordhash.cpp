#include "passwordhash.h"

#include <QSemaphore>

#include <sodium.h>
#include <stdexcept>

namespace Server {

namespace PasswordHash {

namespace {

// About 25 ms and 32 MiB per hash on a current processor.
constexpr unsigned long long OpsLimit = 2;
constexpr size_t MemLimit = 32u << 20;

// Hashes made at once: each takes MemLimit while it runs, so logins arriving together (every
// client of a site after a restart, a flood of wrong passwords) queue here instead of taking
// MemLimit each; a login waits some tens of milliseconds per hash before it.
constexpr int ConcurrentHashes = 2;

// Holds one of the ConcurrentHashes places while a hash runs.
class HashSlot
{
public:
    HashSlot() { places().acquire(); }
    ~HashSlot() { places().release(); }
    HashSlot(const HashSlot &) = delete;
    HashSlot &operator=(const HashSlot &) = delete;

private:
    static QSemaphore &places()
    {
        static QSemaphore semaphore(ConcurrentHashes);
        return semaphore;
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

QString hash(const QString &digest)
{
    initialise();
    const QByteArray secret = digest.toUtf8();
    char encoded[crypto_pwhash_STRBYTES];
    const HashSlot slot;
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

bool matches(const QString &stored, const QString &digest)
{
    if (!isHash(stored))
        return false;
    initialise();
    const QByteArray encoded = stored.toLatin1();
    const QByteArray secret = digest.toUtf8();
    const HashSlot slot;
    return crypto_pwhash_str_verify(encoded.constData(), secret.constData(), size_t(secret.size()))
           == 0;
}

bool isHash(const QString &stored)
{
    return stored.startsWith(prefix()) && stored.size() < int(crypto_pwhash_STRBYTES);
}

} // namespace PasswordHash

} // namespace Server
