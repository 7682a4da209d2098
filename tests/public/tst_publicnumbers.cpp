/*
 * Qt Test program that checks the server's document numbering and a few session requests on each
 * database kind that TestDatabases lists. The data functions give every row a connection; the test
 * opens a PublicFixture on it, fills the tables with plain SQL and then either calls
 * DocumentNumbers directly or sends a request through the fixture's session. Direct calls pass a
 * fixed day, while requests use the current date. Two tests also switch options in the
 * process-wide Globals settings before sending further requests.
 */
#include "documentnumbers.h"
#include "envelope.h"
#include "publicfixture.h"
#include "testdatabase.h"

#include <QDate>
#include <QTest>

using namespace Common;
using namespace Server;

// Number proposals, the stock alarm count, the customer return of a formula and the
// synchronisation queue (function 100012, Execute).
namespace {

using Style = DocumentNumbers::Style;

// A fixed day keeps the dated expectations constant. Month and day are zero-padded in numbers, so
// it appears as 20240305.
const QDate March5(2024, 3, 5);

// Stores numbers of a kind as its documents would hold them.
void store(PublicFixture &f, int function, const QStringList &numbers)
{
    // The function must have a numbering kind, because table and column are read straight from the
    // returned pointer.
    const DocumentNumbers::Kind *kind = DocumentNumbers::kind(function);
    const QString table = QString::fromUtf8(kind->table);
    const QString column = QString::fromUtf8(kind->column);
    // Starting at 20000 plus the current row count keeps item numbers distinct across calls: after
    // two rows stored in an empty table, the next call begins at 20002.
    int item = 20000 + f.count("select count(*) from 物料仓库主表");
    for (const QString &number : numbers) {
        // Formula numbers share the item table with all other materials, and a row there needs its
        // own item number. The rows are deliberately raw materials: their numbers still have to
        // count as taken for formulas.
        if (function == 100016) {
            f.exec("insert into 物料仓库主表(物料编号,货号,类型) values(:item,:number,:type)",
                   {{":item", item++}, {":number", number}, {":type", "原材料"}});
        } else {
            // Table and column names cannot be bound as SQL parameters, so they are put into the
            // text; the number itself is bound.
            f.exec(QStringLiteral("insert into %1(%2) values(:n)").arg(table, column),
                   {{":n", number}});
        }
    }
}

} // namespace

// Qt Test calls the private slots in declaration order and runs each test once per row of the
// _data slot with the same name plus that suffix. Renaming one of a pair separates the test from
// its rows.
class TestPublicNumbers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void proposals_data();
    void proposals();
    void formulaByCustomer_data();
    void formulaByCustomer();
    void tooLongForColumn_data()
    {
        // This test fetches nothing but the connection, so the shared helpers can supply the whole
        // table.
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void tooLongForColumn();
    void throughSession_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void throughSession();
    void stockAlarms_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void stockAlarms();
    void returnForFormula_data();
    void returnForFormula();
    void queuePop_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void queuePop();
};

void TestPublicNumbers::proposals_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<int>("function");
    // The style travels as an int and proposals() casts it back, which spares the enum a meta type
    // of its own.
    QTest::addColumn<int>("style");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("expected");

    struct Case
    {
        const char *name;
        int function;
        Style style;
        QDate today;
        QStringList stored;
        QString expected;
    };
    // Running continues from the longest number made of the kind's prefix and digits, padded to
    // eight digits: JH00000099 gives JH00000100. Length has to be compared first, because as text
    // ZY99999999 sorts after ZY100000000. Dated considers only numbers starting with the prefix
    // and today's date and pads its counter to three digits. Server does not ask for the kind's
    // prefix: it raises the trailing digits of the longest stored number, so A-10 beats ZZ9, and
    // an empty table starts at 1000000001.
    const QList<Case> cases{
        {"running empty", 100011, Style::Running, March5, {}, "JH00000001"},
        {"running next",
         100011,
         Style::Running,
         March5,
         {"JH00000007", "JH00000099"},
         "JH00000100"},
        {"running grows a digit", 100011, Style::Running, March5, {"JH99999999"}, "JH100000000"},
        {"running longest wins",
         100013,
         Style::Running,
         March5,
         {"ZY100000000", "ZY99999999"},
         "ZY100000001"},
        // A tail beyond 32 bits keeps counting instead of starting again from 1.
        {"running long tail", 100021, Style::Running, March5, {"SH20240305007"}, "SH20240305008"},
        // Hand-made numbers that are not the prefix and digits do not stop the counting.
        {"running skips others",
         100028,
         Style::Running,
         March5,
         {"FK-OLD-00001", "FK00000041"},
         "FK00000042"},
        {"dated empty", 100011, Style::Dated, March5, {}, "JH20240305001"},
        {"dated same day",
         100011,
         Style::Dated,
         March5,
         {"JH20240305007", "JH20240305002"},
         "JH20240305008"},
        {"dated next day",
         100011,
         Style::Dated,
         QDate(2024, 3, 6),
         {"JH20240305007"},
         "JH20240306001"},
        {"dated year end",
         100019,
         Style::Dated,
         QDate(2025, 1, 1),
         {"SC20241231042"},
         "SC20250101001"},
        {"dated past 999", 100022, Style::Dated, March5, {"TH20240305999"}, "TH202403051000"},
        // The day after a four-digit counter starts at 001 again.
        {"dated after 1000",
         100022,
         Style::Dated,
         QDate(2024, 3, 6),
         {"TH202403051000"},
         "TH20240306001"},
        {"dated ignores running", 100027, Style::Dated, March5, {"SK99999999999"}, "SK20240305001"},
        {"server empty", 100021, Style::Server, March5, {}, "1000000001"},
        {"server formula empty", 100016, Style::Server, March5, {}, "1000000001"},
        {"server keeps prefix", 100011, Style::Server, March5, {"JH00000041"}, "JH00000042"},
        {"server keeps head", 100025, Style::Server, March5, {"A-7"}, "A-8"},
        {"server longest", 100025, Style::Server, March5, {"ZZ9", "A-10"}, "A-11"},
        {"server long tail",
         100020,
         Style::Server,
         March5,
         {"BS20240305000000999"},
         "BS20240305000001000"},
        {"server no digits", 100015, Style::Server, March5, {"X"}, "X1"},
        {"formula dated", 100016, Style::Dated, March5, {"PF20240305004", "M-1"}, "PF20240305005"},
    };
    for (const QString &db : TestDatabases::kinds()) {
        for (const Case &c : cases) {
            // The database name is part of the row name, so a failure shows which database it
            // belongs to. TestDatabases::fresh is called for each row while the table is built,
            // before the first test of this group runs.
            QTest::newRow(qPrintable(db + QLatin1Char(' ') + QLatin1String(c.name)))
                << TestDatabases::fresh(db) << c.function << int(c.style) << c.today << c.stored
                << c.expected;
        }
    }
}

void TestPublicNumbers::proposals()
{
    QFETCH(QString, connection);
    QFETCH(int, function);
    QFETCH(int, style);
    QFETCH(QDate, today);
    QFETCH(QStringList, stored);
    QFETCH(QString, expected);
    PublicFixture f(connection);
    store(f, function, stored);
    QCOMPARE(DocumentNumbers::propose(f.db(), function, Style(style), today), expected);
    // Checked after the proposal was made, so it also shows that proposing a number does not
    // reserve it.
    QVERIFY(!DocumentNumbers::numberInUse(f.db(), function, expected));
    for (const QString &number : stored)
        QVERIFY(DocumentNumbers::numberInUse(f.db(), function, number));
}

void TestPublicNumbers::formulaByCustomer_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("expected");
    for (const QString &db : TestDatabases::kinds()) {
        // Customer names are not all ASCII, so the literals are decoded explicitly as UTF-8.
        const auto row = [&](const char *name, const char *customer, const char *expected) {
            QTest::newRow(qPrintable(db + QLatin1Char(' ') + QLatin1String(name)))
                << TestDatabases::fresh(db) << QString::fromUtf8(customer)
                << QString::fromUtf8(expected);
        };
        // The customer's highest current formula is RD-0012; adding one keeps the four-digit width
        // and gives RD-0013.
        row("own sequence", "甲", "RD-0013");
        // RD-013 would be next for 乙, but a raw material holds it.
        row("skips a number in use", "乙", "RD-014");
        // Without a sequence to continue, the proposal falls back to the requested Dated style,
        // and no stored article starts with PF20240305, so the counter is 001.
        row("no formulas of its own", "丙", "PF20240305001");
        // The apostrophe would end an SQL string literal early if the name were pasted into a
        // statement.
        row("quote in the name", "O'Brien", "OB-2");
        row("no customer", "", "PF20240305001");
    }
}

void TestPublicNumbers::formulaByCustomer()
{
    QFETCH(QString, connection);
    QFETCH(QString, customer);
    QFETCH(QString, expected);
    PublicFixture f(connection);
    // Proposals are requested by customer name, while formulas hold the customer's number, so
    // these rows link the two. The doubled quote is SQL's way of writing one apostrophe.
    f.exec("insert into 客户资料(编号,名称) "
           "values(10000,'甲'),(10001,'乙'),(10002,'丙'),(10003,'O''Brien')");
    struct Formula
    {
        int item;
        const char *article;
        int customer;
        const char *history;
    };
    // The last field marks old versions: 是 for a superseded formula, 否 for a current one.
    const QList<Formula> formulas{
        {100, "RD-0011", 10000, "否"},
        {101, "RD-0012", 10000, "否"},
        {102, "RD-0012@V001", 10000, "是"},
        {103, "RD-0099@V002", 10000, "是"}, // an old version is not the customer's sequence
        {104, "RD-012", 10001, "否"},
        {106, "OB-1", 10003, "否"},
    };
    // Each formula needs a row in both tables under the same item number: the item table holds the
    // article number, the formula table the customer and the history flag.
    for (const Formula &formula : formulas) {
        f.exec("insert into 物料仓库主表(物料编号,货号,类型) values(:id,:a,'配方')",
               {{":id", formula.item}, {":a", formula.article}});
        f.exec("insert into 配方主表(物料编号,色粉编号,客户,历史) values(:id,:a,:c,:h)",
               {{":id", formula.item},
                {":a", formula.article},
                {":c", formula.customer},
                {":h", formula.history}});
    }
    // Occupies the number after RD-012 with something that is not a formula, which forces the
    // proposal for 乙 on to RD-014.
    f.exec("insert into 物料仓库主表(物料编号,货号,类型) values(200,'RD-013','原材料')");
    // The customer's own sequence takes precedence over the style; Dated shows only in the rows
    // that fall back.
    const QString proposal
        = DocumentNumbers::propose(f.db(), 100016, Style::Dated, March5, customer);
    QCOMPARE(proposal, expected);
    QVERIFY(!DocumentNumbers::numberInUse(f.db(), 100016, proposal));
}

// Numbers must fit their column (24 characters); a proposal that would not is an error.
void TestPublicNumbers::tooLongForColumn()
{
    QFETCH(QString, connection);
    PublicFixture f(connection);
    // J and 23 nines fill the 24 characters exactly. Adding one turns the tail into a 1 with 23
    // zeros, 25 characters in all.
    store(f, 100011, {QStringLiteral("J") + QString(23, QLatin1Char('9'))});
    QVERIFY_THROWS_EXCEPTION(DbError,
                             DocumentNumbers::propose(f.db(), 100011, Style::Server, March5));
    // A function without a numbering kind raises the same exception type, whatever is stored.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             DocumentNumbers::propose(f.db(), 100012, Style::Running, March5));
    // The long number has J but not the prefix JH, so Running ignores it and begins at 1.
    QCOMPARE(DocumentNumbers::propose(f.db(), 100011, Style::Running, March5), "JH00000001");
}

// The operation as the client calls it: the kind's flag, the server setting, refusals.
void TestPublicNumbers::throughSession()
{
    QFETCH(QString, connection);
    PublicFixture f(connection);
    QString reply;
    store(f, 100011, {"JH00000041"});
    // An unset flag selects running numbers and a set one dated numbers. The request carries no
    // date, so the dated expectation below is built from the current day.
    QVERIFY(f.process(f.call(200205, {{"ifunction", 100011}, {"checked", false}}), &reply));
    QCOMPARE(ParamDoc::getParam(reply, "SerialNumber"), "JH00000042");
    QVERIFY(f.process(f.call(200205, {{"ifunction", 100011}, {"checked", true}}), &reply));
    QCOMPARE(ParamDoc::getParam(reply, "SerialNumber"),
             "JH" + QDate::currentDate().toString("yyyyMMdd") + "001");

    // No numbered kind, or a flag that is no Boolean: false with an error text.
    for (const QVariant &function : {QVariant(100024), QVariant(100012), QVariant("x")}) {
        QVERIFY(!f.process(f.call(200205, {{"ifunction", function}, {"checked", true}}), &reply));
        QVERIFY(!reply.isEmpty());
    }
    // With the server's own numbering off, the flag is required; once it is on, the same request
    // without a flag succeeds further down.
    QVERIFY(!f.process(f.call(200205, {{"ifunction", 100011}}), &reply));
    QVERIFY(!f.process(f.call(200205, {{"ifunction", 100011}, {"checked", "ja"}}), &reply));
    QVERIFY(!reply.isEmpty());
    QVERIFY(!f.process(f.call(200299, {}), &reply));
    QCOMPARE(reply, Model::UnknownOperation);

    // The server's own numbering overrides the kind's flag, formulas included.
    ServerSettings settings = Globals::instance().settings();
    // Settings are replaced as a whole, so a copy of the current ones is changed and handed back,
    // leaving the other options as they were.
    settings.autoNumber = true;
    Globals::instance().setSettings(settings);
    QVERIFY(f.process(f.call(200205, {{"ifunction", 100021}, {"checked", true}}), &reply));
    QCOMPARE(ParamDoc::getParam(reply, "SerialNumber"), "1000000001");
    QVERIFY(f.process(f.call(200205, {{"ifunction", 100011}}), &reply));
    QCOMPARE(ParamDoc::getParam(reply, "SerialNumber"), "JH00000042");
    // Even a customer name does not bring back the formula's customer sequence or dated style
    // here.
    QVERIFY(f.process(f.call(200205, {{"ifunction", 100016}, {"checked", true}, {"Custmer", "甲"}}),
                      &reply));
    QCOMPARE(ParamDoc::getParam(reply, "SerialNumber"), "1000000001");
    // The single row is the one store() wrote at the start.
    QCOMPARE(f.count("select count(*) from 物料进仓主表"), 1); // a proposal stores nothing
}

void TestPublicNumbers::stockAlarms()
{
    QFETCH(QString, connection);
    PublicFixture f(connection);
    // A non-empty start value proves that the call clears the reply. With no alarm the answer is
    // false and an empty text, unlike a refusal, which carries a message.
    QString reply = "untouched";
    QVERIFY(!f.process(f.call(200206, {}), &reply));
    QCOMPARE(reply, QString());

    f.exec("insert into 物料仓库主表(物料编号,货号,类型,最小库存) values"
           "(1,'R1','原材料',10),(2,'P1','配粉',5),(3,'F1','配方',5),(4,'R2','原材料',NULL),"
           "(5,'R3','原材料',10)");
    // R1 short in two warehouses (counts twice), P1 short once; a formula, a material without a
    // minimum and stock exactly at the minimum raise no alarm.
    f.exec("insert into 物料仓库明细(仓库,物料编号,仓存量) values"
           "('A',1,9.5),('B',1,-2),('C',1,10),('A',2,4.999),('A',3,0),('A',4,-1),('A',5,10)");
    QVERIFY(f.process(f.call(200206, {}), &reply));
    // The count is of stock rows strictly below the minimum, taken per warehouse and not summed:
    // R1 holds 17.5 in total against a minimum of 10, yet 9.5 and -2 each count. With 4.999
    // against 5 for P1 that makes 3.
    QCOMPARE(reply, QStringLiteral("3 种物料报警"));
}

void TestPublicNumbers::returnForFormula_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("returnNumber");
    QTest::addColumn<QString>("returned");
    for (const QString &db : TestDatabases::kinds()) {
        const auto row
            = [&](const char *name, const char *formula, const char *ret, const char *item) {
                  QTest::newRow(qPrintable(db + QLatin1Char(' ') + QLatin1String(name)))
                      << TestDatabases::fresh(db) << QString(formula) << QString(ret)
                      << QString(item);
              };
        // Formula 600 consists of 1 and 2, both within 500's 1, 2 and 3. Formula 700 fails here
        // because 500 lacks 4.
        row("all ingredients among the formula's", "500", "TH001", "600");
        // Formula 700 lists ingredient 4 twice, which does no harm: 1 and 4 are both in 510.
        // Formula 600 drops out because of ingredient 2.
        row("other formula", "510", "TH002", "700");
        // Sharing an ingredient is not enough: 600 contains 2 but also 1, which 520 lacks.
        row("none matches", "520", "", "");
        row("not a number", "5x", "", "");
    }
}

// A returned formula qualifies when each of its ingredients is one of the given formula's.
void TestPublicNumbers::returnForFormula()
{
    QFETCH(QString, connection);
    QFETCH(QString, formula);
    QFETCH(QString, returnNumber);
    QFETCH(QString, returned);
    PublicFixture f(connection);
    f.exec("insert into 配方明细(序号,物料编号,重量) values"
           "(500,1,1),(500,2,1),(500,3,1)," // the formula asked about
           "(510,1,1),(510,4,1),(510,5,1),"
           "(520,2,1),"
           "(600,1,1),(600,2,1),"            // returned in TH001
           "(700,1,1),(700,4,1),(700,4,2)"); // returned in TH002
    // Item 3 in TH003 has no ingredient rows. It must not qualify merely because there is no
    // ingredient to contradict it, or 520 would find a match.
    f.exec("insert into 退货明细(退货单号,物料编号,数量) "
           "values('TH001',600,1),('TH002',700,1),('TH003',3,1)");
    QString reply = "untouched";
    const bool found = f.process(f.call(400327, {{"物料编号", formula}}), &reply);
    // An empty return number in the data row stands for no match, so it also decides the expected
    // result of the call.
    QCOMPARE(found, !returnNumber.isEmpty());
    QCOMPARE(ParamDoc::getParam(reply, "退货单号"), returnNumber);
    QCOMPARE(ParamDoc::getParam(reply, "物料编号"), returned);
    if (!found)
        QCOMPARE(reply, QString());
}

// Oldest first, each entry handed out once; the pop is never itself queued.
void TestPublicNumbers::queuePop()
{
    QFETCH(QString, connection);
    PublicFixture f(connection);
    ServerSettings settings = Globals::instance().settings();
    // Requests are written to Synclog only for this option, so it has to be on before the first
    // one is sent.
    settings.synchronization = true;
    Globals::instance().setSettings(settings);

    QString reply = "untouched";
    QVERIFY(!f.process(f.call(200401, {}), &reply));
    QCOMPARE(reply, QString());

    QStringList sent;
    // Three different functions make the envelopes distinguishable, so a wrong order would show.
    // The packed text is kept because the queue must return exactly what was sent.
    for (int function : {100011, 100013, 100021}) {
        sent << Envelope::pack(f.call(200205, {{"ifunction", function}, {"checked", false}}));
        QString result;
        QVERIFY(f.session->process(sent.last(), result));
    }
    // Three entries, although the pop on the empty queue above also ran with synchronisation on.
    QCOMPARE(f.count("select count(*) from Synclog"), 3);
    for (const QString &envelope : sent) {
        QString result;
        // A pop returns false even when it delivers an entry. The caller has to look at the
        // result: an envelope means an entry, an empty text means the queue is empty.
        QVERIFY(!f.session->process(Envelope::pack(f.call(200401, {})), result));
        QCOMPARE(result, envelope);
    }
    QVERIFY(!f.process(f.call(200401, {}), &reply));
    QCOMPARE(reply, QString());
    // Handing out an entry removes its row, and the pops themselves have left none behind.
    QCOMPARE(f.count("select count(*) from Synclog"), 0);
}

// Runs the tests with a core application only, so no display is needed. The moc include after it
// is required because a Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestPublicNumbers)
#include "tst_publicnumbers.moc"
