#include "changelistener.h"
#include "documentlisttests.h"

using namespace Server;
using namespace DocumentListTests;

using namespace Qt::Literals::StringLiterals;

class DocumentListsTest : public QObject
{
    Q_OBJECT

private slots:
    // Every page of every document list, searched or not, at its start, in its middle, at the last
    // row read from its start (DeepRows), past it (read from the list's end), at its last page and
    // past its end, and across the end of the payments without a known supplier (first on SQLite,
    // last on PostgreSQL), is what plain LIKE over the same rows in the same order gives (ILIKE on
    // PostgreSQL), with its count (on PostgreSQL that of a page that is not full). 10,600 documents
    // (DocumentLists tells their days, parties and lines), so that the list and its searches of
    // many rows reach past DeepRows; searches of a number prefix every row holds, a remark word of
    // most rows and of few, an item code, a run of numbers and item codes alike, a colour of a
    // tenth of the lines' items and one of most, the parties' texts of many documents and of few, a number's prefix held by one
    // document (in lower case) and by none, and nothing. A list filtered by its
    // party's name is paged by a part of the name that every party holds, a city of most parties
    // and one of few, a run with a wildcard of one character, a prefix, and nothing, each
    // unsearched and with searches of most documents and of few.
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
        LoggedInFixture f(connection);
        DocumentLists::fillParties(f.db(), Parties);
        DocumentLists::fillList(f.db(), documents, Documents, Parties);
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
                         u"%白%"_s,
                         u"%无此单%"_s,
                         u"%佛山%"_s,
                         "%0757-%",
                         u"%华123%"_s,
                         "%80000123%"};
        if (!documents.prefix.isEmpty()) {
            keys << documents.prefix + "10%" << documents.prefix.toLower() + "1005123%"
                 << documents.prefix + "1020%";
        }
        for (const auto &search : documents.searches)
            keys << search.second;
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
            for (const int recNo : {0, 48, 240, 5040, 9984, 10008, 10200, 10320, 100000}) {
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

    void pagesReadNoWholeList_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("recNo");
        // SQLite's instructions per document of the list that the page may run.
        QTest::addColumn<double>("perDocument");
        // The value of the list's party filter.
        QTest::addColumn<QString>("party");
        // New searches of the lists that search their party's columns, first pages: a twentieth
        // of the parties, by the city in their names or the area code of their phones, and one
        // party, by its name or phone.
        const auto searches = [](const QString &name, const QStringList &keys) {
            for (const QString &key : keys)
                QTest::addRow("%s, %s", qPrintable(name), qPrintable(key))
                    << name << key << 0 << 10.0 << u"%"_s;
        };
        searches(u"purchase receipts"_s, {u"%佛山%"_s, u"%华123%"_s});
        for (const QString &name :
             {u"customer receipts"_s, u"customer quotes"_s, u"supplier quotes"_s})
            searches(name, {"%0757-%", "%80000123%"});
        // Payments, a rare party: the walk of their order goes through their suppliers' index.
        // Those of a twentieth of the suppliers, by their phones' area code, come after nine
        // tenths of the payments in their suppliers' order: the walk tested each payment before.
        searches(u"supplier payments"_s, {"%80000123%", "%0757-%"});
        // Payments in their suppliers' order: pages of those without a known supplier (a 41st,
        // first on SQLite).
        QTest::newRow("supplier payments, first page")
            << u"supplier payments"_s << "%" << 0 << 10.0 << u"%"_s;
        QTest::newRow("supplier payments, page 3")
            << u"supplier payments"_s << "%" << 48 << 10.0 << u"%"_s;
        // Payments of the suppliers of one city by their name (a twentieth, in the middle of the
        // suppliers' order): the count of the payments without a known supplier read every
        // payment's supplier, and the walk of the named payments every payment of the suppliers
        // before them.
        QTest::newRow("supplier payments, a city's suppliers")
            << u"supplier payments"_s << "%" << 0 << 10.0 << u"%佛山市%"_s;
        // The last page of a search of the prefix every number holds counts the list unsearched
        // and takes away the few documents outside the prefix's range of the numbers' index
        // that fail the search: the count tested every document's number, remark and lines.
        for (const QString &name : {u"deliveries"_s, u"customer returns"_s})
            QTest::addRow("%s, a prefix of every number, last page", qPrintable(name))
                << name << listNamed(name)->prefix + "10%" << 100000 << 10.0 << u"%"_s;
        // The last page of the deliveries of a city's customers by their name: the documents of
        // the customers found are counted from the index of the deliveries' customers alone (the
        // count looked each one's customer up again).
        QTest::newRow("deliveries, a city's customers, last page")
            << u"deliveries"_s << "%" << 100000 << 0.5 << u"%佛山市%"_s;
        // A list that joins its party (left) counts its documents alone for its last page.
        QTest::newRow("customer receipts, last page")
            << u"customer receipts"_s << "%" << 100000 << 3.0 << u"%"_s;
        // Premix making in their item's code order walks the items' index of codes: SQLite read
        // the premixes first and sorted every making whole for a page.
        QTest::newRow("premix making, first page")
            << u"premix making"_s << "%" << 0 << 3.0 << u"%"_s;
        QTest::newRow("premix making, page 3") << u"premix making"_s << "%" << 48 << 3.0 << u"%"_s;
        // Page 400 of stocktakes and of premix making, in their item's code order: the walk of
        // the keys alone (indexes), where the walk of the whole rows before the page read each
        // from the table (21 and 29 instructions a document against 12.5 and 15; at 200,000
        // documents, through the session's small page cache, several times the time).
        QTest::newRow("stocktakes, page 400") << u"stocktakes"_s << "%" << 9600 << 16.0 << u"%"_s;
        QTest::newRow("premix making, page 400")
            << u"premix making"_s << "%" << 9600 << 20.0 << u"%"_s;
    }
    // On SQLite a page of a list neither sorts nor tests every document (10,600) where the page
    // needs few, nor reads every document whole to count them for the last page. The first page
    // of a new search of a list that searches its party's columns (about 35 or 520 documents
    // match) is driven by the documents of the parties found through their search tables where
    // they are few, and found by a walk of the list's order where they are many; an unsearched
    // page walks the list's order through indexes. SQLite's instructions run for the call are
    // counted: a pass over every document runs 12 to 30 each, a page about 1 to 2.5.
    void pagesReadNoWholeList()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(int, recNo);
        QFETCH(double, perDocument);
        QFETCH(QString, party);
        const DocumentLists::List *list = listNamed(name);
        QVERIFY(list);
        LoggedInFixture f(TestDatabases::fresh("sqlite"));
        DocumentLists::fillParties(f.db(), Parties);
        DocumentLists::fillList(f.db(), *list, Documents, Parties);
        int rows = 0;
        // A party filter is given to a list the user has open.
        if (party != u"%"_s)
            instructionsOf(f, *list, u"%"_s, 0);
        const qint64 run = instructionsOf(f, *list, key, recNo, &rows, nullptr, party);
        QVERIFY(rows > 0);
        QVERIFY2(run < perDocument * Documents, qPrintable(u"%1 instructions"_s.arg(run)));
    }

    void deepPageWalksKeysAlone_data()
    {
        QTest::addColumn<QString>("name");
        // The customers and the suppliers on file, and SQLite's instructions per document of the
        // list that the page may run.
        QTest::addColumn<int>("parties");
        QTest::addColumn<int>("perDocument");
        for (const char *name : JoinedToAParty)
            QTest::newRow(name) << QString::fromUtf8(name) << 20000 << 6;
        // Transfers and write-offs list only documents with a line of a known item: each
        // document passed was looked up in the lines' index and its line's item in the items'
        // (15.7 instructions a document), now in the lines' index alone (11.1).
        QTest::newRow("transfers") << u"transfers"_s << 300 << 13;
        QTest::newRow("write-offs") << u"write-offs"_s << 300 << 13;
        // Payments in their suppliers' order: the payments without a named supplier, which come
        // first on SQLite, were counted anew after every change of a payment (23 instructions a
        // document); their count reads only the payments' keys and the suppliers' names, and is
        // kept while neither changes.
        QTest::newRow("supplier payments") << u"supplier payments"_s << 300 << 16;
    }
    // On SQLite page 400 of a document list walks the documents' keys alone. A list joined (inner)
    // to a party that some documents name but which is not on file (one in 41) tests each
    // document's party column against the few values missing from the party, where each document
    // passed was joined to its party, looked up at random among 20,000: a page of SQLite's small
    // cache read from the file for almost every document (at 200,000 documents 25 to 75 ms against
    // first pages of 1.5 to 2.5). The page is measured as a fresh session meets it after another
    // user changed a remark; the missing values are kept while no key changes.
    void deepPageWalksKeysAlone()
    {
        QFETCH(QString, name);
        QFETCH(int, parties);
        QFETCH(int, perDocument);
        const DocumentLists::List *list = listNamed(name);
        QVERIFY(list);
        const DocumentLists::Sizes sizes{.customers = parties,
                                         .suppliers = parties,
                                         .materials = 700,
                                         .formulas = 100,
                                         .premixes = 100};
        LoggedInFixture f(TestDatabases::fresh("sqlite"));
        DocumentLists::fillParties(f.db(), sizes);
        DocumentLists::fillList(f.db(), *list, Documents, sizes);
        constexpr int Page400 = 9600;
        instructionsOf(f, *list, "%", Page400);
        f.exec(u"update %1 set 备注=备注 where %2=(select min(%2) from %1)"_s.arg(list->table,
                                                                                  list->number));
        f.session->releaseConnection();
        int rows = 0;
        qint64 misses = 0;
        const qint64 run = instructionsOf(f, *list, "%", Page400, &rows, &misses);
        QCOMPARE(rows, 24);
        QVERIFY2(run < perDocument * Documents, qPrintable(u"%1 instructions"_s.arg(run)));
        QVERIFY2(misses < Documents / 10, qPrintable(u"%1 pages read"_s.arg(misses)));
    }

    void deepPageLeavesOutDocumentsOfNoParty_data()
    {
        TestDatabases::addColumn();
        QTest::addColumn<bool>("missing");
        for (const QString &kind : TestDatabases::kinds()) {
            TestDatabases::newRow(kind, "no customer or one not on file") << true;
            TestDatabases::newRow(kind, "no customer") << false;
        }
    }
    // A deep page of deliveries (past the tenth page, read as its keys first) leaves out the
    // deliveries without a customer as well as those whose customer is not on file, as the join
    // does: a null is among the values missing from the customers, which a test of NOT IN drops
    // and a test of those values alone would keep.
    void deepPageLeavesOutDocumentsOfNoParty()
    {
        QFETCH(QString, connection);
        QFETCH(bool, missing);
        const DocumentLists::List *list = listNamed(u"deliveries"_s);
        QVERIFY(list);
        constexpr DocumentLists::Sizes sizes{
            .customers = 300, .suppliers = 0, .materials = 100, .formulas = 0, .premixes = 0};
        LoggedInFixture f(connection);
        DocumentLists::fillParties(f.db(), sizes);
        DocumentLists::fillList(f.db(), *list, 400, sizes);
        f.exec(u"update 送货主表 set 客户=null where 送货单号 like '%3'"_s);
        if (!missing)
            f.exec(u"update 送货主表 set 客户=10000 where 客户=999999"_s);
        // PostgreSQL tests the missing values once the process listens to the tables' changes.
        f.db().notifiedMark({});
        if (f.db().isPostgres())
            QVERIFY(ChangeListener::waitUntilListening(f.db().info(), 10000));
        const QStringList all = DocumentLists::plainNumbers(f.db(), *list, "%");
        constexpr int Deep = 264;
        QVERIFY(all.size() > Deep + 24);
        const Common::DataPacket page
            = f.list(list->function,
                     Common::Protocol::Op::List,
                     {{"RecNo", Deep}, {"sKey", "%"}, {"收款", "%"}, {"客户", "%"}});
        QCOMPARE(LoggedInFixture::column(page, list->number), all.mid(Deep, 24));
    }

    void deepPageLeavesOutDocumentsWithoutKnownLines_data()
    {
        TestDatabases::addColumn();
        QTest::addColumn<QString>("change");
        for (const QString &kind : TestDatabases::kinds()) {
            TestDatabases::newRow(kind, "documents without a line") << QString();
            TestDatabases::newRow(kind, "a line of an item not on file")
                << u"update 物料转移明细 set 物料编号=999999 where 转移单号='%1'"_s;
            TestDatabases::newRow(kind, "a line moved to a document without one")
                << u"update 物料转移明细 set 转移单号='%2' where 转移单号='%1'"_s;
        }
    }
    // A deep page of transfers (past the tenth page, read as its keys first), which lists only
    // documents with a line of a known item, leaves out the documents without a line and those
    // whose lines' items are not on file, as the list's test does, also after a change of a line
    // (an early document's line given an item not on file, or moved to a document without one)
    // once a deep page was read: what the walk keeps of the lines follows every change of theirs,
    // their documents' numbers among them.
    void deepPageLeavesOutDocumentsWithoutKnownLines()
    {
        QFETCH(QString, connection);
        QFETCH(QString, change);
        const DocumentLists::List *list = listNamed(u"transfers"_s);
        QVERIFY(list);
        constexpr DocumentLists::Sizes sizes{
            .customers = 0, .suppliers = 0, .materials = 100, .formulas = 0, .premixes = 0};
        LoggedInFixture f(connection);
        DocumentLists::fillParties(f.db(), sizes);
        DocumentLists::fillList(f.db(), *list, 400, sizes);
        // PostgreSQL keeps what it tests once the process listens to the tables' changes.
        f.db().notifiedMark({});
        if (f.db().isPostgres())
            QVERIFY(ChangeListener::waitUntilListening(f.db().info(), 10000));
        const auto plain = [&] {
            return DocumentLists::plainNumbers(f.db(), *list, "%");
        };
        constexpr int Deep = 264;
        const auto deepPage = [&] {
            return LoggedInFixture::column(f.list(list->function,
                                                  Common::Protocol::Op::List,
                                                  {{"RecNo", Deep}, {"sKey", "%"}, {"仓库", "%"}}),
                                           list->number);
        };
        const QStringList all = plain();
        QVERIFY(all.size() > Deep + 24 && all.size() < 400);
        QCOMPARE(deepPage(), all.mid(Deep, 24));
        if (change.isEmpty())
            return;
        // The document without a line that the list's order places last, after the page.
        const QString unlined
            = f.scalar(u"select 转移单号 from 物料转移主表 as a where not exists (select 1 from "
                       "物料转移明细 as l where l.转移单号=a.转移单号) order by 转移日期 NULLS "
                       "FIRST,转移单号 desc limit 1"_s)
                  .toString();
        f.exec(change.arg(all.at(10), unlined));
        QCOMPARE(deepPage(), plain().mid(Deep, 24));
    }

    void newSearchReadsFewDocuments_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        // Nothing, the remark word of one document in 997 and one item's code; for production
        // orders, searched through their formula and their customer, one formula's code and one
        // customer's name as well; premix making is searched through its premix.
        for (const char *name :
             {"stocktakes", "production write-offs", "production orders", "premix making"}) {
            for (const char *key : {"%无此单%", "%加急%", "%PR-1007%"}) {
                QTest::addRow("%s %s", name, key)
                    << QString::fromUtf8(name) << QString::fromUtf8(key);
            }
        }
        for (const char *key : {"%SF-1007%", "%华123%"})
            QTest::addRow("production orders %s", key) << u"production orders"_s << key;
        // A number's prefix held by one document, and by none (a list that does not search its
        // numbers finds none).
        for (const char *name : {"deliveries",
                                 "purchase receipts",
                                 "customer receipts",
                                 "customer returns",
                                 "supplier returns",
                                 "transfers",
                                 "write-offs",
                                 "customer quotes",
                                 "supplier quotes"}) {
            const QString prefix = listNamed(QString::fromUtf8(name))->prefix;
            for (const QString &key : {prefix + "1005123%", prefix + "1020%"})
                QTest::addRow("%s %s", name, qPrintable(key)) << QString::fromUtf8(name) << key;
        }
    }
    // On SQLite the first page of a new search of a list whose search finds few of its 10,600
    // documents reads those through the search tables, without a count or a test of every
    // document: a pass over them all runs 12 to 30 instructions a document (stocktakes, searched
    // by their item's columns, and production write-offs and production orders, searched by plain
    // LIKE, each walked every document to find none; a number's prefix, which does not begin with
    // "%", was tested on every document in the list's order; premix making sorted every making
    // for the walk of its premixes' code order that chooses the page's statement).
    void newSearchReadsFewDocuments()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        const std::optional<NewSearch> search = newSearchOf(name, key);
        QVERIFY(search);
        QVERIFY2(search->instructions < 5 * Documents,
                 qPrintable(u"%1 instructions"_s.arg(search->instructions)));
    }

    void newSearchReadsItsMatchesOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        // Whether the search finds a document.
        QTest::addColumn<bool>("finds");
        // The remark word of one document in 997 and the items of one code; one party, by its
        // name and by its phone.
        for (const char *name : {"deliveries", "purchase receipts", "transfers"}) {
            for (const char *key : {"%加急%", "%PR-1007%"}) {
                QTest::addRow("%s %s", name, key)
                    << QString::fromUtf8(name) << QString::fromUtf8(key) << true;
            }
        }
        QTest::newRow("purchase receipts, a party's name")
            << u"purchase receipts"_s << u"%华123%"_s << true;
        QTest::newRow("customer receipts, a party's phone")
            << u"customer receipts"_s << "%80000123%" << true;
        // A number, nothing, one formula's code (through the formula of each order) and a
        // party's phone of lists that tested the first five pages' worth of documents in their
        // order before reading their few matches.
        QTest::newRow("customer quotes, a number") << u"customer quotes"_s << "BJ1005123%" << true;
        QTest::newRow("customer quotes, nothing") << u"customer quotes"_s << u"%无此单%"_s << false;
        QTest::newRow("customer quotes, a party's phone")
            << u"customer quotes"_s << "%80000123%" << true;
        QTest::newRow("production orders, a formula's code")
            << u"production orders"_s << "%SF-1007%" << true;
        QTest::newRow("supplier returns, nothing")
            << u"supplier returns"_s << u"%无此单%"_s << false;
    }
    // On SQLite the first page of a new search that finds few documents reads them through the
    // search tables once: the statement that tells they are few hands them to the page, which
    // read them all again. The rows that the search's text tables find tell that they are few:
    // no statement walks the list's order testing each document (five pages' worth of documents
    // were tested, each with its parties and lines, before the few matches were read), and the
    // text tables' rows read for that are read once, the set's statement reading them as bound.
    void newSearchReadsItsMatchesOnce()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(bool, finds);
        const std::optional<NewSearch> search = newSearchOf(name, key);
        QVERIFY(search);
        QCOMPARE(search->rows > 0, finds);
        // The text tables read, once for each read.
        static const QRegularExpression textRead(uR"(FROM (\w+) WHERE \1 MATCH )"_s,
                                                 QRegularExpression::UseUnicodePropertiesOption);
        QStringList read;
        for (const QString &sql : search->statements) {
            for (auto it = textRead.globalMatch(sql); it.hasNext();)
                read << it.next().captured(1);
            QVERIFY2(!sql.contains(") where hit limit "), qPrintable(sql));
        }
        QVERIFY(!read.isEmpty());
        QVERIFY2(read.removeDuplicates() == 0, qPrintable(read.join(u", "_s)));
    }

    void newSearchReadsEachMatchOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        // Whether the search finds its documents by their own columns alone (else by their
        // lines' items), and whether they are more than a page holds.
        QTest::addColumn<bool>("byHeaders");
        QTest::addColumn<bool>("many");
        // The remark word of one document in 997, a number's prefix of 100 documents, and the
        // codes of ten items, on about 150 lines.
        for (const char *name : {"deliveries",
                                 "purchase receipts",
                                 "customer returns",
                                 "supplier returns",
                                 "transfers",
                                 "write-offs",
                                 "customer quotes",
                                 "supplier quotes"}) {
            const QString list = QString::fromUtf8(name);
            QTest::addRow("%s, a remark word", name) << list << u"%加急%"_s << true << false;
            QTest::addRow("%s, items' codes", name) << list << u"%PR-100%"_s << false << true;
        }
        // Of the lists that search their numbers.
        for (const char *name :
             {"deliveries", "customer returns", "customer quotes", "supplier quotes"}) {
            const QString list = QString::fromUtf8(name);
            QTest::addRow("%s, a number", name)
                << list << listNamed(list)->prefix + "10051%" << true << true;
        }
    }
    // On SQLite the first page of a new search whose few documents the text tables find by the
    // headers' own columns alone (a remark word, a number) reads each of those headers once, by
    // its row, with its test: no statement reads the set of matches before the page (it read each
    // header for the set, and the page read it again through the index of its number). The page
    // of more documents than a page holds reads the order's columns of its matches first, and its
    // own rows whole with their parties (it read the party of every match at random and sorted
    // the whole rows).
    void newSearchReadsEachMatchOnce()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(bool, byHeaders);
        QFETCH(bool, many);
        const std::optional<NewSearch> search = newSearchOf(name, key);
        QVERIFY(search);
        QVERIFY(search->rows > 0);
        const QString page = search->statements.constLast();
        QVERIFY2(page.contains(u"json_each(:kmembers)"_s), qPrintable(page));
        if (byHeaders) {
            static const QRegularExpression byRows(
                uR"(\w+\.rowid in \(select value from json_each\(:kmembers\)\))"_s,
                QRegularExpression::UseUnicodePropertiesOption);
            QVERIFY2(page.contains(byRows), qPrintable(page));
            for (const QString &sql : search->statements)
                QVERIFY2(!sql.startsWith(u"select distinct "_s), qPrintable(sql));
        }
        QCOMPARE(page.contains(u" LIMIT :keyRows OFFSET :keyStart)"_s), many);
    }

    // On a longer list (60,000 receipts of money) the set of the documents of a twentieth of the
    // customers (an area code) costs more than a walk of the list's order to its first page: the
    // walk finds the page, which reads the documents it found, and no statement reads the set.
    void newSearchOfManyWalksToItsPage()
    {
        const DocumentLists::List *list = listNamed(u"customer receipts"_s);
        QVERIFY(list);
        LoggedInFixture f(TestDatabases::fresh("sqlite"));
        DocumentLists::fillParties(f.db(), Parties);
        DocumentLists::fillList(f.db(), *list, 60000, Parties);
        ranStatements().clear();
        SqlQuery::setObserver(recordStatement);
        int rows = 0;
        instructionsOf(f, *list, u"%0757-%"_s, 0, &rows);
        SqlQuery::setObserver(nullptr);
        QVERIFY(rows > 0);
        for (const QString &sql : std::as_const(ranStatements()))
            QVERIFY2(!sql.contains(u"in (select header."_s), qPrintable(sql));
    }

    void newSearchWalkReadsEachTableOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("party");
        // A city of a twentieth of the parties, searched in their names or in their phones' area
        // codes, and the same city in the filter of the party's name.
        QTest::newRow("production orders, a city")
            << u"production orders"_s << u"%佛山%"_s << u"%"_s;
        QTest::newRow("purchase receipts, a city")
            << u"purchase receipts"_s << u"%佛山%"_s << u"%"_s;
        QTest::newRow("customer quotes, an area code")
            << u"customer quotes"_s << u"%0757-%"_s << u"%"_s;
        QTest::newRow("supplier quotes, an area code")
            << u"supplier quotes"_s << u"%0757-%"_s << u"%"_s;
        QTest::newRow("customer receipts, an area code")
            << u"customer receipts"_s << u"%0757-%"_s << u"%"_s;
        QTest::newRow("supplier payments, an area code")
            << u"supplier payments"_s << u"%0757-%"_s << u"%"_s;
        QTest::newRow("deliveries, a party's name") << u"deliveries"_s << u"%"_s << u"%佛山市%"_s;
        QTest::newRow("customer returns, a party's name")
            << u"customer returns"_s << u"%"_s << u"%佛山市%"_s;
        QTest::newRow("supplier returns, a party's name")
            << u"supplier returns"_s << u"%"_s << u"%佛山市%"_s;
    }
    // On SQLite a new search whose parties find too many documents to read them walks the list's
    // order to its first page, and that walk reads each party once for each document it passes:
    // the joined row, which the party's test reads as well (a look-up of the same party by its key
    // for the test read a second page of the party's table at random for each document). No item
    // holds these keys, and the walk reads no item: it looked up each document's lines and their
    // items at random for a test that no line passes.
    void newSearchWalkReadsEachTableOnce()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(QString, party);
        const DocumentLists::List *list = listNamed(name);
        QVERIFY(list);
        LoggedInFixture f(TestDatabases::fresh("sqlite"));
        fill(f, *list);
        ranWithValues().clear();
        SqlQuery::setObserver(recordWithValues);
        int rows = 0;
        instructionsOf(f, *list, key, 0, &rows, nullptr, party);
        SqlQuery::setObserver(nullptr);
        QCOMPARE(rows, 24);
        static const QRegularExpression aliased(uR"((\w+) as (\w+))"_s,
                                                QRegularExpression::UseUnicodePropertiesOption);
        static const QRegularExpression step(uR"(^(?:SCAN|SEARCH) (\w+))"_s,
                                             QRegularExpression::UseUnicodePropertiesOption);
        int walks = 0;
        for (const auto &[sql, values] : std::as_const(ranWithValues())) {
            if (!sql.contains(u") where hit limit "_s))
                continue;
            ++walks;
            QHash<QString, QString> tables;
            for (auto it = aliased.globalMatch(sql); it.hasNext();) {
                const QRegularExpressionMatch alias = it.next();
                tables.insert(alias.captured(2), alias.captured(1));
            }
            SqlQuery plan(f.db(), u"explain query plan "_s + sql);
            plan.bind(values).exec();
            QHash<QString, int> reads;
            while (plan.next()) {
                const QString read = step.match(plan.value(3).toString()).captured(1);
                if (!read.isEmpty() && tables.contains(read))
                    ++reads[tables.value(read)];
                else if (!read.isEmpty())
                    ++reads[read];
            }
            for (auto it = reads.cbegin(); it != reads.cend(); ++it)
                QVERIFY2(it.value() == 1, qPrintable(it.key() + u" in "_s + sql));
            QVERIFY2(!reads.contains(u"物料仓库主表"_s), qPrintable(sql));
        }
        QVERIFY(walks > 0);
    }

    void newSearchOfPartysNameReadsItsPageAlone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("supplier returns") << u"supplier returns"_s;
        QTest::newRow("deliveries") << u"deliveries"_s;
    }
    // On SQLite a new search of a city in the party's name (a twentieth of the parties) walks the
    // list's order to its first page (60,000 documents), and the page reads the documents that the
    // walk found: it read every document of their parties by the parties' keys and sorted them,
    // some 2,400 documents for a page of 24.
    void newSearchOfPartysNameReadsItsPageAlone()
    {
        QFETCH(QString, name);
        const DocumentLists::List *list = listNamed(name);
        QVERIFY(list);
        LoggedInFixture f(TestDatabases::fresh("sqlite"));
        fill(f, *list, 60000);
        ranWithValues().clear();
        SqlQuery::setObserver(recordWithValues);
        int rows = 0;
        instructionsOf(f, *list, u"%"_s, 0, &rows, nullptr, u"%佛山市%"_s);
        SqlQuery::setObserver(nullptr);
        QCOMPARE(rows, 24);
        const auto [page, values] = ranWithValues().constLast();
        QVERIFY2(page.contains(u" in (:wn000,"_s), qPrintable(page));
        SqliteInstructions instructions(f.db().handle());
        SqlQuery read(f.db(), page);
        read.bind(values).exec();
        while (read.next()) {
        }
        const qint64 run = instructions.stop();
        QVERIFY2(run < 200 * 24, qPrintable(u"%1 instructions"_s.arg(run)));
    }

    // Payments in their suppliers' order, those of no known supplier first (one in 41): a new
    // search of the area code of a twentieth of the suppliers, after nine tenths of the payments
    // in that order, counts that group's first rows against the matches that can be among them,
    // those found by their own columns (a payment of no known supplier is found by no supplier's
    // columns): the count read the 3,000 payments of the suppliers found into the set that it
    // tested each of the group's rows against (the call ran 76,900 instructions where the
    // unsearched page runs 46,800, most of them to count that group as well).
    void unnamedGroupCountsItsOwnMatches()
    {
        const DocumentLists::List *list = listNamed(u"supplier payments"_s);
        QVERIFY(list);
        LoggedInFixture f(TestDatabases::fresh("sqlite"));
        fill(f, *list, 60000);
        const qint64 unsearched = instructionsOf(f, *list, u"%"_s, 0);
        int rows = 0;
        const qint64 searched = instructionsOf(f, *list, u"%0757-%"_s, 0, &rows);
        QCOMPARE(rows, 24);
        QVERIFY2(2 * searched < 3 * unsearched,
                 qPrintable(u"%1 against %2 instructions"_s.arg(searched).arg(unsearched)));
    }

    void lastPageKeepsItsCount_data()
    {
        TestDatabases::addColumn();
        QTest::addColumn<QString>("name");
        // SQLite's instructions that the last page may run.
        QTest::addColumn<int>("instructions");
        for (const QString &kind : TestDatabases::kinds()) {
            TestDatabases::newRow(kind, "production orders")
                << u"production orders"_s << Documents / 2;
            TestDatabases::newRow(kind, "production write-offs")
                << u"production write-offs"_s << Documents / 2;
            TestDatabases::newRow(kind, "transfers") << u"transfers"_s << Documents / 2;
            TestDatabases::newRow(kind, "write-offs") << u"write-offs"_s << Documents / 2;
            // Premix making joins its premix's composition and the composition's items (a walk
            // of the items' index of codes for the page, 6,200 instructions; its count 101,500).
            TestDatabases::newRow(kind, "premix making") << u"premix making"_s << Documents;
            // Deliveries, joined to their customer by its key (those without a known customer
            // last on PostgreSQL).
            TestDatabases::newRow(kind, "deliveries") << u"deliveries"_s << Documents / 2;
        }
    }
    // The unsearched count of production orders, joined to their formula and their customer, of
    // production write-offs, a list of their headers alone, and of transfers and stock
    // write-offs, which list only documents with a line of a known item, and of premix making,
    // joined to its premix's composition and the composition's items, is kept while no key of
    // theirs (nor any line, item or other table joined) changes, as that of a list of one party
    // is: the last page after another user changed a document's remark reads that page alone (on
    // SQLite it counted every document again, the orders with their formula and customer, the
    // transfers each with its line and item; on PostgreSQL every last page counted anew). On
    // PostgreSQL counts are kept once the process listens to the tables' notifications.
    void lastPageKeepsItsCount()
    {
        QFETCH(QString, connection);
        QFETCH(QString, name);
        QFETCH(int, instructions);
        const DocumentLists::List *list = listNamed(name);
        QVERIFY(list);
        LoggedInFixture f(connection);
        fill(f, *list);
        constexpr int PastTheEnd = 100000000;
        const bool postgres = f.db().isPostgres();
        const auto countsOfPage = [&] {
            ranStatements().clear();
            SqlQuery::setObserver(recordStatement);
            pageOf(f, *list, "%", PastTheEnd);
            SqlQuery::setObserver(nullptr);
            return ranStatements().filter(QRegularExpression(u"^select count\\("_s)).size();
        };
        QVERIFY(countsOfPage() > 0);
        if (postgres)
            QVERIFY(ChangeListener::waitUntilListening(f.db().info(), 10000));
        countsOfPage();
        f.exec(u"update %1 set 备注=备注 where %2=(select min(%2) from %1)"_s.arg(list->table,
                                                                                  list->number));
        if (postgres) {
            QCOMPARE(countsOfPage(), 0);
            // Still so once the update's notification has come.
            QTest::qWait(200);
            QCOMPARE(countsOfPage(), 0);
            return;
        }
        const qint64 run = instructionsOf(f, *list, "%", PastTheEnd);
        QVERIFY2(run < instructions, qPrintable(u"%1 instructions"_s.arg(run)));
    }

    void lastPageOfSearchCountsMatchesAlone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        // A colour of a tenth of the items (1,060 documents).
        QTest::newRow("deliveries, colour") << u"deliveries"_s << u"%翠绿%"_s;
        QTest::newRow("customer returns, colour") << u"customer returns"_s << u"%翠绿%"_s;
    }
    // On SQLite the last page of a search of a list joined to its party, whose documents found
    // drive the count, counts them from the index of their numbers alone where every document
    // names a customer on file: the count read each one's row and looked its customer up at
    // random (29,700 instructions for the call against 23,400). The page stays the last page of
    // plain LIKE.
    void lastPageOfSearchCountsMatchesAlone()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        const DocumentLists::List *list = listNamed(name);
        QVERIFY(list);
        LoggedInFixture f(TestDatabases::fresh("sqlite"));
        fill(f, *list);
        // Every document's customer on file.
        f.exec(u"update %1 set 客户=10000 where 客户=999999"_s.arg(list->table));
        constexpr int PastTheEnd = 100000000;
        pageOf(f, *list, key, PastTheEnd);
        // Another user's change of a remark: the search is counted anew.
        f.exec(u"update %1 set 备注=备注 where %2=(select min(%2) from %1)"_s.arg(list->table,
                                                                                  list->number));
        const qint64 run = instructionsOf(f, *list, key, PastTheEnd);
        QVERIFY2(run < 2.5 * Documents, qPrintable(u"%1 instructions"_s.arg(run)));
        const QStringList all = DocumentLists::plainNumbers(f.db(), *list, key);
        QVERIFY(all.size() > 24);
        const int start = int(all.size()) / 24 * 24;
        QCOMPARE(LoggedInFixture::column(pageOf(f, *list, key, PastTheEnd), list->number),
                 all.mid(start));
    }

    void lastPageOfSearchWalksFromTheEnd_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name :
             {"deliveries", "customer returns", "purchase receipts", "transfers"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }
    // On SQLite the last page of a search of the lines' colour (a tenth of the documents) is read
    // from the list's end as its first page is read from the start: a walk that tests each
    // document's lines finds it within a few pages, where the page read every number of the set
    // of matches first (20,000 at 200,000 deliveries, most of the call). Its count counts a
    // document with two lines of the colour once: the page and the count stay those of plain LIKE.
    void lastPageOfSearchWalksFromTheEnd()
    {
        QFETCH(QString, name);
        const DocumentLists::List *list = listNamed(name);
        QVERIFY(list);
        LoggedInFixture f(TestDatabases::fresh("sqlite"));
        fill(f, *list);
        static const QRegularExpression linesTable(u"^insert into (\\w+)\\("_s,
                                                   QRegularExpression::UseUnicodePropertiesOption);
        const QString lines = linesTable.match(list->fill.value(1)).captured(1);
        QVERIFY(!lines.isEmpty());
        f.exec(u"insert into %1 select * from %1 where rowid%3=0"_s.arg(lines));
        const QString key = u"%翠绿%"_s;
        const QStringList all = DocumentLists::plainNumbers(f.db(), *list, key);
        QVERIFY(all.size() > 24);
        constexpr int PastTheEnd = 100000000;
        ranStatements().clear();
        SqlQuery::setObserver(recordStatement);
        int count = 0;
        ClientRequest::Values values{{"RecNo", PastTheEnd}, {"sKey", key}};
        for (const QString &filter : list->filters)
            values.append({filter, u"%"_s});
        const Common::DataPacket page
            = f.list(list->function, Common::Protocol::Op::List, values, &count);
        SqlQuery::setObserver(nullptr);
        QCOMPARE(count, all.size());
        QCOMPARE(LoggedInFixture::column(page, list->number), all.mid(int(all.size()) / 24 * 24));
        for (const QString &sql : std::as_const(ranStatements())) {
            QVERIFY2(sql.startsWith(u"select count("_s)
                         || !sql.contains(u" as line where line.物料编号 in (select item."_s),
                     qPrintable(sql));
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
        const DocumentLists::List *list = listNamed(name);
        QVERIFY(list);
        LoggedInFixture f(connection);
        fill(f, *list);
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
};

QTEST_GUILESS_MAIN(DocumentListsTest)
#include "tst_documentlists.moc"
