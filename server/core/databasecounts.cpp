#include "changelistener.h"
#include "database.h"
#include "keptfacts.h"
#include "schemadefs.h"
#include "sqlquery.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <sqlite3.h>

// The counts of lists that Database keeps (listCount()) and the marks they are kept with.
namespace Server {

namespace {

// The count statements whose tables a connection keeps (countedTables()).
constexpr qsizetype CountedStatements = 128;
constexpr qsizetype KeptCounts = 4;     // lists a session pages through side by side
constexpr qsizetype SharedCounts = 128; // lists and searches that the sessions of the process page

// Counts of lists and searches, taken outside a write transaction under a mark of counted (or
// notified) changes, for every connection of the process to the same database: a user who opens a list that
// another has just counted (or counted before in a session now ended), or pages on through a
// search, finds the count kept while none of its tables has changed.
struct SharedCount
{
    std::pair<quint64, quint64> file; // SQLite
    QString database;                 // PostgreSQL: server, database and account
    QString sql;
    QVariantMap values;
    quint64 owner = 0; // see Database::setCountOwner()
    bool operator==(const SharedCount &) const = default;
};

std::atomic<quint64> countOwners{0};
KeptFacts<SharedCount, qint64> &sharedCounts()
{
    static KeptFacts<SharedCount, qint64> counts(SharedCounts);
    return counts;
}

} // namespace

qint64 Database::listCount(const QString &countSql,
                           const QVariantMap &values,
                           CountReads reads,
                           const CountBasis &basis,
                           bool searched)
{
    const auto count = [&] {
        return isPostgres() ? postgresCount(countSql, values, reads)
                            : SqlQuery(*this, countSql).bind(values).scalar().toLongLong();
    };
    // The mark is read before counting: a change committed meanwhile makes the next page count
    // again.
    const std::optional<std::pair<qint64, qint64>> kept = countMark(countSql, reads, basis);
    if (!kept)
        return count();
    const std::pair<qint64, qint64> mark = *kept;
    // A search is kept for the session that counted it: another session's new search counts
    // anew, as a user's first search does.
    const quint64 owner = searched && !values.isEmpty() ? m_countOwner : 0;
    for (qsizetype i = 0; i < m_counts.size(); ++i) {
        if (m_counts.at(i).sql == countSql && m_counts.at(i).values == values
            && m_counts.at(i).owner == owner) {
            KeptCount kept = m_counts.takeAt(i);
            if (kept.mark == mark) {
                m_counts.append(kept);
                return kept.count;
            }
            break;
        }
    }
    // A mark of counted changes (SQLite) or of notified ones (PostgreSQL) means the same rows to
    // every connection to the database, so the count is kept for them all: the sessions on SQLite
    // take turns on the connections, and the next page of a search seldom comes to the
    // connection that counted it; on PostgreSQL another user opens the list that one has counted.
    // A data_version mark is the connection's own.
    const bool shared = mark.second == -1;
    const SharedCount key{m_fileIdentity, m_sharedDatabase, countSql, values, owner};
    if (m_counts.size() >= KeptCounts)
        m_counts.removeFirst();
    if (shared) {
        if (const std::optional<qint64> kept = sharedCounts().find(key, mark.first)) {
            m_counts.append({countSql, values, owner, mark, *kept});
            return *kept;
        }
    }
    m_counts.append({countSql, values, owner, mark, count()});
    if (shared)
        sharedCounts().keep(key, mark.first, m_counts.last().count);
    return m_counts.last().count;
}

qint64 Database::postgresCount(const QString &countSql, const QVariantMap &values, CountReads reads)
{
    qint64 counted = 0;
    const auto count = [&] {
        counted = SqlQuery(*this, countSql).bind(values).scalar().toLongLong();
    };
    if (reads == CountReads::KeysOnly)
        mergingKeys(count);
    else
        withoutParallelWorkers(count);
    return counted;
}

void Database::mergingKeys(const std::function<void()> &body)
{
    withoutParallelWorkers(
        [&] { withSetting(QStringLiteral("enable_hashjoin"), QStringLiteral("off"), body); });
}

std::optional<std::pair<qint64, qint64>>
Database::countMark(const QString &countSql, CountReads reads, const CountBasis &basis)
{
    static const QRegularExpression countedTable(
        QStringLiteral("^select count\\(\\*\\) from (\\w+) as "),
        QRegularExpression::UseUnicodePropertiesOption);
    // A count inside a write transaction sees the transaction's own changes, which a rollback
    // takes back while the counts of changes may reach the same mark again: it is not kept.
    if (isPostgres()) {
        const QString &basisSql = basis.sql.isEmpty() ? countSql : basis.sql;
        QStringList tables = countedTables(countSql);
        const QStringList &basisTables = countedTables(basisSql);
        if (basisTables.isEmpty())
            tables.clear();
        for (const QString &table : basisTables) {
            if (!tables.isEmpty() && !tables.contains(table))
                tables << table;
        }
        if (tables.isEmpty())
            return std::nullopt;
        const std::optional<qint64> mark
            = notifiedMark(changeNames(tables,
                                       basis.sql.isEmpty() ? reads : basis.reads,
                                       countedTable.match(basisSql).captured(1)));
        if (!mark)
            return std::nullopt;
        return std::pair<qint64, qint64>{*mark, -1};
    }
    sqlite3 *native = isSQLite() ? nativeSqlite(m_handle) : nullptr;
    if (!native || sqlite3_get_autocommit(native) == 0)
        return std::nullopt;
    return changeMark(countedTables(countSql), reads, countedTable.match(countSql).captured(1));
}

std::optional<qint64> Database::notifiedMark(const QStringList &names)
{
    // The connection's own changes are taken first, so that its next read after a write of its
    // own sees them; a database whose triggers cannot tell keeps nothing.
    if (!isPostgres() || m_writeState.open || !takeOwnChanges())
        return std::nullopt;
    const qint64 mark = ChangeListener::mark(m_info, names, applicationName());
    if (mark < 0)
        return std::nullopt;
    return mark;
}

bool Database::takeOwnChanges()
{
    // A database without the function (one the schema has not reached yet) is not asked again
    // until the schema changes.
    if (m_noticesMissing)
        return false;
    QString taken;
    try {
        taken = SqlQuery(*this, QStringLiteral("select %1()").arg(Schema::takenChangesFunction()))
                    .scalar()
                    .toString();
    } catch (const DbError &error) {
        m_noticesMissing = error.code() == QLatin1String("42883");
        return false;
    }
    if (!taken.isEmpty())
        ChangeListener::bump(m_info, taken.split(u'\n', Qt::SkipEmptyParts));
    return true;
}

void Database::statementRan(QStringView sql)
{
    if (!isPostgres() || m_writeState.open)
        return;
    sql = sql.trimmed();
    for (const char *verb : {"insert", "update", "delete", "truncate", "merge"}) {
        if (sql.startsWith(QLatin1String(verb), Qt::CaseInsensitive)) {
            takeOwnChanges();
            return;
        }
    }
}

void Database::transactionCommitted()
{
    transactionEnded();
    if (isPostgres())
        takeOwnChanges();
}

quint64 Database::newCountOwner()
{
    return ++countOwners;
}

void Database::forgetSharedCounts()
{
    sharedCounts().clear();
}

const QStringList &Database::countedTables(const QString &sql)
{
    const auto kept = m_countedTables.constFind(sql);
    if (kept != m_countedTables.cend())
        return *kept;
    struct Named
    {
        QRegularExpression word;
        QString table;
        bool counted;
    };
    static const QList<Named> names = [] {
        QList<Named> list;
        for (const Schema::TableDef &table : Schema::tables()) {
            // A table's full-text tables stand for it.
            list.append({QRegularExpression(QStringLiteral("(?<!\\w)%1(?:_trgm|_bigram)?(?!\\w)")
                                                .arg(QRegularExpression::escape(table.name)),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::UseUnicodePropertiesOption),
                         table.name,
                         Schema::countsChanges(table)});
        }
        return list;
    }();
    QStringList tables;
    for (const Named &name : names) {
        if (!name.word.match(sql).hasMatch())
            continue;
        if (!name.counted) {
            tables.clear();
            break;
        }
        tables << name.table;
    }
    if (m_countedTables.size() >= CountedStatements)
        m_countedTables.clear();
    return *m_countedTables.insert(sql, tables);
}

QStringList
Database::changeNames(const QStringList &tables, CountReads reads, const QString &counted)
{
    QStringList names;
    for (const QString &table : tables) {
        const bool keys = reads == CountReads::KeysOnly
                          || (reads == CountReads::CountedKeysOnly
                              && table.compare(counted, Qt::CaseInsensitive) == 0);
        names << (keys ? Schema::keyChangesName(table) : table);
    }
    return names;
}

std::pair<qint64, qint64>
Database::changeMark(const QStringList &tables, CountReads reads, const QString &counted)
{
    if (!tables.isEmpty()) {
        const QStringList changed = changeNames(tables, reads, counted);
        QStringList placeholders;
        QVariantMap names;
        for (int i = 0; i < changed.size(); ++i) {
            placeholders << QStringLiteral(":t%1").arg(i);
            names.insert(placeholders.last(), changed.at(i));
        }
        SqlQuery mark(
            *this,
            QStringLiteral("select sum(changes), count(*) from %1 where tablename in (%2)")
                .arg(Schema::changesTable(), placeholders.join(QLatin1Char(','))));
        mark.bind(names).exec();
        mark.next();
        // Every table's row is there (the schema's triggers keep them): the sum of their counts
        // changes with any change of them, committed or this connection's own.
        if (mark.value(1).toLongLong() == tables.size())
            return {mark.value(0).toLongLong(), -1};
    }
    SqlQuery mark(*this,
                  QStringLiteral("select data_version, total_changes() from pragma_data_version"));
    mark.exec();
    mark.next();
    return {mark.value(0).toLongLong(), mark.value(1).toLongLong()};
}

} // namespace Server
