#pragma once

#include <QString>

namespace Common {

// Authority strings: character n is "1" when the user holds right n, "0" otherwise.
namespace Authority {

inline constexpr int length = 128;

inline QString none()
{
    return QString(length, QLatin1Char('0'));
}

inline QString full()
{
    return QString(length, QLatin1Char('1'));
}

// The authority a login gives an account: its first four characters follow the account's super
// flag ("1111" for a built-in administrator, "0000" for every other account), the rest as stored.
inline QString ofAccount(const QString &stored, bool super)
{
    return (super ? QStringLiteral("1111") : QStringLiteral("0000")) + stored.mid(4);
}

} // namespace Authority

} // namespace Common
