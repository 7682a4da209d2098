#include "passwordhash.h"

#include <sodium.h>
#include <stdexcept>

namespace Server {

namespace PasswordHash {

namespace {

// About 25 ms and 32 MiB per hash on a current processor.
constexpr unsigned long long OpsLimit = 2;
constexpr size_t MemLimit = 32u << 20;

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
    return crypto_pwhash_str_verify(encoded.constData(), secret.constData(), size_t(secret.size()))
           == 0;
}

bool isHash(const QString &stored)
{
    return stored.startsWith(prefix()) && stored.size() < int(crypto_pwhash_STRBYTES);
}

} // namespace PasswordHash

} // namespace Server
