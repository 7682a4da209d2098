#include "changelistener.h"
#include "documentlisttests.h"
#include "listshapes.h"

using namespace Server;
using namespace DocumentListTests;

using namespace Qt::Literals::StringLiterals;

// The plans PostgreSQL runs for the document lists' searches and deep pages, and the payments' pages
// in their suppliers' order on both databases.
class DocumentPlansTest : public QObject
{
    Q_OBJECT

private slots:
    void postgresSearchPlans_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        for (const char *name : {"deliveries", "transfers"}) {
            for (const char *key : {"%加急%", "%PR-107%", "%白%"}) {
                QTest::addRow("%s %s", name, key)
                    << QString::fromUtf8(name) << QString::fromUtf8(key);
            }
        }
    }
    // On PostgreSQL a new search that finds few documents (the remark word of one in 997, the
    // items of one code) reads them through the search tables and the items' index once: the
    // probe that tells they are few hands their numbers to the page, which read them all again.
    // A search of a colour that four items in five hold finds more than the probe takes, and its
    // first page walks the list's order testing the lines of each document it passes: the page's
    // plan hashes no lines (the planner read every line that matches before the walk, 20,000 at
    // 200,000 deliveries for a colour of a tenth of the items), while the count of its last page,
    // which passes every document, still reads them once.
    void postgresSearchPlans()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        if (!TestDatabases::postgresAvailable())
            QSKIP("PostgreSQL not available");
        const DocumentLists::List *list = listNamed(name);
        QVERIFY(list);
        LoggedInFixture f(TestDatabases::fresh("postgres"));
        fill(f, *list);
        const bool many = key == u"%白%"_s;
        for (const int recNo : {0, 100000}) {
            ClientRequest::Values values{{"RecNo", recNo}, {"sKey", key}};
            for (const QString &filter : list->filters)
                values.append({filter, "%"});
            ranWithValues().clear();
            SqlQuery::setObserver(recordWithValues);
            const Common::DataPacket page
                = f.list(list->function, Common::Protocol::Op::List, values);
            SqlQuery::setObserver(nullptr);
            const QString where = u"%1 at %2"_s.arg(key).arg(recNo);
            QVERIFY2(recNo > 0 || page.rows().size() > 0, qPrintable(where));
            qsizetype foundLines = 0;
            for (const auto &[sql, bound] : std::as_const(ranWithValues())) {
                foundLines += sql.count(u"as line where line.物料编号 in (select item."_s);
                if (!many || !sql.contains(u" as line inner join 物料仓库主表 as item "_s))
                    continue;
                const bool counted = sql.startsWith(u"select count("_s);
                QVERIFY2(recNo > 0 || !counted, qPrintable(where + ": " + sql));
                static const QRegularExpression readOnce(
                    u"hashed SubPlan|Hash Semi Join|Merge Semi Join"_s);
                QVERIFY2(planOf(f, sql, bound).contains(readOnce) == counted,
                         qPrintable(where + ": " + sql));
            }
            if (!many && recNo == 0)
                QVERIFY2(foundLines == 1, qPrintable(where));
        }
    }

    void postgresCountOfLinesSearchReadsTheMatches_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("everyPartyOnFile");
        // The lists that search their headers' own columns and their lines' items.
        for (const char *name : {"deliveries", "customer returns", "supplier returns"}) {
            QTest::addRow("%s", name) << QString::fromUtf8(name) << false;
            QTest::addRow("%s, every party on file", name) << QString::fromUtf8(name) << true;
        }
    }
    // On PostgreSQL the count of the last page of a search that most documents' lines hold (a
    // colour of four items in five) reads the numbers of the headers that the search tables find
    // and of the lines that the items' index finds, and never compares the pattern with every
    // header: the count tested each header's columns and hashed lines (68 ms for 20,000 of
    // 200,000 deliveries, nine times the search's first page). Where every document names a party
    // on file and every line a document, the numbers found, each once, are the count. The page
    // is the last that plain LIKE gives.
    void postgresCountOfLinesSearchReadsTheMatches()
    {
        QFETCH(QString, name);
        QFETCH(bool, everyPartyOnFile);
        if (!TestDatabases::postgresAvailable())
            QSKIP("PostgreSQL not available");
        const DocumentLists::List *list = listNamed(name);
        QVERIFY(list);
        LoggedInFixture f(TestDatabases::fresh("postgres"));
        fill(f, *list);
        if (everyPartyOnFile) {
            const QString party = list->filters.contains(u"客户"_s) ? u"客户"_s : u"供应商"_s;
            const QString parties = party == u"客户"_s ? u"客户资料"_s : u"供应商"_s;
            f.db().exec(u"update %1 set %2=(select min(编号) from %3) where %2 is null or %2 not "
                        "in (select 编号 from %3)"_s.arg(list->table, party, parties));
        }
        f.db().exec(u"vacuum analyze"_s);
        f.db().notifiedMark({});
        QVERIFY(ChangeListener::waitUntilListening(f.db().info(), 10000));
        const QString key = u"%白%"_s;
        const QStringList all = DocumentLists::plainNumbers(f.db(), *list, key);
        QVERIFY(all.size() > 2000);
        ranWithValues().clear();
        SqlQuery::setObserver(recordWithValues);
        const Common::DataPacket page = pageOf(f, *list, key, 100000000);
        SqlQuery::setObserver(nullptr);
        QCOMPARE(LoggedInFixture::column(page, list->number), all.mid((all.size() - 1) / 24 * 24));
        static const QRegularExpression scan(uR"(Scan on \x22?(\w+)\x22? )"_s,
                                             QRegularExpression::UseUnicodePropertiesOption);
        qsizetype counts = 0;
        for (const auto &[sql, bound] : std::as_const(ranWithValues())) {
            if (!sql.startsWith(u"select count(*) from "_s))
                continue;
            ++counts;
            if (everyPartyOnFile)
                QVERIFY2(sql.startsWith(u"select count(*) from (select header."_s),
                         qPrintable(sql));
            const QString plan = planOf(f, sql, bound, true);
            QString scanned;
            for (const QString &line : plan.split(u'\n')) {
                if (line.contains(u"->"_s))
                    scanned = scan.match(line).captured(1);
                QVERIFY2(scanned != list->table || !line.contains(u"Filter:"_s)
                             || !line.contains(u"~~"_s),
                         qPrintable(sql + u"\n"_s + plan));
            }
        }
        QCOMPARE(counts, 1);
    }

    void postgresSearchOfMostPartiesWalksTheList_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        // A name that every customer holds, and the area code of nine parties in ten, in the
        // parties' columns that the lists search.
        QTest::newRow("production orders") << u"production orders"_s << u"%塑料%"_s;
        for (const char *name : {"customer receipts", "supplier payments", "customer quotes"})
            QTest::newRow(name) << QString::fromUtf8(name) << u"%0769-%"_s;
    }
    // On PostgreSQL a search that most documents hold through their parties' columns walks the
    // list's order, testing each document, at its first and its last page: no statement reads the
    // documents found through the parties' search tables. The probe of a few documents found
    // read every party that matches and the documents of as many as it takes before it told that
    // they were many (at 100,000 customers 16 to 33 ms for a first page that the walk reads in
    // one).
    void postgresSearchOfMostPartiesWalksTheList()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        if (!TestDatabases::postgresAvailable())
            QSKIP("PostgreSQL not available");
        const DocumentLists::List *list = listNamed(name);
        QVERIFY(list);
        LoggedInFixture f(TestDatabases::fresh("postgres"));
        fill(f, *list);
        for (const int recNo : {0, 100000}) {
            ranStatements().clear();
            SqlQuery::setObserver(recordStatement);
            const Common::DataPacket page = pageOf(f, *list, key, recNo);
            SqlQuery::setObserver(nullptr);
            const QString where = u"%1 at %2"_s.arg(key).arg(recNo);
            QVERIFY2(page.rows().size() > 0, qPrintable(where));
            for (const QString &sql : std::as_const(ranStatements()))
                QVERIFY2(!sql.contains(u" as header where "_s), qPrintable(where + ": " + sql));
        }
    }

    void postgresDeepPagesWalkAnIndexAlone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("recNo");
        constexpr int Deep = 9600;
        for (const auto &[name, function] : {std::pair{"customers", 100005},
                                             std::pair{"suppliers", 100006},
                                             std::pair{"materials", 100007}})
            QTest::newRow(name) << QString::fromUtf8(name) << function << u"%"_s << Deep;
        for (const char *name : JoinedToAParty)
            QTest::newRow(name) << QString::fromUtf8(name) << 0 << u"%"_s << Deep;
        // Lists of documents that have a line of a known item.
        for (const char *name : {"transfers", "write-offs"})
            QTest::newRow(name) << QString::fromUtf8(name) << 0 << u"%"_s << Deep;
        // The last page of a search of the prefix every number holds: the list's count
        // unsearched, less the few documents outside the prefix's range of the numbers' index
        // that fail the search (the count tested every document).
        for (const char *name : {"deliveries", "customer returns"})
            QTest::addRow("%s, a prefix of every number, last page", name)
                << QString::fromUtf8(name) << 0
                << listNamed(QString::fromUtf8(name))->prefix + "10%" << 100000000;
    }
    // On PostgreSQL a deep page of a register and of a document list joined to its parties walks
    // the keys of the rows before it in an index of the list's whole order alone (a document's
    // parties' columns in it, tested against the few values that name no party on file; the
    // number of a document that needs a line against those of the documents without one, where
    // every line's item is on file): no statement of the page reads the table's rows of the walk,
    // nor runs a step for each row passed. A walk of whole rows read each row before the page at
    // random (page 400 of 100,000 customers 119 ms, 70 times the first page); a look-up of each
    // passed row's party by its key made page 400 of 200,000 documents 4 to 11 times their first,
    // and one of its lines and their items 12 to 18 times. The values missing from the parties
    // and the lines are kept once the process listens to their tables' changes, after a first
    // page.
    void postgresDeepPagesWalkAnIndexAlone()
    {
        QFETCH(QString, name);
        QFETCH(int, function);
        QFETCH(QString, key);
        QFETCH(int, recNo);
        if (!TestDatabases::postgresAvailable())
            QSKIP("PostgreSQL not available");
        const DocumentLists::List *list = function == 0 ? listNamed(name) : nullptr;
        QVERIFY(function != 0 || list);
        const auto many = [&](const char *register_) {
            return name == QLatin1String(register_) ? Documents : 300;
        };
        const DocumentLists::Sizes sizes{.customers = many("customers"),
                                         .suppliers = many("suppliers"),
                                         .materials = name == u"materials"_s ? Documents : 700,
                                         .formulas = 100,
                                         .premixes = 100};
        LoggedInFixture f(TestDatabases::fresh("postgres"));
        DocumentLists::fillParties(f.db(), sizes);
        if (list)
            DocumentLists::fillList(f.db(), *list, Documents, sizes);
        // The visibility map that lets a walk of an index leave the table unread, as the
        // autovacuum sets it after a bulk insert.
        f.db().exec(u"vacuum analyze"_s);
        constexpr int Deep = 9600;
        ClientRequest::Values values{{"RecNo", recNo}, {"sKey", key}};
        for (const QString &filter : list ? list->filters : QStringList())
            values.append({filter, "%"});
        f.db().notifiedMark({});
        QVERIFY(ChangeListener::waitUntilListening(f.db().info(), 10000));
        f.list(list ? list->function : function, Common::Protocol::Op::List, values);
        ranWithValues().clear();
        SqlQuery::setObserver(recordWithValues);
        const Common::DataPacket page
            = f.list(list ? list->function : function, Common::Protocol::Op::List, values);
        SqlQuery::setObserver(nullptr);
        QVERIFY(recNo == Deep ? page.rows().size() == 24 : !page.rows().isEmpty());
        static const QRegularExpression steps(uR"(\bloops=(\d+)\))"_s);
        for (const auto &[sql, bound] : std::as_const(ranWithValues())) {
            if (!sql.startsWith(u"select "_s, Qt::CaseInsensitive))
                continue;
            const QString plan = planOf(f, sql, bound, true);
            for (const QString &line : plan.split(u'\n')) {
                const QRegularExpressionMatch read = tableRead().match(line);
                QVERIFY2(!read.hasMatch()
                             || read.captured(2).toLongLong() * read.captured(3).toLongLong()
                                    < Deep / 2,
                         qPrintable(sql + u"\n"_s + plan));
                QVERIFY2(steps.match(line).captured(1).toLongLong() < Deep / 2,
                         qPrintable(sql + u"\n"_s + plan));
            }
        }
    }

    void postgresFewFoundReadTheirPartiesForThePage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        // The items of ten codes in 700 (a seventieth of the documents, through their lines), and
        // the formulas of ten codes in 100 for production orders, which do not search lines.
        for (const char *name : JoinedToAParty) {
            QTest::newRow(name) << QString::fromUtf8(name)
                                << (name == "production orders"_L1 ? u"%SF-107%"_s : u"%PR-107%"_s);
        }
    }
    // On PostgreSQL the first page of a new search that finds few documents (151 to 1,060 of
    // 10,600) reads the documents found by their numbers and sorts them by their own columns; the
    // parties it joins are looked up for the page's rows alone (a small party may be read whole
    // once). Joined to every document found before the sort, each party's row was looked up at
    // random for each of them: half of the reads of a remark word's page at 200,000 deliveries.
    void postgresFewFoundReadTheirPartiesForThePage()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        if (!TestDatabases::postgresAvailable())
            QSKIP("PostgreSQL not available");
        const DocumentLists::List *list = listNamed(name);
        QVERIFY(list);
        LoggedInFixture f(TestDatabases::fresh("postgres"));
        fill(f, *list);
        f.db().exec(u"vacuum analyze"_s);
        // The values missing from the parties, kept once the process listens to their changes.
        f.db().notifiedMark({});
        QVERIFY(ChangeListener::waitUntilListening(f.db().info(), 10000));
        pageOf(f, *list, key, 0);
        ranWithValues().clear();
        SqlQuery::setObserver(recordWithValues);
        const Common::DataPacket page = pageOf(f, *list, key, 0);
        SqlQuery::setObserver(nullptr);
        QCOMPARE(page.rows().size(), 24);
        static const QRegularExpression table(uR"( on \x22?([^\x22 ]+)\x22?(?: \w+)?\s+\()"_s);
        qsizetype pages = 0;
        for (const auto &[sql, bound] : std::as_const(ranWithValues())) {
            if (!bound.contains(ListShapes::FoundDocuments))
                continue;
            ++pages;
            const QString plan = planOf(f, sql, bound, true);
            QVERIFY2(plan.contains(u"Execution Time"_s), qPrintable(sql + u"\n"_s + plan));
            for (const QString &line : plan.split(u'\n')) {
                const QRegularExpressionMatch read = tableRead().match(line);
                const QString scanned = table.match(line).captured(1);
                QVERIFY2(!read.hasMatch() || scanned == list->table
                             || read.captured(3).toLongLong() <= 24,
                         qPrintable(scanned + u": "_s + line));
            }
        }
        QCOMPARE(pages, 1);
    }

    void postgresRareNameReadsItsPartiesDocuments_data()
    {
        QTest::addColumn<QString>("name");
        // The lists filtered by their customer's or supplier's name.
        for (const DocumentLists::List &list : DocumentLists::lists()) {
            if (!list.party.isEmpty())
                QTest::newRow(qPrintable(list.name)) << list.name;
        }
    }
    // On PostgreSQL a list filtered by a name that one party holds (the last 20 documents in the
    // list's order) reads that party's documents through the index of the party's key at its first
    // and last page and count, whatever the statistics of the parties' names: with too few of them
    // sampled for a histogram the planner takes a name of one letter to match a fifth of the
    // parties and walked the list's order testing each document's party (the whole list for 20
    // documents at its end), as a sample of 2 in 300 did for 22 deliveries of 200,000.
    void postgresRareNameReadsItsPartiesDocuments()
    {
        QFETCH(QString, name);
        if (!TestDatabases::postgresAvailable())
            QSKIP("PostgreSQL not available");
        const DocumentLists::List *list = listNamed(name);
        QVERIFY(list);
        LoggedInFixture f(TestDatabases::fresh("postgres"));
        // A party for about each document, as at 200,000 deliveries of 100,000 customers.
        DocumentLists::Sizes sizes = Parties;
        sizes.customers = sizes.suppliers = Documents;
        DocumentLists::fillParties(f.db(), sizes);
        DocumentLists::fillList(f.db(), *list, Documents, sizes);
        const QString parties = list->party == u"客户"_s ? u"客户资料"_s : list->party;
        f.exec(u"insert into %1(编号,名称,地址,电话) values (9999,'ZQ','工业路','0757-1')"_s.arg(
            parties));
        const QStringList every = DocumentLists::plainNumbers(f.db(), *list, u"%"_s);
        const QStringList last = every.mid(every.size() - 20);
        f.exec(u"update %1 set %2=9999 where %3 in ('%4')"_s.arg(
            list->table, list->party, list->number, last.join(u"','"_s)));
        f.db().exec(u"alter table %1 alter column 名称 set statistics 10"_s.arg(parties));
        f.db().exec(u"vacuum analyze"_s);
        SqlQuery plain(f.db(), DocumentLists::plainNamedOn(f.db(), *list));
        plain.bind(u":k"_s, u"%"_s).bind(u":party"_s, u"%q%"_s).exec();
        QStringList all;
        while (plain.next())
            all << plain.value(0).toString();
        QCOMPARE(all.size(), last.size());
        // The 20 documents are the first page and the last.
        for (const int recNo : {0, 100000000}) {
            ranWithValues().clear();
            SqlQuery::setObserver(recordWithValues);
            const Common::DataPacket page = pageOf(f, *list, u"%"_s, recNo, u"%q%"_s);
            SqlQuery::setObserver(nullptr);
            QCOMPARE(LoggedInFixture::column(page, list->number), all);
            for (const auto &[sql, bound] : std::as_const(ranWithValues())) {
                if (!sql.startsWith(u"select "_s) && !sql.startsWith(u"(select "_s))
                    continue;
                const QString plan = planOf(f, sql, bound, true);
                QVERIFY2(plan.contains(u"Execution Time"_s), qPrintable(sql + u"\n"_s + plan));
                QVERIFY2(mostRowsScanned(plan) < Documents / 10, qPrintable(sql + u"\n"_s + plan));
            }
        }
    }

    void postgresNumbersFoundInTheirKeysIndex_data()
    {
        QTest::addColumn<QString>("name");
        // The lists that search their own numbers.
        for (const DocumentLists::List &list : DocumentLists::lists()) {
            if (list.plain.contains(u".%1 LIKE"_s.arg(list.number)))
                QTest::newRow(qPrintable(list.name)) << list.name;
        }
    }
    // On PostgreSQL a new search of a number's prefix in another case ("sH100123%": ten of 10,600
    // deliveries, less those whose party is not on file) finds the numbers in the ranges of the key's index that every spelling of the
    // prefix gives, and pages as ILIKE: no statement asks the trigram index for the number, whose
    // trigrams of the prefix ("sh1") every document holds (12 ms for a number of 200,000
    // production write-offs, where the key's index reads 12 pages); the search reads the
    // documents whose numbers the ranges hold (a plain test read every number).
    void postgresNumbersFoundInTheirKeysIndex()
    {
        QFETCH(QString, name);
        if (!TestDatabases::postgresAvailable())
            QSKIP("PostgreSQL not available");
        const DocumentLists::List *list = listNamed(name);
        QVERIFY(list);
        LoggedInFixture f(TestDatabases::fresh("postgres"));
        fill(f, *list);
        const QString key = list->prefix.left(1).toLower() + list->prefix.mid(1) + u"100123%"_s;
        const QStringList expected = DocumentLists::plainNumbers(f.db(), *list, key);
        QVERIFY(expected.size() >= 9);
        ranWithValues().clear();
        SqlQuery::setObserver(recordWithValues);
        const Common::DataPacket page = pageOf(f, *list, key, 0);
        SqlQuery::setObserver(nullptr);
        QCOMPARE(LoggedInFixture::column(page, list->number), expected);
        // The number compared through the trigram index, or in the key's index.
        const QRegularExpression trigrams(uR"(Index Cond: .*\b%1\b.*~~)"_s.arg(list->number),
                                          QRegularExpression::UseUnicodePropertiesOption);
        const QRegularExpression ranges(
            uR"(Index Cond: .*\b%1\x22?\)::text >= \x27)"_s.arg(list->number),
            QRegularExpression::UseUnicodePropertiesOption);
        qsizetype ranged = 0;
        for (const auto &[sql, bound] : std::as_const(ranWithValues())) {
            if (!sql.startsWith(u"select "_s))
                continue;
            const QString plan = planOf(f, sql, bound, true);
            QVERIFY2(!plan.contains(trigrams), qPrintable(sql + u"\n"_s + plan));
            ranged += plan.contains(ranges) ? 1 : 0;
        }
        QCOMPARE(ranged, 1);
    }

    void paymentsFoundBySupplierAndRemark_data()
    {
        TestDatabases::addColumn();
        for (const QString &kind : TestDatabases::kinds())
            TestDatabases::newRow(kind, "supplier payments");
    }
    // Payments in their suppliers' order, searched by the area code of a twentieth of the
    // suppliers' phones (佛山, after nine tenths of the payments in that order) that the remarks
    // of a few payments hold as well: one in a thousand of any supplier or none, and a tenth of
    // those of the first supplier found, which both ways find. 60,000 payments, so that on
    // PostgreSQL the search finds more than it reads by their numbers. Each page up to the group's
    // deep pages and the last is what plain LIKE gives, no payment twice; on PostgreSQL no step of
    // the first page's plans reads a tenth of the payments: the walk of the named group tested the
    // 52,000 payments before the first supplier found.
    void paymentsFoundBySupplierAndRemark()
    {
        QFETCH(QString, connection);
        const DocumentLists::List *list = listNamed(u"supplier payments"_s);
        QVERIFY(list);
        LoggedInFixture f(connection);
        constexpr int Payments = 60000;
        DocumentLists::fillParties(f.db(), Parties);
        DocumentLists::fillList(f.db(), *list, Payments, Parties);
        f.exec(u"update 付款主表 set 备注='转0757-' where 付款编号 like '%537' or (供应商=10000 "
               "and 付款编号 like '%3')"_s);
        if (f.db().isPostgres())
            f.db().exec(u"vacuum analyze"_s);
        const QString key = u"%0757-%"_s;
        const QStringList all = DocumentLists::plainNumbers(f.db(), *list, key);
        const int count = int(all.size());
        QVERIFY(count > 2000);
        for (const int recNo : {0, 24, 48, 72, 96, 216, 240, 100000000}) {
            const bool traced = f.db().isPostgres() && recNo == 0;
            ranWithValues().clear();
            SqlQuery::setObserver(traced ? recordWithValues : nullptr);
            int found = 0;
            const Common::DataPacket page
                = f.list(list->function,
                         Common::Protocol::Op::List,
                         {{"RecNo", recNo}, {"sKey", key}, {"供应商", "%"}},
                         &found);
            SqlQuery::setObserver(nullptr);
            const QStringList expected = all.mid(qMin(count / 24 * 24, recNo), 24);
            const QString where = u"at %1"_s.arg(recNo);
            QVERIFY2(LoggedInFixture::column(page, list->number) == expected, qPrintable(where));
            QVERIFY2(found == TestDatabases::pageCount(recNo, expected.size(), count),
                     qPrintable(where));
            for (const auto &[sql, bound] : std::as_const(ranWithValues())) {
                if (!sql.startsWith(u"select "_s) && !sql.startsWith(u"(select "_s))
                    continue;
                const QString plan = planOf(f, sql, bound, true);
                QVERIFY2(plan.contains(u"Execution Time"_s), qPrintable(sql + u"\n"_s + plan));
                QVERIFY2(mostRowsScanned(plan) < Payments / 10, qPrintable(sql + u"\n"_s + plan));
            }
        }
    }

    // On PostgreSQL a deep page of the payments in their suppliers' order, where those of a named
    // supplier come first, counts that group whole once, kept while neither the payments' keys
    // nor the suppliers change: after another user changed a payment's remark, page 400 counts
    // nothing (the count of the group up to the page's end walked the 9,624 payments before it
    // at every call, as many as the page's own walk).
    void postgresDeepPaymentsKeepTheirCount()
    {
        if (!TestDatabases::postgresAvailable())
            QSKIP("PostgreSQL not available");
        const DocumentLists::List *list = listNamed(u"supplier payments"_s);
        QVERIFY(list);
        LoggedInFixture f(TestDatabases::fresh("postgres"));
        fill(f, *list);
        constexpr int Deep = 9600;
        const auto countsOfPage = [&] {
            ranStatements().clear();
            SqlQuery::setObserver(recordStatement);
            const Common::DataPacket page = pageOf(f, *list, "%", Deep);
            SqlQuery::setObserver(nullptr);
            return page.rows().size() == 24
                       ? ranStatements().filter(QRegularExpression(u"^select count\\("_s)).size()
                       : -1;
        };
        // The last page counts the list: the process listens to the tables' notifications.
        pageOf(f, *list, "%", 100000000);
        QVERIFY(ChangeListener::waitUntilListening(f.db().info(), 10000));
        QVERIFY(countsOfPage() > 0);
        f.exec(
            u"update 付款主表 set 备注=备注 where 付款编号=(select min(付款编号) from 付款主表)"_s);
        QCOMPARE(countsOfPage(), 0);
    }

    void placeholdersReadInOnePass_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("bound");
        // The statement with :kh0 named :t.
        QTest::addColumn<QString>("renamed");
        QTest::newRow("names in a list")
            << u"a.n in (:wn000,:wn001) and (a.备注 LIKE :kh0 or :kh1=:kh0)"_s
            << QStringList{u":kh0"_s, u":wn000"_s}
            << u"a.n in (:wn000,:wn001) and (a.备注 LIKE :t or :kh1=:t)"_s;
        // A name that another begins with stands for its value only where it stands alone.
        QTest::newRow("longer name alone")
            << u"x=:wn0001 or :kh01"_s << QStringList() << u"x=:wn0001 or :kh01"_s;
        QTest::newRow("at the end") << u"x=:wn000"_s << QStringList{u":wn000"_s} << u"x=:wn000"_s;
        QTest::newRow("after another colon")
            << u"x=a::kh0"_s << QStringList{u":kh0"_s} << u"x=a::t"_s;
        QTest::newRow("before text beyond ASCII")
            << u"x=:kh0名"_s << QStringList{u":kh0"_s} << u"x=:t名"_s;
        QTest::newRow("none") << u"select 1"_s << QStringList() << u"select 1"_s;
    }
    // The placeholders of a statement told and renamed in one pass over it (a pattern made for
    // each value compiled hundreds of them for a new search's page bound to the documents a walk
    // found: most of that call's work).
    void placeholdersReadInOnePass()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, bound);
        QFETCH(QString, renamed);
        const QVariantMap values{{u":kh0"_s, 1}, {u":kh"_s, 2}, {u":wn000"_s, 3}, {u":wn00"_s, 4}};
        QCOMPARE(ListShapes::boundIn(sql, values).keys(), bound);
        QCOMPARE(ListShapes::withPlaceholderRenamed(sql, u":kh0"_s, u":t"_s), renamed);
    }
};

QTEST_GUILESS_MAIN(DocumentPlansTest)
#include "tst_documentplans.moc"
