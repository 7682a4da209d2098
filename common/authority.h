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

} // namespace Authority

} // namespace Common
