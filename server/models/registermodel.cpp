/*
 * Serves add, modify, remove and list for a register whose table, columns, texts and references
 * come from one RegisterDef. Each write method reads its parameters, builds a check that throws
 * Refusal and a write that runs the SQL, and hands both to runWrite with the error and log texts.
 * The check has to run before the write, since the write dereferences a number that the check has
 * proved present. Adds and modifies also hold a lock on the name, so that the count of equal names
 * still holds when the row is written.
 */
#include "registermodel.h"

#include "linerules.h"
#include "protocol.h"
#include "registerhelpers.h"
#include "sqlquery.h"
#include "transactionlockscope.h"

#include <QDateTime>

using namespace Common;

namespace Server {

using namespace Protocol;

using namespace RegisterHelpers;

namespace {

// The clash text for add; modify answers with the definition's duplicateOnModify instead.
const QString Exists = QStringLiteral("记录已经存在!");
const QString Missing = QStringLiteral("记录不存在!");
const QString Stamp = QStringLiteral("更新日期");

// The lock that the call's write transaction takes in place of its function code's, across
// sessions and servers: the name checks of adds and modifies of one name wait for each other,
// those of other names run beside them.
TransactionLockScope nameLock(Database &db, const QString &table, const QString &name)
{
    // The prefix and line break are part of the key, so the name "A" locks "名称\nA" within the
    // table's scope. Add and modify must build the key alike, or they would not wait for each
    // other.
    return TransactionLockScope(db, table, QStringLiteral("名称\n") + name);
}

} // namespace

// The base class is initialised before m_def, so def.module is read before def is moved from.
RegisterModel::RegisterModel(RegisterDef def)
    : TableModel(NoPermission,
                 {
                     {Op::Add, def.module, "新增", &RegisterModel::add},
                     {Op::Modify, def.module, "修改", &RegisterModel::modify},
                     {Op::Remove, def.module, "删除", &RegisterModel::remove},
                     {Op::List, def.module, "查看", nullptr, &RegisterModel::list},
                 })
    , m_def(std::move(def))
{}

// Placeholders :c0, :c1 ... in field order, each the text of its element.
QVariantMap RegisterModel::columnValues(const Params &params) const
{
    // The index ties a value to its column: the second written field is bound as :c1. Add and
    // modify number their SQL by the same loop over request.written, so a change of order or range
    // here must be made there too.
    QVariantMap values;
    for (int i = 0; i < m_def.request.written.size(); ++i)
        values.insert(QStringLiteral(":c%1").arg(i),
                      textParam(params, m_def.request.written.at(i)));
    return values;
}

bool RegisterModel::add(const Params &params, QString &msg)
{
    const QString table = QString::fromUtf8(m_def.table);
    const QString name = Param::text(params, m_def.request.name);
    // A named local, so that the lock object lives until runWrite has returned; a temporary would
    // end with this statement.
    const TransactionLockScope byName = nameLock(db(), table, name);
    const auto check = [&] {
        Refusal::raiseIf(checkValues(db(), params, table, m_def.request.written, {}));
        // Counting instead of fetching also copes with names that are stored more than once: one
        // row or several refuse the add alike.
        const int same = count(db(),
                               QStringLiteral("select count(*) from %1 where 名称=:n").arg(table),
                               {{":n", name}});
        if (same != 0)
            throw Refusal(Exists);
    };
    const auto write = [&] {
        // Columns and placeholders grow in step. With written fields a and b and no stamp the
        // statement becomes insert into T(编号,a,b) values(:id,:c0,:c1).
        QStringList columns{QStringLiteral("编号")};
        QStringList placeholders{QStringLiteral(":id")};
        QVariantMap values = columnValues(params);
        for (int i = 0; i < m_def.request.written.size(); ++i) {
            columns << m_def.request.written.at(i).name;
            placeholders << QStringLiteral(":c%1").arg(i);
        }
        // The server's clock supplies the stamp, not the request. Modify has no such step.
        if (m_def.stampsCreation) {
            columns << Stamp;
            placeholders << QStringLiteral(":stamp");
            values.insert(QStringLiteral(":stamp"), QDateTime::currentDateTime());
        }
        values.insert(QStringLiteral(":id"), nextNumber(db(), table, QStringLiteral("编号")));
        // Table and column names cannot be bound, so they go into the text from the definition;
        // what the request sends is bound.
        execSql(
            db(),
            QStringLiteral("insert into %1(%2) values(%3)")
                .arg(table, columns.join(QLatin1Char(',')), placeholders.join(QLatin1Char(','))),
            values);
    };
    return runWrite(msg,
                    {m_def.noun + QStringLiteral("建立时更新错误!"),
                     QStringLiteral("添加") + m_def.noun + QLatin1Char(':') + name,
                     check},
                    write);
}

bool RegisterModel::modify(const Params &params, QString &msg)
{
    const QString table = QString::fromUtf8(m_def.table);
    const QString name = Param::text(params, m_def.request.name);
    // Empty when the request holds no usable number; the check then ends in a refusal, so the
    // write never sees it empty.
    const std::optional<qint64> id = integerParam(params, m_def.request.number);
    const TransactionLockScope byName = nameLock(db(), table, name);
    const auto check = [&] {
        Refusal::raiseIf(checkValues(db(), params, table, m_def.request.written, {}));
        // The test of id comes first, so that an empty number is not dereferenced for the query.
        const bool exists
            = id
              && count(db(),
                       QStringLiteral("select count(*) from %1 where 编号=:id").arg(table),
                       {{":id", *id}})
                     == 1;
        // A number that no row can carry excludes no row from the name check.
        const int twins
            = id ? count(
                  db(),
                  QStringLiteral("select count(*) from %1 where 名称=:n and 编号<>:id").arg(table),
                  {{":n", name}, {":id", *id}})
                 : count(db(),
                         QStringLiteral("select count(*) from %1 where 名称=:n").arg(table),
                         {{":n", name}});
        // A taken name is reported before a missing record: a request for a deleted number with
        // another row's name gets duplicateOnModify.
        if (twins != 0)
            throw Refusal(m_def.duplicateOnModify);
        if (!exists)
            throw Refusal(Missing);
    };
    const auto write = [&] {
        // For written fields a and b this gives a=:c0,b=:c1, matching the keys from columnValues.
        QStringList assignments;
        for (int i = 0; i < m_def.request.written.size(); ++i)
            assignments << QStringLiteral("%1=:c%2").arg(m_def.request.written.at(i).name).arg(i);
        QVariantMap values = columnValues(params);
        values.insert(QStringLiteral(":id"), *id);
        execSql(db(),
                QStringLiteral("update %1 set %2 where 编号=:id")
                    .arg(table, assignments.join(QLatin1Char(','))),
                values);
    };
    return runWrite(msg,
                    {m_def.noun + QStringLiteral("修改时更新错误!"),
                     QStringLiteral("修改") + m_def.noun + QLatin1Char(':') + name,
                     check},
                    write);
}

// Takes no name lock: a delete can free a name but cannot create a second row with it.
bool RegisterModel::remove(const Params &params, QString &msg)
{
    const QString table = QString::fromUtf8(m_def.table);
    const std::optional<qint64> id = integerParam(params, m_def.request.number);
    const auto check = [&] {
        // Must come first, as the queries below dereference id.
        if (!id)
            throw Refusal(Missing);
        const bool exists
            = count(db(),
                    QStringLiteral("select count(*) from %1 where 编号=:id").arg(table),
                    {{":id", *id}})
              == 1;
        // The count stands left of ||, so each referencing table is queried and an earlier hit
        // survives later misses: counts of 0, 2 and 0 leave used true.
        bool used = false;
        for (const auto &[refTable, refColumn] : m_def.references) {
            used = count(db(),
                         QStringLiteral("select count(*) from %1 where %2=:id")
                             .arg(refTable, refColumn),
                         {{":id", *id}})
                       != 0
                   || used;
        }
        // Being in use is reported before being missing, so a number that documents still hold
        // gets inUse even when its own row is gone.
        if (used)
            throw Refusal(m_def.inUse);
        if (!exists)
            throw Refusal(Missing);
    };
    const auto write = [&] {
        execSql(db(), QStringLiteral("delete from %1 where 编号=:id").arg(table), {{":id", *id}});
    };
    // The name in the log text is the one the request sends; the row is chosen by its number
    // alone.
    return runWrite(msg,
                    {m_def.noun + QStringLiteral("删除时更新错误!"),
                     QStringLiteral("删除") + m_def.noun + QLatin1Char(':')
                         + Param::text(params, m_def.request.name),
                     check},
                    write);
}

void RegisterModel::list(const Params &params, int &recordCount)
{
    // No condition when every record matches: SQLite then counts the list from an index instead
    // of stepping through every row.
    const QString key = Param::text(params, Element::SearchKey);
    // Filled by searchCondition with the values its placeholders need, and left empty when there
    // is no condition.
    QVariantMap values;
    // Starts with a blank because the statement below puts it straight after the table name. That
    // statement fills its three places in one arg call, so a percent sign inside the condition is
    // not taken for a place marker.
    const QString where
        = findsEverything(key)
              ? QString()
              : QStringLiteral(" where ")
                    + searchCondition(
                        db(), QString::fromUtf8(m_def.table), m_def.searchColumns, key, values);
    // Names can repeat (an import does not check them): the number after the name orders the
    // list completely, so that a page in the back half of the unsearched list is read from its
    // end. A search's pages are found by FullText::pageStatement, from the list's start.
    openList(
        params,
        recordCount,
        QStringLiteral("select %1 from %2%3 order by 名称,编号")
            .arg(m_def.listColumns.join(QLatin1Char(',')), QString::fromUtf8(m_def.table), where),
        values,
        true,
        where.isEmpty());
}

} // namespace Server
