#include "database.h"
#include "envelope.h"
#include "sharequery.h"
#include "testdatabase.h"
#include "textcodec.h"
#include "timezone.h"
#include "xmltext.h"

#include <QTest>

#include <ctime>

using namespace Common;
using namespace Server;

namespace {

// A packet as a reply document holds it: its text escaped as text content, in ANSI bytes.
QByteArray ansiCharacters(const QString &xml)
{
    QString text;
    XmlText::appendCharacters(text, xml);
    return TextCodec::toAnsi(text);
}

} // namespace

class TestShareQuery : public QObject
{
    Q_OBJECT

private slots:
    void wholePacket_data();
    void wholePacket();
    void wholeEnvelope_data();
    void wholeEnvelope();
    void pagePacket_data();
    void pagePacket();
    void postgresDates_data();
    void postgresDates();
};

void TestShareQuery::wholePacket_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<QString>("fields");
    // SQLite types a table's column by its declared type's name, a computed one by its values;
    // PostgreSQL types every column and gives a text column its declared length.
    for (const QString &kind : TestDatabases::kinds()) {
        TestDatabases::newRow(kind, "every kind of value")
            << (kind == QStringLiteral("postgres")
                    ? QStringLiteral(
                        "<FIELD attrname=\"编号\" fieldtype=\"i4\"/>"
                        "<FIELD attrname=\"名称\" fieldtype=\"string.uni\" WIDTH=\"20\"/>"
                        "<FIELD attrname=\"数量\" fieldtype=\"r8\"/>"
                        "<FIELD attrname=\"备注\" fieldtype=\"string.uni\" WIDTH=\"40\"/>"
                        "<FIELD attrname=\"大数\" fieldtype=\"i8\"/>")
                    : QStringLiteral(
                        "<FIELD attrname=\"编号\" fieldtype=\"i4\"/>"
                        "<FIELD attrname=\"名称\" fieldtype=\"string.uni\" WIDTH=\"8\"/>"
                        "<FIELD attrname=\"数量\" fieldtype=\"string.uni\" WIDTH=\"1\"/>"
                        "<FIELD attrname=\"备注\" fieldtype=\"string.uni\" WIDTH=\"12\"/>"
                        "<FIELD attrname=\"大数\" fieldtype=\"string.uni\" WIDTH=\"1\"/>"));
    }
}

// Every kind of value a result holds, table columns and computed ones, nulls among them: the
// packet of the whole result gives each value in its column's type and each text column the
// width of its longest value.
void TestShareQuery::wholePacket()
{
    QFETCH(QString, connection);
    QFETCH(QString, fields);
    Database db(connection);
    db.exec(QStringLiteral("create table 种类(编号 integer, 名称 varchar(20), 数量 double "
                           "precision, 备注 varchar(40), 大数 bigint)"));
    db.exec(QStringLiteral(
        "insert into 种类 values (1,'色粉\"A\"<&>',1.5,null,3000000000),(2,'',2,'\U00020000€\t"
        "x',null),(3,null,null,'长备注：常用料，注意防潮',-5),(4,'PB-10001',0.1,'',7)"));
    ShareQuery query(db);
    query.open(QStringLiteral("select 编号,名称,数量,备注,大数,数量*2 as 金额,名称||'-' as 标签 "
                              "from 种类 where 编号>:from order by 编号"),
               {{QStringLiteral(":from"), 0}});
    QCOMPARE(query.rowCount(), 4);
    QString packet;
    query.writePacket([&packet](QStringView piece) { packet += piece; });
    const QString expected
        = QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\">"
                         "<METADATA><FIELDS>")
          + fields
          + QStringLiteral(
              "<FIELD attrname=\"金额\" fieldtype=\"r8\"/>"
              "<FIELD attrname=\"标签\" fieldtype=\"string.uni\" WIDTH=\"9\"/></FIELDS><PARAMS/>"
              "</METADATA><ROWDATA>"
              "<ROW 编号=\"1\" 名称=\"色粉&quot;A&quot;&lt;&amp;&gt;\" 数量=\"1.5\" "
              "大数=\"3000000000\" "
              "金额=\"3\" 标签=\"色粉&quot;A&quot;&lt;&amp;&gt;-\"/>"
              "<ROW 编号=\"2\" 名称=\"\" 数量=\"2\" 备注=\"\U00020000€&#9;x\" 金额=\"4\" "
              "标签=\"-\"/>"
              "<ROW 编号=\"3\" 备注=\"长备注：常用料，注意防潮\" 大数=\"-5\"/>"
              "<ROW 编号=\"4\" 名称=\"PB-10001\" 数量=\"0.1\" 备注=\"\" 大数=\"7\" 金额=\"0.2\" "
              "标签=\"PB-10001-\"/></ROWDATA></DATAPACKET>");
    QCOMPARE(packet, expected);
}

void TestShareQuery::wholeEnvelope_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("change");
    // A whole result is written as its rows are read under the fields of the last result of the
    // same statement; when they are others now (a longer text, a fraction in a whole column) the
    // reply must still be the packet of the rows as they are.
    for (const QString &kind : TestDatabases::kinds()) {
        TestDatabases::newRow(kind, "a few rows, unchanged") << 3 << QString();
        TestDatabases::newRow(kind, "many rows, unchanged") << 10000 << QString();
        TestDatabases::newRow(kind, "many rows, a longer text")
            << 10000 << QStringLiteral("update 料 set 名称=名称||'加长的名称' where 编号=9999");
        TestDatabases::newRow(kind, "a few rows, a fraction in a whole column")
            << 3 << QStringLiteral("update 料 set 数量=2.5 where 编号=2");
        TestDatabases::newRow(kind, "many rows, a null in the last row")
            << 10000 << QStringLiteral("update 料 set 名称=null where 编号=10000");
    }
}

// The envelope of a whole result, asked twice around a change of its rows, is each time the
// envelope of the packet of the rows as they are (several batches of rows for the many rows).
void TestShareQuery::wholeEnvelope()
{
    QFETCH(QString, connection);
    QFETCH(int, rows);
    QFETCH(QString, change);
    Database db(connection);
    db.exec(QStringLiteral("create table 料(编号 integer, 名称 varchar(200), 数量 integer)"));
    const QString numbers = db.isPostgres()
                                ? QStringLiteral("select generate_series(1,%1) as i").arg(rows)
                                : QStringLiteral("with recursive n(i) as (select 1 union all "
                                                 "select i+1 from n where i<%1) select i from n")
                                      .arg(rows);
    db.exec(QStringLiteral("insert into 料 select i,'色粉-'||i||'-黄色的颜料，常用',i*3 from (%1) "
                           "as n")
                .arg(numbers));
    // 全称 has no declared length on either database: its width is its longest value's.
    const QString sql = QStringLiteral("select 编号,名称,名称||'' as 全称,数量,数量*1.5 as 金额 "
                                       "from 料 where 编号>:from order by 编号");
    const QVariantMap values{{QStringLiteral(":from"), 0}};
    const QString key = Envelope::keyText();
    const auto packet = [&] {
        ShareQuery kept(db);
        kept.open(sql, values);
        QString text;
        kept.writePacket([&text](QStringView piece) { text += piece; });
        return text;
    };
    ShareQuery query(db);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && !change.isEmpty())
            db.exec(change);
        query.reset();
        query.answerWhole(key);
        query.open(sql, values);
        QCOMPARE(query.rowCount(), rows);
        const QString envelope = query.wholeEnvelope();
        const QString expected = packet();
        QVERIFY(expected.contains(QStringLiteral("<ROW 编号=\"%1\"").arg(rows)));
        QCOMPARE(Envelope::unpack(envelope, key), expected);
        QCOMPARE(envelope, Envelope::packReply(expected));
    }
}

void TestShareQuery::pagePacket_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    for (const QString &kind : TestDatabases::kinds()) {
        TestDatabases::newRow(kind, "first rows") << 0 << 2;
        TestDatabases::newRow(kind, "inner rows") << 1 << 2;
        TestDatabases::newRow(kind, "past the end") << 2 << 5;
    }
}

// The packet of a page is the page's rows of the result in its order, their values as the whole
// packet writes them: cut from a whole result, cut by the statement, and read back last first.
void TestShareQuery::pagePacket()
{
    QFETCH(QString, connection);
    QFETCH(int, start);
    QFETCH(int, count);
    Database db(connection);
    db.exec(QStringLiteral("create table 种类(编号 integer, 名称 varchar(20), 数量 double "
                           "precision, 日期 date, 大数 bigint)"));
    db.exec(QStringLiteral(
        "insert into 种类 values (1,'色粉\"A\"<&>',1.5,'2026-01-02',3000000000),(2,'a\r\nb\tc',2,"
        "null,null),(3,null,null,'2026-12-31',-5),(4,'PB-10001',0.1,null,7)"));
    const QString sql = QStringLiteral(
        "select 编号,名称,数量,日期,大数,数量*2 as 金额 from 种类 where 编号>:from order by 编号");
    const QVariantMap values{{QStringLiteral(":from"), 0}};
    const auto packetOf = [&](const QString &statement) {
        ShareQuery whole(db);
        whole.open(statement, values);
        QString text;
        whole.writePacket([&text](QStringView piece) { text += piece; });
        return text;
    };
    // The whole packet with the rows of the page only.
    const QString whole = packetOf(sql);
    const qsizetype rowsAt = whole.indexOf(QLatin1String("<ROW "));
    const qsizetype rowsEnd = whole.indexOf(QLatin1String("</ROWDATA>"));
    QStringList rows = whole.mid(rowsAt, rowsEnd - rowsAt).split(QLatin1String("/>"));
    rows.removeLast();
    QCOMPARE(rows.size(), 4);
    const QString cut = whole.left(rowsAt) + rows.mid(start, count).join(QLatin1String("/>"))
                        + QLatin1String("/>") + whole.mid(rowsEnd);
    ShareQuery query(db);
    query.open(sql, values);
    QCOMPARE(query.pageAnsiCharacters(start, count), ansiCharacters(cut));

    // A page cut by the statement has the fields of its own rows.
    const QString page
        = packetOf(sql + QStringLiteral(" LIMIT %1 OFFSET %2").arg(count).arg(start));
    query.openPage(sql, values, start, count);
    QCOMPARE(query.pageAnsiCharacters(0, count), ansiCharacters(page));
    const int held = qMin(count, 4 - start);
    query.openPageReversed(sql + QStringLiteral(" desc"), values, 4 - start - held, held);
    QCOMPARE(query.pageAnsiCharacters(0, count), ansiCharacters(page));
}

void TestShareQuery::postgresDates_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<QString>("timeZone");
    // SQLite keeps dates as text and writes them as they stand.
    if (TestDatabases::kinds().contains(QStringLiteral("postgres"))) {
        for (const char *zone : {"UTC", "Asia/Shanghai", "America/New_York"})
            TestDatabases::newRow(QStringLiteral("postgres"), zone) << QString::fromLatin1(zone);
    }
}

// PostgreSQL's dates and timestamps are written as they are stored, whatever the server's time
// zone: 1988-04-17 02:30 is a time Shanghai's clocks skipped, which vanished from the packet.
void TestShareQuery::postgresDates()
{
    QFETCH(QString, connection);
    QFETCH(QString, timeZone);
    TimeZoneSwitch zone;
    zone.set(timeZone.toLatin1());
    tzset();
    Database db(connection);
    db.exec(QStringLiteral("create table 时(编号 integer, 日 date, 时刻 timestamp)"));
    db.exec(QStringLiteral("insert into 时 values (1,'2026-01-02','2026-01-02 03:04:05'),"
                           "(2,null,'1988-04-17 02:30:00'),(3,'1999-12-31','2026-07-01 "
                           "00:00:00.25'),(4,'2026-03-08',null)"));
    const QString sql = QStringLiteral("select 编号,日,时刻 from 时 order by 编号");
    const QString rows
        = QStringLiteral("<ROWDATA><ROW 编号=\"1\" 日=\"20260102\" 时刻=\"20260102T03:04:05000\"/>"
                         "<ROW 编号=\"2\" 时刻=\"19880417T02:30:00000\"/>"
                         "<ROW 编号=\"3\" 日=\"19991231\" 时刻=\"20260701T00:00:00250\"/>"
                         "<ROW 编号=\"4\" 日=\"20260308\"/></ROWDATA>");
    ShareQuery query(db);
    query.openPage(sql, {}, 0, 4);
    QVERIFY2(query.pageAnsiCharacters(0, 4).contains(ansiCharacters(rows)),
             query.pageAnsiCharacters(0, 4).constData());
    query.reset();
    query.answerWhole(Envelope::keyText());
    query.open(sql);
    QVERIFY(Envelope::unpack(query.wholeEnvelope()).contains(rows));
}

QTEST_GUILESS_MAIN(TestShareQuery)
#include "tst_sharequery.moc"
