#pragma once

#include <QString>

namespace Common {

// A new random GUID in registry form with upper-case hex digits: 38 characters with braces,
// 36 without.
QString newGuidString(bool withBraces);

} // namespace Common
