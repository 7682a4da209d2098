#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

#include <optional>

namespace Common {

// Conversions between values and the texts that travel in documents and settings (C locale).
namespace NumberText {

// The general format with up to 15 significant digits ("1.5", "100", "0.1", "1E20").
QString general(double value);
// The same text written into room, without an allocation.
inline constexpr qsizetype GeneralLength = 32;
QStringView general(double value, char16_t (&room)[GeneralLength]);

// Strict readers: ok is false for empty or malformed text (no silent 0).
double toDouble(const QString &text, bool *ok);
int toInt(const QString &text, bool *ok);
qint64 toInt64(const QString &text, bool *ok);
// Integer with a fallback for text that is not a number (the original's StrToIntDef).
int toIntDef(const QString &text, int fallback);
// "True"/"False" in any case, "1"/"0"; anything else gives fallback.
bool toBool(const QString &text, bool fallback);

// An amount of money in whole fen, the one rounding of every amount the system computes: the
// shortest decimal text of value rounded half away from zero at the second decimal, so 0.125
// gives 13 and 1.005 gives 101 although neither is exact in binary. Nothing for NaN, infinities
// and amounts of 10^15 or more.
std::optional<qint64> toFen(double value);

} // namespace NumberText

} // namespace Common
