#pragma once

#include "database.h"
#include "params.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace Server {

// Shared steps of the register models (accounts, warehouses, units, suppliers, customers, invoice
// data, report headers).
namespace RegisterHelpers {

// Runs a "select count(*) ..." statement.
int count(Database &db, const QString &sql, const QVariantMap &values = {});

// A text element of the request; an absent element gives an empty text (stored as such, not as
// null).
QString textParam(const Common::Params &params, const QString &name);

// An integer element of the request; nothing for an absent or non-numeric text, which no row
// carries, so a look-up by it finds no record.
std::optional<qint64> integerParam(const Common::Params &params, const QString &name);

// The largest value of column plus one, 10000 for an empty table. Call it inside the write: it
// takes the lock of the column (PostgreSQL), held until the write commits.
qint64 nextNumber(Database &db, const QString &table, const QString &column);

// True for a pattern of "%" alone, which every record matches.
bool findsEverything(const QString &pattern);

// ListFilters::anyLike(..) under the placeholders :k0, :k1 ...
QString searchCondition(const Database &db,
                        const QStringList &columns,
                        const QString &pattern,
                        QVariantMap &values);

// searchCondition(..) over columns of one table, FullText::narrowed(..).
QString searchCondition(Database &db,
                        const QString &table,
                        const QStringList &columns,
                        const QString &pattern,
                        QVariantMap &values);

} // namespace RegisterHelpers

} // namespace Server
