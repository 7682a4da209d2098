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
    // colour of the lines, and nothing. A list filtered by its party's name is paged by a part of
    // the name that every party holds, a city of most parties and one of few, a run with a
    // wildcard of one character, a prefix, and nothing, each unsearched and with searches of most
    // documents and of few.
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
        if (!documents.prefix.isEmpty())
            keys << documents.prefix + "10%";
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
};

QTEST_GUILESS_MAIN(DocumentListsTest)
#include "tst_documentlists.moc"
