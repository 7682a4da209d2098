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
    // colour of the lines, the parties' texts of many documents and of few, a number's prefix held
    // by one document (in lower case) and by none, and nothing. A list
    // filtered by its party's name is paged by a part of the name that every party holds, a city
    // of most parties and one of few, a run with a wildcard of one character, a prefix, and
    // nothing, each unsearched and with searches of most documents and of few.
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
        if (!documents.prefix.isEmpty()) {
            keys << documents.prefix + "10%" << documents.prefix.toLower() + "1005123%"
                 << documents.prefix + "1020%";
        }
        // Each search, and the party's names each with a few searches.
        QList<std::pair<QString, QString>> searches;
        for (const QString &key : std::as_const(keys))
            searches.append({key, "%"});
        if (!documents.party.isEmpty()) {
            for (const QString &name : {u"%市华%"_s,
                                        u"%东莞市%"_s,
                                        u"%佛山市%"_s,
                                        u"%华12_%"_s,
                                        u"东莞市华7%"_s,
                                        u"%无此户%"_s}) {
                for (const QString &key : {u"%"_s, u"%按时%"_s, u"%107%"_s})
                    searches.append({key, name});
            }
        }
        for (const auto &[key, name] : std::as_const(searches)) {
            const bool named = name != "%";
            SqlQuery plain(f.db(),
                           named ? DocumentLists::plainNamedOn(f.db(), documents)
                                 : DocumentLists::plainOn(f.db(), documents));
            plain.bind(":k", key);
            if (named)
                plain.bind(":party", name);
            plain.exec();
            QStringList all;
            while (plain.next())
                all << plain.value(0).toString();
            const int count = int(all.size());
            if (key == "%" && !named)
                QVERIFY2(count > 10000 + 2 * 24, qPrintable(documents.name));
            for (const int recNo : {0, 48, 5040, 9984, 10008, 10200, 100000}) {
                ClientRequest::Values values{{"RecNo", recNo}, {"sKey", key}};
                for (const QString &filter : documents.filters)
                    values.append({filter, filter == documents.party ? name : u"%"_s});
                int found = 0;
                const Common::DataPacket page
                    = f.list(documents.function, Common::Protocol::Op::List, values, &found);
                const QStringList expected = all.mid(qMin(count / 24 * 24, recNo), 24);
                const QString where
                    = u"%1, %2, party %3 at %4"_s.arg(documents.name, key, name).arg(recNo);
                QVERIFY2(LoggedInFixture::column(page, documents.number) == expected,
                         qPrintable(where));
                // A page that is not full (the last, or one past the end) and a deep page are
                // counted; a full one tells only that the list goes on.
                QVERIFY2(found == TestDatabases::pageCount(recNo, expected.size(), count),
                         qPrintable(where));
            }
        }
    }

    void newSearchOfFewReadsNoWholeList_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("keys");
        // A twentieth of the parties, by the city in their names or the area code of their
        // phones, and one party, by its name or phone.
        const QStringList names{u"%佛山%"_s, u"%华123%"_s};
        const QStringList phones{"%0757-%", "%80000123%"};
        QTest::newRow("purchase receipts") << u"purchase receipts"_s << names;
        for (const char *name : {"customer receipts", "customer quotes", "supplier quotes"}) {
            QTest::newRow(name) << QString::fromUtf8(name) << phones;
        }
        // A number's prefix held by one document, and by none (a list that does not search its
        // numbers finds none), in the lists whose search finds its documents so.
        for (const DocumentLists::List &list : DocumentLists::lists()) {
            if (QStringList{"deliveries",
                            "purchase receipts",
                            "customer receipts",
                            "customer returns",
                            "supplier returns",
                            "transfers",
                            "write-offs",
                            "customer quotes",
                            "supplier quotes"}
                    .contains(list.name)) {
                QTest::newRow(qPrintable(list.name + " number"))
                    << list.name << QStringList{list.prefix + "1005123%", list.prefix + "1020%"};
            }
        }
    }
    // On SQLite the first page of a new search of a list's party's columns or of a number's
    // prefix neither counts the list nor tests every document (10,600, about 35 or 520 of which
    // match, or one or none): the documents found through the search tables drive the page
    // where they are few, and a walk of the list's order finds it where they are many. SQLite's
    // instructions run for the call are counted: a pass over every document runs 12 to 30 each,
    // the page about 1 to 2.5. (Payments, ordered by the supplier's name, which no index serves,
    // sort every payment for any page and are searched by plain LIKE; production write-offs
    // search their numbers apart.)
    void newSearchOfFewReadsNoWholeList()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, keys);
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
        for (const QString &key : std::as_const(keys)) {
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
            int found = 0;
            const Common::DataPacket page
                = f.list(list->function, Common::Protocol::Op::List, values, &found);
            sqlite3_progress_handler(handle, 0, nullptr, nullptr);
            QVERIFY2(page.rows().size() == qMin(rows, 24), qPrintable(key));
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
