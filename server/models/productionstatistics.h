#pragma once

#include "database.h"
#include "params.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace Server {

// Conditions of a list statement, joined by "and", with their bound values. Patterns are the
// client's LIKE patterns ("%" means any) and are always bound, never written into the statement.
class ListCriteria
{
public:
    explicit ListCriteria(const Database &db)
        : m_db(db)
    {}

    // One of the columns is like the pattern; no condition for "%" alone, which every record
    // matches.
    void like(const QStringList &columns, const QString &pattern)
    {
        m_terms << matches(columns, pattern);
    }
    // The condition of like() with its pattern bound, for a condition built around it.
    QString matches(const QStringList &columns, const QString &pattern);
    // column = value.
    void equals(const QString &column, const QVariant &value);
    // column from the request's 开始日期 to its 结束日期, both days included.
    void dateRange(const QString &column, const Common::Params &params);
    // A condition without values, written in code.
    void add(const QString &condition) { m_terms << condition; }

    // "where a and b ..." or an empty text.
    QString where() const;
    const QVariantMap &values() const { return m_values; }

private:
    QString bind(const QVariant &value);

    const Database &m_db;
    QStringList m_terms;
    QVariantMap m_values;
};

// The production statistics served by the production orders' list request: material use per day
// (300301) and in total (300306), products per order (300302), finished stock (300303), production
// write-offs (300304) and production cost per order (300305).
namespace ProductionStatistics {

struct Statement
{
    QString sql;
    QVariantMap values;
};

// The statement of one statistic for the request; nothing for another operation.
std::optional<Statement> statement(const Database &db, int operation, const Common::Params &params);

// round(expression, 0) on both databases (PostgreSQL rounds numeric, not double precision).
QString roundWhole(const Database &db, const QString &expression);

} // namespace ProductionStatistics

} // namespace Server
