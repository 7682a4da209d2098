#include "database.h"
#include "schema.h"
#include "servicecalls.h"
#include "sqlquery.h"
#include "testdatabase.h"
#include "webhostprocess.h"

#include <QJsonArray>
#include <QTest>

namespace {

QJsonObject bytes(const QByteArray &data)
{
    return {{"base64", QString::fromLatin1(data.toBase64())}};
}

// One part of a call's answer.
QJsonValue part(const QJsonObject &reply, const char *name)
{
    return reply.value("result").toObject().value(QLatin1String(name));
}

QByteArray bytesOf(const QJsonValue &value)
{
    return QByteArray::fromBase64(value.toObject().value("base64").toString().toLatin1());
}

} // namespace

// The web host with the service library, called by a SOAP client that is not ours (zeep reads
// the WSDL and calls every operation) and by plain HTTP requests that are not SOAP at all.
class WebHostTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hostServesPagesAndRefusesBadRequests();
    void zeepCallsEveryOperation_data();
    void zeepCallsEveryOperation();
};

void WebHostTest::initTestCase()
{
    if (!SoapDriver::available())
        QSKIP("python3-zeep is not installed");
}

void WebHostTest::hostServesPagesAndRefusesBadRequests()
{
    WebHostProcess host;
    QVERIFY(host.start({}, 64 * 1024));
    const QString url = host.serviceUrl();

    HttpReply reply = httpRequest(url + "/");
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.body.contains("ITintoraWeb"));
    reply = httpRequest(url + "/wsdl/ITintoraWeb");
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.body.contains(url.toUtf8() + "/soap/ITintoraWeb"));
    QCOMPARE(httpRequest(url.left(url.lastIndexOf(u'/')) + "/Missing.dll/").status, 404);

    const QString soap = url + "/soap/ITintoraWeb";
    for (const QByteArray &body :
         {QByteArray("not xml at all"),
          QByteArray("<Request><function>100001</function></Request>"),
          QByteArray(
              "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
              "<t:Drop xmlns:t=\"urn:TintoraWebIntf-ITintoraWeb\"/></s:Body></s:Envelope>")}) {
        reply = httpRequest(soap, body);
        QCOMPARE(reply.status, 500);
        QVERIFY(reply.body.contains("faultstring"));
    }
    QCOMPARE(httpRequest(soap, QByteArray(70 * 1024, 'x')).status, 413);
    QCOMPARE(chunkedPost(soap, QByteArray(70 * 1024, 'x')), 413);

    // The host keeps serving after all of them.
    QCOMPARE(httpRequest(url + "/").status, 200);
}

void WebHostTest::zeepCallsEveryOperation_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

void WebHostTest::zeepCallsEveryOperation()
{
    QFETCH(QString, connection);
    {
        Database db(connection);
        Schema::create(db, QStringLiteral("system"));
    }
    WebHostProcess host;
    // Synchronization on, but this caller (loopback) is not a listed peer.
    QVERIFY(
        host.start({"DataConnectStr=" + connection, "Synchronization=1", "SynchPeers=10.9.9.9"}));
    SoapDriver zeep;
    QVERIFY(zeep.start(host.serviceUrl() + "/wsdl/ITintoraWeb"));

    QJsonObject reply = zeep.call("Test", {{"sInput", "TintoraWeb"}});
    QCOMPARE(part(reply, "return").toString(), QStringLiteral("OK"));

    reply = zeep.call("Process",
                      {{"sToken", ""}, {"Params", ServiceCalls::login()}, {"sResult", ""}});
    QVERIFY(part(reply, "return").toBool());
    const QString token = ServiceCalls::tokenOf(part(reply, "sResult").toString());
    QCOMPARE(token.size(), 32);

    // 26 records added with the token, then read back a page at a time.
    constexpr int Records = 26;
    for (int i = 0; i < Records; ++i) {
        reply
            = zeep.call("Process",
                        {{"sToken", token},
                         {"Params", ServiceCalls::addInvoiceData(QStringLiteral("公司%1").arg(i))},
                         {"sResult", ""}});
        QVERIFY2(part(reply, "return").toBool(), qPrintable(part(reply, "sResult").toString()));
    }
    const bool offsetPaging = Database(connection).offsetPaging();
    for (const auto &[recNo, rows, count] : {std::tuple{0, 24, offsetPaging ? 25 : Records},
                                             std::tuple{24, 2, offsetPaging ? 48 : Records}}) {
        reply = zeep.call("Request",
                          {{"sToken", token}, {"Params", ServiceCalls::listInvoiceData(recNo)}});
        QVERIFY(part(reply, "return").toBool());
        int recordCount = -1;
        DataPacket page;
        QVERIFY(ServiceCalls::readPage(part(reply, "sResult").toString(), &recordCount, &page));
        QCOMPARE(page.currentRows().size(), rows);
        QCOMPARE(recordCount, count);
    }

    // An unknown token and one of an earlier day are both refused.
    const QString old = md5Hex(QStringLiteral("old"));
    {
        Database db(connection);
        SqlQuery(
            db, QStringLiteral("insert into TokenList(sToken,uid,CreateDateTime) values(:t,:u,:d)"))
            .bind(":t", old)
            .bind(":u", QStringLiteral("system"))
            .bind(":d", QDate::currentDate().addDays(-1))
            .exec();
    }
    for (const QString &refused : {md5Hex(QStringLiteral("unknown")), old}) {
        reply = zeep.call("Process",
                          {{"sToken", refused},
                           {"Params", ServiceCalls::addInvoiceData(QStringLiteral("拒绝"))},
                           {"sResult", ""}});
        QVERIFY(!part(reply, "return").toBool());
        QCOMPARE(part(reply, "sResult").toString(), QStringLiteral("您没有使用这项功能的权限!"));
    }

    // Attachments: larger than the part of a body the host hands over at once.
    QByteArray picture(200 * 1024, '\0');
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 7);
    const QJsonObject send{
        {"sFileName", "客户/照片.png"}, {"Attachment", bytes(picture)}, {"sToken", token}};
    QVERIFY(part(zeep.call("SendAttachment", send), "return").toBool());
    QVERIFY(!part(zeep.call("SendAttachment", send), "return").toBool());
    QJsonObject withoutToken = send;
    withoutToken.remove("sToken");
    withoutToken["sFileName"] = "客户/其它.png";
    QVERIFY(!part(zeep.call("SendAttachment", withoutToken), "return").toBool());
    reply = zeep.call("GetAttachment", {{"sFileName", "客户/照片.png"}, {"sToken", token}});
    QVERIFY(part(reply, "return").toBool());
    QCOMPARE(bytesOf(part(reply, "Attachment")), picture);
    QVERIFY(QFile::exists(host.folder() + "/多媒体/客户/照片.png"));

    // DataSynch from a peer that is not listed changes nothing.
    reply = zeep.call("DataSynch",
                      {{"Params", ServiceCalls::addInvoiceData(QStringLiteral("同步"))}});
    QVERIFY(reply.value("ok").toBool());
    QVERIFY(!part(reply, "return").toBool());
    Database db(connection);
    QCOMPARE(SqlQuery(db, QStringLiteral("select count(*) from 开票资料")).scalar().toInt(),
             Records);
}

QTEST_GUILESS_MAIN(WebHostTest)
#include "tst_webhost.moc"
