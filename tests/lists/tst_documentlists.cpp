#include "documentlists.h"
#include "loggedinfixture.h"
#include "testdatabase.h"

#include <QSqlDriver>
#include <QTest>

#include <sqlite3.h>

using namespace Server;

using namespace Qt::Literals::StringLiterals;

class DocumentListsTest : public QObject
{
    Q_OBJECT

private slots:
    // Every page of every document list, searched or not, at its start, in its middle, at the
    // last row read from its start (DeepRows), past it (read from the list's end), at its last
    // page and past its end, is what plain LIKE over the same rows in the same order gives (ILIKE
    // on PostgreSQL), with its count (on PostgreSQL that of a page that is not full). 10,600
    // documents (DocumentLists tells their days, parties and lines), so that the list and its
    // searches of many rows reach past DeepRows; searches of a number prefix every row holds, a
    // remark word of most rows and of few, an item code, a run of numbers and item codes alike, a
    // colour of the lines, the parties' texts of many documents and of few, and nothing.
    void pagesAsLike_data()
    {
        TestDatabases::addColumn();
        QTest::addColumn<int>("list");
        for (const QString &kind : TestDatabases::kinds()) {
            for (int i = 0; i < DocumentLists::lists().size(); ++i)
                TestDatabases::newRow(kind, qPrintable(DocumentLists::lists().at(i).name)) << i;
        }
    }
    void pagesAsLike()
    {
        QFETCH(QString, connection);
        QFETCH(int, list);
        const DocumentLists::List &documents = DocumentLists::lists().at(list);
        constexpr int Documents = 10600;
        constexpr DocumentLists::Sizes sizes{
            .customers = 300, .suppliers = 300, .materials = 700, .formulas = 100, .premixes = 100};
        LoggedInFixture f(connection);
        DocumentLists::fillParties(f.db(), sizes);
        DocumentLists::fillList(f.db(), documents, Documents, sizes);
        // PostgreSQL plans from the statistics its autovacuum gathers after a bulk insert.
        if (f.db().isPostgres())
            f.db().exec(u"analyze"_s);
        // %107% is held by numbers and by item codes both: a document may match twice. The
        // city and area code of a twentieth of the parties and one party's name and phone are
        // found through the party's columns where a list searches them.
        QStringList keys{"%",
                         u"%按时%"_s,
                         u"%加急%"_s,
                         "%PR-107%",
                         "%107%",
                         u"%翠绿%"_s,
                         u"%无此单%"_s,
                         u"%佛山%"_s,
                         "%0757-%",
                         u"%华123%"_s,
                         "%80000123%"};
        if (!documents.prefix.isEmpty())
            keys << documents.prefix + "10%";
        for (const QString &key : std::as_const(keys)) {
            SqlQuery plain(f.db(), DocumentLists::plainOn(f.db(), documents));
            plain.bind(":k", key).exec();
            QStringList all;
            while (plain.next())
                all << plain.value(0).toString();
            const int count = int(all.size());
            if (key == "%")
                QVERIFY2(count > 10000 + 2 * 24, qPrintable(documents.name));
            for (const int recNo : {0, 48, 5040, 9984, 10008, 10200, 100000}) {
                ClientRequest::Values values{{"RecNo", recNo}, {"sKey", key}};
                for (const QString &filter : documents.filters)
                    values.append({filter, "%"});
                int found = 0;
                const Common::DataPacket page
                    = f.list(documents.function, Common::Protocol::Op::List, values, &found);
                const QStringList expected = all.mid(qMin(count / 24 * 24, recNo), 24);
                const QString where = u"%1, %2 at %3"_s.arg(documents.name, key).arg(recNo);
                QVERIFY2(LoggedInFixture::column(page, documents.number) == expected,
                         qPrintable(where));
                // A page that is not full (the last, or one past the end) and a deep page are
                // counted; a full one tells only that the list goes on.
                QVERIFY2(found == TestDatabases::pageCount(recNo, expected.size(), count),
                         qPrintable(where));
            }
        }
    }

    void newSearchOfPartiesReadsNoWholeList_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("documents");
        QTest::addColumn<QStringList>("walked");
        // A twentieth of the parties, by the city in their names or the area code of their
        // phones, and one party, by its name or phone.
        const QStringList names{u"%佛山%"_s, u"%华123%"_s};
        const QStringList phones{"%0757-%", "%80000123%"};
        QTest::newRow("purchase receipts")
            << u"purchase receipts"_s << names << 10600 << QStringList();
        for (const char *name : {"customer receipts", "customer quotes", "supplier quotes"}) {
            QTest::newRow(name) << QString::fromUtf8(name) << phones << 10600 << QStringList();
        }
        // On a longer list the set of a twentieth of the parties' documents costs more than a
        // walk of the list's order to the page: the walk finds the page, which reads the
        // documents it found, and no statement reads the set of matches.
        QTest::newRow("customer receipts, longer")
            << u"customer receipts"_s << phones << 60000 << QStringList{"%0757-%"};
    }
    // On SQLite the first page of a new search of a list that searches its party's columns
    // neither counts the list nor tests every document (10,600, about 35 or 520 of which
    // match): the documents of the parties found through their search tables drive the page
    // where they are few, and a walk of the list's order finds it where they are many. SQLite's
    // instructions run for the call are counted: a pass over every document runs 12 to 30 each,
    // the page about 1 to 2.5. (Payments, ordered by the supplier's name, which no index serves,
    // sort every payment for any page and are searched by plain LIKE.)
    void newSearchOfPartiesReadsNoWholeList()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, keys);
        QFETCH(int, documents);
        QFETCH(QStringList, walked);
        const auto list
            = std::find_if(DocumentLists::lists().cbegin(),
                           DocumentLists::lists().cend(),
                           [&](const DocumentLists::List &l) { return l.name == name; });
        QVERIFY(list != DocumentLists::lists().cend());
        constexpr DocumentLists::Sizes sizes{
            .customers = 300, .suppliers = 300, .materials = 700, .formulas = 100, .premixes = 100};
        LoggedInFixture f(TestDatabases::fresh("sqlite"));
        DocumentLists::fillParties(f.db(), sizes);
        DocumentLists::fillList(f.db(), *list, documents, sizes);
        for (const QString &key : std::as_const(keys)) {
            ClientRequest::Values values{{"RecNo", 0}, {"sKey", key}};
            for (const QString &filter : list->filters)
                values.append({filter, "%"});
            // The call runs on the connection the session holds now.
            sqlite3 *handle
                = *static_cast<sqlite3 *const *>(f.db().handle().driver()->handle().constData());
            constexpr int Step = 100;
            qint64 steps = 0;
            sqlite3_progress_handler(
                handle,
                Step,
                [](void *counted) {
                    ++*static_cast<qint64 *>(counted);
                    return 0;
                },
                &steps);
            QStringList statements;
            sqlite3_trace_v2(
                handle,
                SQLITE_TRACE_STMT,
                [](unsigned, void *run, void *statement, void *) {
                    static_cast<QStringList *>(run)->append(
                        QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))));
                    return 0;
                },
                &statements);
            int found = 0;
            const Common::DataPacket page
                = f.list(list->function, Common::Protocol::Op::List, values, &found);
            sqlite3_progress_handler(handle, 0, nullptr, nullptr);
            sqlite3_trace_v2(handle, 0, nullptr, nullptr);
            QVERIFY2(page.rows().size() > 0, qPrintable(key));
            QVERIFY2(steps * Step < 10 * documents,
                     qPrintable(u"%1: %2 instructions"_s.arg(key).arg(steps * Step)));
            if (walked.contains(key)) {
                for (const QString &statement : std::as_const(statements))
                    QVERIFY2(!statement.contains(u"in (select header."_s), qPrintable(statement));
            }
        }
    }
};

QTEST_GUILESS_MAIN(DocumentListsTest)
#include "tst_documentlists.moc"
