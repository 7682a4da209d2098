#pragma once

#include <QString>

// A new random GUID in registry form with upper-case hex digits: 38 characters with braces,
// 36 without.
QString newGuidString(bool withBraces);
