#pragma once

#include "database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariantMap>

#include <algorithm>

// PostgreSQL's plan of statement with its values written in (it prepares no EXPLAIN), longest
// placeholder first; the values are the test's own.
inline QString postgresPlanOf(Server::Database &db, QString statement, const QVariantMap &values)
{
    QStringList placeholders = values.keys();
    std::sort(placeholders.begin(), placeholders.end(), [](const QString &a, const QString &b) {
        return a.size() > b.size();
    });
    for (const QString &placeholder : placeholders) {
        const QVariant value = values.value(placeholder);
        statement.replace(placeholder,
                          value.typeId() == QMetaType::QString
                              ? QLatin1Char('\'') + value.toString() + QLatin1Char('\'')
                              : value.toString());
    }
    QSqlQuery explain(db.handle());
    if (!explain.exec(QStringLiteral("EXPLAIN (ANALYZE) ") + statement))
        return explain.lastError().text();
    QString plan;
    while (explain.next())
        plan += explain.value(0).toString() + QLatin1Char('\n');
    return plan;
}
