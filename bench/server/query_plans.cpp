// Prints the query plan of every list and query the server runs, on a fixture of 100,000 rows in
// every table of documents, lines, items, stock and partners: each function code's list
// operations are called through a session with every filter set, and each distinct statement
// they run is explained (SQLite: EXPLAIN QUERY PLAN; PostgreSQL: EXPLAIN). A plan that scans a
// large table where an index would serve shows here.
//
//   bash scripts/query-plans.sh [sqlite|postgres]

#include "database.h"
#include "datamodule.h"
#include "envelope.h"
#include "globals.h"
#include "paramdoc.h"
#include "plannerstatistics.h"
#include "protocol.h"
#include "schema.h"
#include "schemadefs.h"
#include "sqlquery.h"
#include "testdatabase.h"
#include "textcodec.h"
#include "transaction.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

using namespace Common;
using namespace Server;

namespace {

// Builds a fixture in a fresh database and reports how the server's own statements would be
// planned on it. fill walks the schema definitions and inserts rows computed from one number, i,
// using the SQL expressions that valueOf returns. main then logs a session in, registers explain
// as the observer of SqlQuery and sends the request from document under one operation code after
// another. While a request runs, explain is handed its statements, writes the values in with
// withLiterals and prints the plan. explained and current are shared between main and explain, so
// main must set current before each request.
constexpr int Rows = 100000;

// Tables filled with a few rows only (their keys are names), or not at all.
const QSet<QString> SmallTables{"仓库资料", "计量单位"};
// fill looks tables up here by their lower-cased name, so an entry with a capital letter would not
// match.
const QSet<QString> Skipped{"system",
                            "authority",
                            "company",
                            "tokenlist",
                            "synclog",
                            "物料货价计算表",
                            "物料计算明细表",
                            "userlogs"};
const QSet<QString> WarehouseColumns{"仓库", "仓库名", "原仓库", "目标仓库", "盘点仓库"};
const QSet<QString> PartyColumns{"客户", "供应商"};

// Returns an SQL expression over i, not a value, or an empty string for a column the database
// numbers itself. The tests by column name come before the switch because those columns need
// values that agree across tables, whatever their type.
QString valueOf(const Database &db, const Schema::ColumnDef &column)
{
    using Schema::ColumnType;
    // Yields W0, W1 and W2, the names the three-row warehouse table also gets. The filter W1 in
    // document therefore matches the rows with i%3=1, about a third of a table.
    if (WarehouseColumns.contains(column.name))
        return QStringLiteral("'W'||CAST(i%3 AS varchar(2))");
    if (column.name == QLatin1String("类型"))
        return QStringLiteral("case i%3 when 0 then '原材料' when 1 then '配粉' else '配方' end");
    if (column.name == QLatin1String("历史"))
        return QStringLiteral("case when i%10=0 then '是' else '否' end");
    switch (column.type) {
    case ColumnType::Integer:
        // Parties repeat every 1,000 rows: 10005 comes from i=5, 1005, 2005 and so on, 100 rows of
        // the 100,000. Other integer columns get a different number in each row, so 10005 there is
        // the row i=5 alone.
        return PartyColumns.contains(column.name) ? QStringLiteral("10000+i%1000")
                                                  : QStringLiteral("10000+i");
    case ColumnType::Real:
    case ColumnType::Numeric:
        return QStringLiteral("i%97+0.5");
    case ColumnType::VarChar:
        // The largest i, 99999, has five digits, so a column of seven or more holds it whole and
        // each row differs. A shorter column gets one digit, which fits any length but leaves only
        // ten different values.
        return column.length >= 7 ? QStringLiteral("CAST(i AS varchar(7))")
                                  : QStringLiteral("CAST(i%10 AS varchar(1))");
    case ColumnType::Text:
        return QStringLiteral("'x'||CAST(i AS varchar(7))");
    // Dates run through the 365 days of 2026. The range in document, 1 to 31 March, takes the rows
    // where i%365 is 59 to 89.
    case ColumnType::Date:
        return db.isPostgres() ? QStringLiteral("CAST('2026-01-01' AS date)+i%365")
                               : QStringLiteral("date('2026-01-01','+'||(i%365)||' days')");
    case ColumnType::DateTime:
        return db.isPostgres()
                   ? QStringLiteral("CAST('2026-01-01' AS timestamp)+(i%365)*interval '1 day'")
                   : QStringLiteral("datetime('2026-01-01','+'||(i%365)||' days')");
    case ColumnType::Identity:
    case ColumnType::BigIdentity:
        break;
    }
    return {};
}

void fill(Database &db)
{
    Transaction transaction(db);
    db.exec(QStringLiteral("create table bench_n(i integer)"));
    // The recursion adds i+1 while i is below Rows-1, so the numbers run from 0 to 99999, exactly
    // Rows of them.
    db.exec(QStringLiteral("insert into bench_n(i) with recursive n(i) as (select 0 union all "
                           "select i+1 from n where i < %1) select i from n")
                .arg(Rows - 1));
    for (const Schema::TableDef &table : Schema::tables()) {
        if (Skipped.contains(table.name.toLower()))
            continue;
        QStringList columns;
        QStringList values;
        for (const Schema::ColumnDef &column : table.columns) {
            const QString value = valueOf(db, column);
            // An identity column is left out of the insert so that the database assigns its
            // number.
            if (value.isEmpty())
                continue;
            columns << column.name;
            values << value;
        }
        // Warehouse names repeat after three rows; a fourth would be W0 again.
        const int rows = SmallTables.contains(table.name) ? 3 : Rows;
        // The four texts go in through one arg call because the values contain per cent signs of
        // their own, such as i%3. In a chain of arg calls a later call would take that %3 for a
        // place marker and replace it.
        db.exec(QStringLiteral("insert into %1(%2) select %3 from bench_n where i<%4")
                    .arg(table.name, columns.join(u','), values.join(u','), QString::number(rows)));
    }
    db.exec(QStringLiteral("drop table bench_n"));
    // The commit has to come before the vacuum below, which PostgreSQL refuses inside a
    // transaction block.
    transaction.commit();
    // On PostgreSQL the trigram indexes' pending lists are merged, as autovacuum keeps them in a
    // database in use; a plan would otherwise avoid indexes it must read through a long list.
    // SQLite plans with the statistics the server gathers as it starts.
    if (db.isPostgres())
        db.exec(QStringLiteral("vacuum analyze"));
    else
        PlannerStatistics::refresh(db);
}

// The statement with its values written in, for EXPLAIN without a prepared statement.
QString withLiterals(const QString &sql, const QVariantMap &values)
{
    static const QRegularExpression placeholder(QStringLiteral(":[A-Za-z_][A-Za-z0-9_]*"));
    QString out;
    // Tracks whether the scan is inside a string literal, where a colon is plain text, as in
    // '10:30'. A doubled quote flips the flag twice and so leaves it unchanged.
    bool quoted = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u':') {
            const QRegularExpressionMatch match = placeholder.match(sql, i);
            // match searches onward from i and may find a later placeholder; only one that starts
            // at this very colon may be replaced here.
            if (match.hasMatch() && match.capturedStart() == i) {
                // The captured name includes its colon, so the keys of values must have it too. A
                // name without a value gives an invalid QVariant, which is written as NULL.
                const QVariant value = values.value(match.captured());
                if (value.isNull()) {
                    out += QStringLiteral("NULL");
                } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong
                           || value.typeId() == QMetaType::Double) {
                    out += value.toString();
                } else {
                    out += u'\'' + value.toString().replace(u'\'', QStringLiteral("''")) + u'\'';
                }
                // Moves to the last character of the placeholder, as the loop adds one more. The
                // scan follows sql and not out, so a colon inside an inserted value is never read
                // as a placeholder.
                i += match.capturedLength() - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QSet<QString> explained;
QString current;

// Keyed by the text with its placeholders, so a statement that several operations run is printed
// once, under the first of them. It is recorded before it is explained, so one whose plan fails is
// not tried again.
void explain(Database &db, const QString &sql, const QVariantMap &values)
{
    const QString head = sql.trimmed().left(6).toLower();
    if ((head != QLatin1String("select") && !head.startsWith(QLatin1String("with")))
        || explained.contains(sql)) {
        return;
    }
    explained.insert(sql);
    // A plain QSqlQuery does not go through SqlQuery, so the EXPLAIN does not call this observer
    // again.
    QSqlQuery plan(db.handle());
    const QString prefix
        = db.isPostgres() ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ");
    std::printf("\n-- %s\n%s\n", qPrintable(current), qPrintable(sql));
    if (!plan.exec(prefix + withLiterals(sql, values))) {
        std::printf("   (no plan: %s)\n", qPrintable(plan.lastError().text()));
        return;
    }
    while (plan.next()) {
        // PostgreSQL returns each plan line as a single text column; SQLite returns id, parent, an
        // unused column and then the description, at index 3.
        const QString line = db.isPostgres() ? plan.value(0).toString() : plan.value(3).toString();
        std::printf("   %s\n", qPrintable(line));
    }
}

// Every operation gets the same full set of filters, chosen to hit the fixture: 10005 is the row
// i=5, and %12345% finds the text made from i=12345.
QString document(int function, int operation)
{
    QString text;
    const QList<std::pair<QString, QVariant>> values{
        {Protocol::Element::Function, function},
        {Protocol::Element::Operation, operation},
        {Protocol::Element::RecordOffset, 48},
        {Protocol::Element::SearchKey, "%12345%"},
        {"开始日期", "2026-03-01"},
        {"结束日期", "2026-03-31"},
        {"日期范围", "True"},
        {"客户", "10005"},
        {"供应商", "10005"},
        {"仓库", "W1"},
        {"货号", "1234"},
        {"物料编号", 10005},
        {"序号", 10005},
        {"名称", "1234"},
        {"进仓单号", "1234"},
        {"送货单号", "1234"},
        {"退货单号", "1234"},
        {"类型", "原材料"},
        {"分类", "1"},
    };
    for (const auto &[name, value] : values)
        ParamDoc::setParam(text, name, value);
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList kinds
        = argc > 1 ? QStringList{QString::fromLocal8Bit(argv[1])} : TestDatabases::kinds();
    for (const QString &kind : kinds) {
        const QString connection = TestDatabases::fresh(kind);
        {
            // The block closes this connection before the session opens its own.
            Database db(connection);
            Schema::create(db, QStringLiteral("system"));
            fill(db);
        }
        // Declared before the session, so the folder is removed only after the session is
        // destroyed.
        QTemporaryDir folder;
        ServerSettings settings;
        settings.dataConnectStr = connection;
        settings.backupPath = folder.path() + u'/';
        // The session is constructed without a connection string, so the settings must be in place
        // first.
        Globals::instance().setSettings(settings);
        DataModule session;
        session.upgradeSchema();
        QString reply;
        QString login;
        ParamDoc::setParam(login, Protocol::Element::Function, Protocol::Function::System);
        ParamDoc::setParam(login, Protocol::Element::Operation, Protocol::SystemOp::Login);
        ParamDoc::setParam(login, Protocol::Element::Version, QStringLiteral("7.5"));
        ParamDoc::setParam(login, Protocol::Element::UserId, QStringLiteral("system"));
        ParamDoc::setParam(login, Protocol::Element::Password, md5Hex(QStringLiteral("system")));
        if (!session.process(Envelope::pack(login), reply))
            qFatal("login failed: %s", qPrintable(reply));

        std::printf("# Query plans on %s, %d rows per table\n", qPrintable(kind), Rows);
        // Set only after the schema upgrade and the login, which keeps their statements out of the
        // output.
        SqlQuery::setObserver(explain);
        // Both databases can run the same text with different plans, so each starts with an empty
        // set.
        explained.clear();
        for (int function = Protocol::Function::System;
             function <= Protocol::Function::SupplierPayments;
             ++function) {
            for (int operation = Protocol::Op::List; operation < Protocol::Op::List + 40;
                 ++operation) {
                current = QStringLiteral("function %1, operation %2").arg(function).arg(operation);
                // The result is ignored on purpose: the loop tries 40 codes for each function, and
                // one that is refused must not end the run.
                session.request(Envelope::pack(document(function, operation)), reply);
            }
        }
        // Otherwise explain would stay set during the next database's setup and login, with
        // current still naming the last operation here.
        SqlQuery::setObserver(nullptr);
    }
    return 0;
}
