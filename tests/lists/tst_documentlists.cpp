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
    // colour of the lines, a number's prefix held by one document (in lower case) and by none,
    // and nothing.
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
        // %107% is held by numbers and by item codes both: a document may match twice.
        QStringList keys{
            "%", u"%按时%"_s, u"%加急%"_s, "%PR-107%", "%107%", u"%翠绿%"_s, u"%无此单%"_s};
        if (!documents.prefix.isEmpty()) {
            keys << documents.prefix + "10%" << documents.prefix.toLower() + "1005123%"
                 << documents.prefix + "1020%";
        }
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

    void newSearchOfANumberReadsNoWholeList_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name :
             {"deliveries", "customer returns", "supplier returns", "transfers", "write-offs"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }
    // On SQLite the first page of a new search of a number's prefix held by one document, or by
    // none, neither counts the list nor tests every document (10,600): the documents found
    // through the search tables drive the page (lists that do not search their numbers find
    // none). SQLite's instructions run for the call are
    // counted: a pass over every document runs more than ten each.
    void newSearchOfANumberReadsNoWholeList()
    {
        QFETCH(QString, name);
        const auto list
            = std::find_if(DocumentLists::lists().cbegin(),
                           DocumentLists::lists().cend(),
                           [&](const DocumentLists::List &l) { return l.name == name; });
        QVERIFY(list != DocumentLists::lists().cend());
        constexpr int Documents = 10600;
        constexpr DocumentLists::Sizes sizes{
            .customers = 300, .suppliers = 300, .materials = 700, .formulas = 100, .premixes = 100};
        LoggedInFixture f(TestDatabases::fresh("sqlite"));
        DocumentLists::fillParties(f.db(), sizes);
        DocumentLists::fillList(f.db(), *list, Documents, sizes);
        for (const QString &key : {list->prefix + "1005123%", list->prefix + "1020%"}) {
            SqlQuery plain(f.db(), list->plain);
            plain.bind(":k", key).exec();
            int rows = 0;
            while (plain.next())
                ++rows;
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
            int found = -1;
            const Common::DataPacket page
                = f.list(list->function, Common::Protocol::Op::List, values, &found);
            sqlite3_progress_handler(handle, 0, nullptr, nullptr);
            QVERIFY2(page.rows().size() == rows && found == rows, qPrintable(key));
            QVERIFY2(steps * Step < 10 * Documents,
                     qPrintable(u"%1: %2 instructions"_s.arg(key).arg(steps * Step)));
        }
    }

    void searchOfMostDocumentsWalksTheList_data()
    {
        TestDatabases::addColumn();
        QTest::addColumn<QString>("name");
        for (const QString &kind : TestDatabases::kinds()) {
            for (const char *name : {"deliveries", "customer returns"})
                TestDatabases::newRow(kind, name) << QString::fromUtf8(name);
        }
    }
    // A search that most documents hold by their own columns (a remark word, the prefix every
    // number shares) is paged and counted by walking the list's order and testing each document:
    // no statement of its first or last page reads the documents found through the search tables
    // (on SQLite every one of them was looked up for a count, ten times the walk's time; on
    // PostgreSQL the probe of few documents read them all).
    void searchOfMostDocumentsWalksTheList()
    {
        QFETCH(QString, connection);
        QFETCH(QString, name);
        const auto list
            = std::find_if(DocumentLists::lists().cbegin(),
                           DocumentLists::lists().cend(),
                           [&](const DocumentLists::List &l) { return l.name == name; });
        QVERIFY(list != DocumentLists::lists().cend());
        constexpr int Documents = 10600;
        constexpr DocumentLists::Sizes sizes{
            .customers = 300, .suppliers = 300, .materials = 700, .formulas = 100, .premixes = 100};
        LoggedInFixture f(connection);
        DocumentLists::fillParties(f.db(), sizes);
        DocumentLists::fillList(f.db(), *list, Documents, sizes);
        if (f.db().isPostgres())
            f.db().exec(u"analyze"_s);
        for (const QString &key : {u"%按时%"_s, list->prefix + "1%"}) {
            for (const int recNo : {0, 100000}) {
                ClientRequest::Values values{{"RecNo", recNo}, {"sKey", key}};
                for (const QString &filter : list->filters)
                    values.append({filter, "%"});
                ranStatements().clear();
                SqlQuery::setObserver(recordStatement);
                int found = 0;
                const Common::DataPacket page
                    = f.list(list->function, Common::Protocol::Op::List, values, &found);
                SqlQuery::setObserver(nullptr);
                const QString where = u"%1 at %2"_s.arg(key).arg(recNo);
                QVERIFY2(page.rows().size() > 0, qPrintable(where));
                for (const QString &sql : std::as_const(ranStatements()))
                    QVERIFY2(!sql.contains(" as header where "), qPrintable(where + ": " + sql));
            }
        }
    }

private:
    // The statements run while recordStatement() is the observer.
    static QStringList &ranStatements()
    {
        static QStringList statements;
        return statements;
    }
    static void recordStatement(Database &, const QString &sql, const QVariantMap &)
    {
        ranStatements() << sql;
    }
};

QTEST_GUILESS_MAIN(DocumentListsTest)
#include "tst_documentlists.moc"
