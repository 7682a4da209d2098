#pragma once

#include "soakclient.h"

#include <QString>
#include <QStringList>

// The invariants checked after every kill, on the database the server left behind.
struct SoakFindings
{
    qint64 rowsChecked = 0;
    int lost = 0;       // acknowledged writes missing, or deleted ones back
    QStringList broken; // invariant violations, one line each

    bool clean() const { return lost == 0 && broken.isEmpty(); }
};

// The materials and warehouses the clients use (article numbers and names).
namespace SoakData {
inline const QStringList Articles{
    QStringLiteral("SK-1"), QStringLiteral("SK-2"), QStringLiteral("SK-3"), QStringLiteral("SK-4")};
inline const QStringList Warehouses{QStringLiteral("一仓"), QStringLiteral("二仓")};
inline constexpr int Supplier = 10000;
inline constexpr int FirstItem = 10000;

// Warehouses, a supplier and the materials with stock rows at 0.
void seed(const QString &connection);
} // namespace SoakData

SoakFindings checkSoak(const QString &connection, SoakLedger &ledger);
