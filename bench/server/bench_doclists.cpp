// Every document list the client pages at five years of documents: 200,000 documents with one
// line each in every list (DocumentLists fills them), 100,000 customers (names gathered by city),
// 5,000 suppliers and 22,000 items, on SQLite and (when TINTORA_TEST_PG is set) PostgreSQL, asked
// over RPC of a real server as a user meets it: each call from a fresh session just after a
// document of the list changed (its counts are taken anew), medians of three.
//
// - The unsearched first page against a page of the customer list.
// - New searches (a number, a remark word, an item code of the lines, a search that finds
//   nothing, texts of the parties' names and phones, a list's searches of its own columns, and a
//   city and a rare name of the party where the list filters by it) against the unsearched first
//   page.
// - Page 400 and the last page (a page past the end, which answers the last) against the first.
//
//   bash scripts/with-postgres.sh build/bin/bench_doclists [list name...]
//
// Names ("deliveries", "stocktakes", ...) measure those lists alone, on a database filled with
// them alone; without names every list is filled and measured.
// TINTORA_BENCH_DATABASE=postgres (or sqlite) runs that database alone.

#include "benchcalls.h"
#include "benchtable.h"
#include "clientrequest.h"
#include "database.h"
#include "documentlists.h"
#include "envelope.h"
#include "protocol.h"
#include "schema.h"
#include "serverprocess.h"
#include "testdatabase.h"
#include "transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace Common;
using namespace Server;

namespace {

constexpr int Documents = 200000;
constexpr DocumentLists::Sizes Parties{
    .customers = 100000, .suppliers = 5000, .materials = 22000, .formulas = 2000, .premixes = 2000};
constexpr int PageSize = 24;
constexpr int LastPage = 100000000; // past the end: the server answers the last page

// The request of a page of the list: the search key, the party's name where given (the list's
// filter of it), and every other filter of the list "%".
QString request(const DocumentLists::List &list,
                const QString &key,
                int recNo,
                const QString &partyName = QStringLiteral("%"))
{
    ClientRequest::Values values{{Protocol::Element::SearchKey, key},
                                 {Protocol::Element::RecordOffset, recNo}};
    for (const QString &filter : list.filters)
        values.append({filter, filter == list.party ? partyName : QStringLiteral("%")});
    return Envelope::pack(ClientRequest::document(list.function, Protocol::Op::List, values));
}

// The lists named on the command line, or every list.
QList<DocumentLists::List> chosen(const QStringList &names)
{
    QList<DocumentLists::List> lists;
    for (const DocumentLists::List &list : DocumentLists::lists()) {
        if (names.isEmpty() || names.contains(list.name))
            lists << list;
    }
    return lists;
}

void fill(const QString &connection, const QList<DocumentLists::List> &lists)
{
    Database db(connection);
    Schema::create(db, QStringLiteral("system"));
    QElapsedTimer clock;
    clock.start();
    {
        Transaction transaction(db);
        DocumentLists::fillParties(db, Parties);
        transaction.commit();
    }
    for (const DocumentLists::List &list : lists) {
        Transaction transaction(db);
        DocumentLists::fillList(db, list, Documents, Parties);
        transaction.commit();
    }
    // PostgreSQL's autovacuum gathers the statistics after a bulk insert; SQLite's are the
    // server's own, gathered as it starts.
    if (db.isPostgres())
        db.exec(QStringLiteral("vacuum analyze"));
    std::fprintf(
        stderr,
        "%s: %lld documents in %lld lists filled in %.1f s\n",
        qPrintable(db.isPostgres() ? QStringLiteral("postgres") : QStringLiteral("sqlite")),
        qint64(Documents) * lists.size(),
        qint64(lists.size()),
        clock.elapsed() / 1000.0);
}

void measure(quint16 port,
             Database &writer,
             const DocumentLists::List &list,
             const QString &where,
             double customers)
{
    // A document changed by another user: every count of the list is taken anew.
    const auto change = [&writer, &list] {
        writer.exec(QStringLiteral("update %1 set 备注=备注 where %2=(select min(%2) from %1)")
                        .arg(list.table, list.number));
    };
    const QString all = QStringLiteral("%");
    const double first = BenchCalls::freshMs(port, request(list, all, 0), change);
    BenchTable::row(QStringLiteral("%1, first page, %2, vs a page of %3 customers")
                        .arg(list.name, where)
                        .arg(Parties.customers),
                    first,
                    customers,
                    QStringLiteral("ms"),
                    QStringLiteral("<= 3"));
    QList<std::pair<QString, QString>> searches{
        {QStringLiteral("remark word"), QStringLiteral("%加急%")},
        {QStringLiteral("item code of a line"), QStringLiteral("%PR-1007%")},
        {QStringLiteral("nothing found"), QStringLiteral("%无此单%")},
        // Found through the party's columns where the list searches them: the city of a
        // twentieth of the parties in their names and phones, and one party's name and phone.
        {QStringLiteral("city of parties"), QStringLiteral("%佛山%")},
        {QStringLiteral("area code of parties"), QStringLiteral("%0757-%")},
        {QStringLiteral("name of a party"), QStringLiteral("%华1234%")},
        {QStringLiteral("phone of a party"), QStringLiteral("%80001234%")},
    };
    // A list without numbers of its own is not searched for one.
    if (!list.prefix.isEmpty())
        searches.prepend({QStringLiteral("a number"), list.prefix + QStringLiteral("1123456%")});
    searches << list.searches;
    for (const auto &[name, key] : std::as_const(searches)) {
        BenchTable::row(QStringLiteral("%1, new search (%2), %3, vs its unsearched first page")
                            .arg(list.name, name, where),
                        BenchCalls::freshMs(port, request(list, key, 0), change),
                        first,
                        QStringLiteral("ms"),
                        QStringLiteral("<= 5"));
    }
    // The party's name: a city that one party in twenty holds, and a name that one supplier and
    // eleven customers hold.
    const QList<std::pair<QString, QString>> names{
        {QStringLiteral("party's name"), QStringLiteral("%佛山市%")},
        {QStringLiteral("a rare party's name"), QStringLiteral("%华4321%")},
    };
    for (const auto &[name, pattern] : list.party.isEmpty() ? decltype(names)() : names) {
        BenchTable::row(QStringLiteral("%1, new search (%2), %3, vs its unsearched first page")
                            .arg(list.name, name, where),
                        BenchCalls::freshMs(port, request(list, all, 0, pattern), change),
                        first,
                        QStringLiteral("ms"),
                        QStringLiteral("<= 5"));
    }
    for (const auto &[name, recNo] :
         {std::pair{"page 400", 400 * PageSize}, std::pair{"last page", LastPage}}) {
        BenchTable::row(QStringLiteral("%1, %2, %3, vs its first page")
                            .arg(list.name, QString::fromLatin1(name), where),
                        BenchCalls::freshMs(port, request(list, all, recNo), change),
                        first,
                        QStringLiteral("ms"),
                        QStringLiteral("<= 5"));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qputenv("TINTORA_BIN_DIR", TINTORA_BIN_DIR);
    const QList<DocumentLists::List> lists = chosen(app.arguments().mid(1));
    if (lists.isEmpty()) {
        std::fprintf(stderr, "no such list\n");
        return 1;
    }
    BenchTable::header();
    const QString only = qEnvironmentVariable("TINTORA_BENCH_DATABASE");
    for (const QString &kind : TestDatabases::kinds()) {
        if (!only.isEmpty() && kind != only)
            continue;
        const QString connection = TestDatabases::fresh(kind);
        fill(connection, lists);
        ServerProcess server;
        if (!BenchCalls::serve(server, connection))
            return 1;
        const QString where = QStringLiteral("%1 documents, %2").arg(Documents).arg(kind);
        const double customers = BenchCalls::freshMs(
            server.port(),
            BenchCalls::envelope({{Protocol::Element::Function, Protocol::Function::Customers},
                                  {Protocol::Element::Operation, Protocol::Op::List},
                                  {Protocol::Element::SearchKey, QStringLiteral("%")},
                                  {Protocol::Element::RecordOffset, 0}}));
        Database writer(connection);
        for (const DocumentLists::List &list : lists)
            measure(server.port(), writer, list, where, customers);
    }
    if (!TestDatabases::postgresAvailable())
        std::fprintf(stderr, "postgres skipped (TINTORA_TEST_PG not set)\n");
    return 0;
}
