#include "documentlists.h"
#include "loggedinfixture.h"
#include "testdatabase.h"

#include <QTest>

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
};

QTEST_GUILESS_MAIN(DocumentListsTest)
#include "tst_documentlists.moc"
