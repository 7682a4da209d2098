/*
 * Checks a SOAP web module from the outside: each test builds a request in memory, passes it to a
 * WebModule and examines the response it returns, with no network involved. A fake service stands
 * behind the module, so a test can check both what was decoded from the XML and how preset results
 * are encoded on the way back. Helper functions build the requests and envelopes and reduce an
 * answer to a map of its values. Each test makes its own service, so no state passes from one test
 * or data row to the next.
 */
#include "soapmessage.h"
#include "webmodule.h"

#include <QDomDocument>
#include <QTest>

using namespace Web;

namespace {

// Records the last call and answers from preset values.
class RecordingService : public ITintoraWeb
{
public:
    // Stays empty until an operation is recorded, which is how tests prove that a request was
    // refused before it reached the service.
    QString lastOperation;
    QStringList lastArgs;
    // Filled by sendAttachment() alone, because the raw bytes do not belong in the text list of
    // lastArgs.
    QByteArray lastBytes;
    CallerInfo lastCaller;
    // Returned by the bool operations. test() ignores it and always returns OK.
    bool answer = true;
    QString reply = QStringLiteral("reply");
    // The bytes that getAttachment() hands out; a test sets them before it makes the call.
    QByteArray stored;
    bool failWithFault = false;

    QString test(const QString &input) override
    {
        record("Test", {input});
        return QStringLiteral("OK");
    }
    bool process(const QString &token,
                 const QString &params,
                 QString &result,
                 const CallerInfo &) override
    {
        // Recording comes before result is overwritten, so the third argument is the value the
        // request carried in, not the reply going out.
        record("Process", {token, params, result});
        result = reply;
        return answer;
    }
    bool request(const QString &token,
                 const QString &params,
                 QString &result,
                 const CallerInfo &) override
    {
        record("Request", {token, params, result});
        result = reply;
        return answer;
    }
    bool dataSynch(const QString &params, const CallerInfo &caller) override
    {
        record("DataSynch", {params});
        lastCaller = caller;
        return answer;
    }
    bool sendAttachment(const QString &token, const QString &name, const QByteArray &data) override
    {
        record("SendAttachment", {token, name});
        lastBytes = data;
        return answer;
    }
    bool getAttachment(const QString &token, const QString &name, QByteArray &data) override
    {
        record("GetAttachment", {token, name});
        data = stored;
        return answer;
    }

private:
    // Every operation calls this first, so a preset fault leaves before any output parameter or
    // last value changes.
    void record(const char *operation, const QStringList &args)
    {
        if (failWithFault)
            throw ServiceFault(QStringLiteral("session could not start"));
        lastOperation = QLatin1String(operation);
        lastArgs = args;
    }
};

WebRequest makeRequest(const QString &method, const QString &path, const QByteArray &body = {})
{
    WebRequest request;
    request.method = method;
    request.pathInfo = path;
    request.host = QStringLiteral("127.0.0.1:8080");
    request.scriptName = QStringLiteral("/WebService/TintoraWeb.dll");
    request.serverName = QStringLiteral("192.168.1.5");
    request.serverPort = QStringLiteral("8080");
    request.remoteAddress = QStringLiteral("10.1.2.3");
    request.body = body;
    return request;
}

// A SOAP call as the client and standard toolkits send it: SOAPAction in quotes.
WebRequest soapPost(const QString &operation, const QByteArray &body)
{
    WebRequest request
        = makeRequest(QStringLiteral("POST"), QStringLiteral("/soap/ITintoraWeb"), body);
    request.soapAction = QStringLiteral("\"urn:TintoraWebIntf-ITintoraWeb#%1\"").arg(operation);
    return request;
}

// Wraps children in a document/literal envelope for the operation. The children go in as raw XML,
// so the caller must escape text values itself, and may pass broken markup on purpose. Both %1
// places get the operation name, and the two-argument arg() replaces in one pass, so a percent
// sign in children is left alone. UTF-8 output suits the XML declaration, which names no encoding.
QByteArray literal(const QString &operation, const QString &children)
{
    return QStringLiteral("<?xml version=\"1.0\"?><s:Envelope "
                          "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                          "<t:%1 xmlns:t=\"urn:TintoraWebIntf-ITintoraWeb\">%2</t:%1>"
                          "</s:Body></s:Envelope>")
        .arg(operation, children)
        .toUtf8();
}

// The answer wrapper's (or the fault's) child texts by local name; "#wrapper" is its own name.
QMap<QString, QString> answerValues(const QByteArray &body)
{
    // The true argument switches on namespace processing; without it localName() would be empty
    // for every element. A body that does not parse gives an empty map, so the caller's
    // comparisons fail instead of crashing.
    QDomDocument doc;
    if (!doc.setContent(body, true))
        return {};
    // Steps from the Envelope to its first child and then to that element's first child. This
    // relies on the Body coming first, so an answer with a Header in front of it would be read
    // wrongly. Missing elements come out as null and give an empty wrapper name.
    const QDomElement wrapper = doc.documentElement().firstChildElement().firstChildElement();
    QMap<QString, QString> values{{QStringLiteral("#wrapper"), wrapper.localName()}};
    // If a name occurs twice, the later element replaces the earlier one.
    for (QDomElement e = wrapper.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        values.insert(e.localName(), e.text());
    return values;
}

} // namespace

// Qt Test calls each private slot as a test, and runs the slot of the same name ending in _data
// first to fill the table. The test then runs once per row, and QFETCH and QTEST look columns up
// by the names given there.
class SoapServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void routes_data();
    void routes();
    void wsdlAddressFollowsHost_data();
    void wsdlAddressFollowsHost();
    void wsdlDescribesEveryOperation();
    void decodesBothStyles_data();
    void decodesBothStyles();
    void valuesSurviveTheRoundTrip();
    void attachmentsTravelAsBase64();
    void badRequestsGetFaults_data();
    void badRequestsGetFaults();
    void serviceFaultBecomesSoapFault();
};

void SoapServiceTest::routes_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");

    QTest::newRow("page") << "GET"
                          << "/" << 200 << QByteArray("text/html");
    // An empty path must give the same page as a single slash.
    QTest::newRow("page without slash") << "GET"
                                        << "" << 200 << QByteArray("text/html");
    QTest::newRow("wsdl list") << "GET"
                               << "/wsdl" << 200 << QByteArray("text/html");
    QTest::newRow("wsdl") << "GET"
                          << "/wsdl/ITintoraWeb" << 200 << QByteArray("text/xml");
    // Differs from the row above in both letter case and method, so neither may matter for the
    // WSDL.
    QTest::newRow("wsdl any case") << "POST"
                                   << "/WSDL/itintoraweb" << 200 << QByteArray("text/xml");
    QTest::newRow("other interface") << "GET"
                                     << "/wsdl/IOther" << 404 << QByteArray("text/plain");
    QTest::newRow("unknown path") << "GET"
                                  << "/admin" << 404 << QByteArray("text/plain");
    // The path is known but the method is wrong, hence 405 and not the 404 of an unknown path.
    QTest::newRow("soap by GET") << "GET"
                                 << "/soap/ITintoraWeb" << 405 << QByteArray("text/plain");
}

void SoapServiceTest::routes()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    RecordingService service;
    const WebResponse response = WebModule(service).handle(makeRequest(method, path));
    QTEST(response.status, "status");
    QFETCH(QByteArray, contentType);
    // Compares the start only, so a charset parameter may follow the type. The actual type is
    // printed on failure.
    QVERIFY2(response.contentType.startsWith(contentType), response.contentType);
    QVERIFY(service.lastOperation.isEmpty());
}

void SoapServiceTest::wsdlAddressFollowsHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("address");

    // The expected address is the host, then the scriptName set by makeRequest(), then the SOAP
    // path.
    const QString path = QStringLiteral("/WebService/TintoraWeb.dll/soap/ITintoraWeb");
    QTest::newRow("name and port") << "erp.example.org:8080"
                                   << "http://erp.example.org:8080" + path;
    // The brackets and colons of an IPv6 literal must pass the host check unchanged.
    QTest::newRow("ipv6") << "[::1]:81"
                          << "http://[::1]:81" + path;
    // A Host header that is not a plain host name is not echoed into the document.
    QTest::newRow("markup") << "x\"/><evil a=\""
                            << "http://192.168.1.5:8080" + path;
    QTest::newRow("missing") << ""
                             << "http://192.168.1.5:8080" + path;
}

void SoapServiceTest::wsdlAddressFollowsHost()
{
    QFETCH(QString, host);
    RecordingService service;
    WebRequest request = makeRequest(QStringLiteral("GET"), QStringLiteral("/wsdl/ITintoraWeb"));
    request.host = host;
    const WebResponse response = WebModule(service).handle(request);
    QDomDocument doc;
    QVERIFY(doc.setContent(response.body, true));
    const QDomNodeList addresses = doc.elementsByTagNameNS(
        QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/"), QStringLiteral("address"));
    // Exactly one address is expected, so the check of the first one below covers the whole
    // document.
    QCOMPARE(addresses.size(), 1);
    QTEST(addresses.at(0).toElement().attribute(QStringLiteral("location")), "address");
}

void SoapServiceTest::wsdlDescribesEveryOperation()
{
    RecordingService service;
    const WebResponse response = WebModule(service).handle(
        makeRequest(QStringLiteral("GET"), QStringLiteral("/wsdl/ITintoraWeb")));
    QDomDocument doc;
    QVERIFY(doc.setContent(response.body, true));
    const QString wsdlNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/");
    const QDomElement root = doc.documentElement();
    QCOMPARE(root.attribute(QStringLiteral("targetNamespace")),
             QStringLiteral("urn:TintoraWebIntf-ITintoraWeb"));
    QCOMPARE(root.elementsByTagNameNS(wsdlNs, QStringLiteral("service"))
                 .at(0)
                 .toElement()
                 .attribute(QStringLiteral("name")),
             QStringLiteral("ITintoraWebservice"));

    // Maps operation name to SOAPAction. The search uses the WSDL SOAP namespace, so it finds the
    // binding's extension elements, which hold the action; the name is on the WSDL operation
    // element around each of them.
    QMap<QString, QString> actions;
    const QDomNodeList ops = root.elementsByTagNameNS(
        QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/"), QStringLiteral("operation"));
    for (int i = 0; i < ops.size(); ++i) {
        const QDomElement op = ops.at(i).toElement();
        actions.insert(op.parentNode().toElement().attribute(QStringLiteral("name")),
                       op.attribute(QStringLiteral("soapAction")));
    }
    const QStringList names{
        "Test", "Process", "Request", "DataSynch", "SendAttachment", "GetAttachment"};
    // QMap returns its keys in sorted order, so the expected names must be sorted as well.
    // Comparing whole lists catches an extra operation as well as a missing one.
    QStringList sortedNames = names;
    sortedNames.sort();
    QCOMPARE(actions.keys(), sortedNames);
    for (const QString &name : names)
        QCOMPARE(actions.value(name), "urn:TintoraWebIntf-ITintoraWeb#" + name);

    // Every wrapper element of the schema, with the parameters as its children.
    QMap<QString, QStringList> elements;
    const QDomNodeList schemaElements = root.elementsByTagNameNS(
        QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("element"));
    for (int i = 0; i < schemaElements.size(); ++i) {
        const QDomElement e = schemaElements.at(i).toElement();
        // Parameters are elements of the same namespace nested inside the wrappers, so they turn
        // up in this search too. Keeping direct children of the schema leaves the wrappers.
        if (e.parentNode().localName() == u"schema") {
            QStringList children;
            const QDomNodeList inner = e.elementsByTagNameNS(
                QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("element"));
            // Joins name and type into one string, such as sToken:xsd:string. The type is compared
            // as written, so the xsd prefix is part of what is expected.
            for (int j = 0; j < inner.size(); ++j)
                children << inner.at(j).toElement().attribute(QStringLiteral("name")) + u':'
                                + inner.at(j).toElement().attribute(QStringLiteral("type"));
            elements.insert(e.attribute(QStringLiteral("name")), children);
        }
    }
    // sResult is passed by reference in the service, so it appears both in the request wrapper and
    // in the response, where it follows the return value.
    QCOMPARE(elements.value("Process"),
             QStringList({"sToken:xsd:string", "Params:xsd:string", "sResult:xsd:string"}));
    QCOMPARE(elements.value("ProcessResponse"),
             QStringList({"return:xsd:boolean", "sResult:xsd:string"}));
    QCOMPARE(elements.value("GetAttachmentResponse"),
             QStringList({"return:xsd:boolean", "Attachment:xsd:base64Binary"}));
    QCOMPARE(elements.value("TestResponse"), QStringList({"return:xsd:string"}));

    // The attachment operations say that they need the login's token.
    QMap<QString, QString> notes;
    const QDomNodeList docs = root.elementsByTagNameNS(
        QStringLiteral("http://schemas.xmlsoap.org/wsdl/"), QStringLiteral("documentation"));
    for (int i = 0; i < docs.size(); ++i)
        notes.insert(docs.at(i).parentNode().toElement().attribute(QStringLiteral("name")),
                     docs.at(i).toElement().text());
    // Exact keys mean that a documentation element under any other name in the WSDL makes this
    // fail.
    QCOMPARE(notes.keys(), QStringList({"GetAttachment", "SendAttachment"}));
    for (const QString &note : notes)
        QVERIFY2(note.startsWith(QLatin1String("sToken: the token that the login answers")),
                 qPrintable(note));
}

void SoapServiceTest::decodesBothStyles_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("typedAnswer");

    QTest::newRow("document/literal")
        << literal("Process", "<sToken>tok</sToken><Params>env</Params><sResult/>") << false;
    // The encoded form: typing attributes, qualified children and a multi-referenced value.
    QTest::newRow("rpc/encoded") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
        "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
        "<NS1:Process xmlns:NS1=\"urn:TintoraWebIntf-ITintoraWeb\">"
        "<sToken xsi:type=\"xsd:string\">tok</sToken><Params href=\"#1\"/>"
        "<sResult xsi:type=\"xsd:string\" xsi:nil=\"true\"/></NS1:Process>"
        "<NS2:string id=\"1\" xsi:type=\"xsd:string\" xmlns:NS2=\"x\">env</NS2:string>"
        "</SOAP-ENV:Body></SOAP-ENV:Envelope>")
                                 << true;
}

// Both rows must reach the service as the same call. In the encoded row Params has no text but
// points with href #1 to the element with id 1, a sibling of the wrapper, whose text is env. The
// nil sResult must arrive as an empty string, like the empty element of the literal row.
void SoapServiceTest::decodesBothStyles()
{
    QFETCH(QByteArray, body);
    RecordingService service;
    const WebResponse response = WebModule(service).handle(soapPost("Process", body));
    QCOMPARE(response.status, 200);
    QCOMPARE(service.lastOperation, QStringLiteral("Process"));
    QCOMPARE(service.lastArgs, QStringList({"tok", "env", ""}));
    const auto values = answerValues(response.body);
    QCOMPARE(values.value("#wrapper"), QStringLiteral("ProcessResponse"));
    QCOMPARE(values.value("return"), QStringLiteral("true"));
    QCOMPARE(values.value("sResult"), QStringLiteral("reply"));
    QFETCH(bool, typedAnswer);
    // The answer follows the style of the request: type attributes appear for the encoded row and
    // are absent for the literal one.
    QCOMPARE(response.body.contains("xsi:type=\"xsd:boolean\""), typedAnswer);
}

void SoapServiceTest::valuesSurviveTheRoundTrip()
{
    RecordingService service;
    // Envelopes carry CR LF line breaks; data packets carry markup and Chinese text.
    service.reply = QStringLiteral("QUJD\r\nREVG\r\n<ROW 名称=\"甲&乙\"/>");
    // A false result is an ordinary answer, not a fault, and sResult must still be delivered with
    // it.
    service.answer = false;
    // XML parsers turn a raw CR LF into a single LF, so the carriage return is sent as the
    // character reference 13. Index 1 of the recorded arguments is Params, after the token.
    const WebResponse response = WebModule(service).handle(soapPost(
        "Request", literal("Request", "<sToken>t</sToken><Params>a&amp;b&#13;\nc</Params>")));
    QCOMPARE(service.lastArgs.at(1), QStringLiteral("a&b\r\nc"));
    const auto values = answerValues(response.body);
    QCOMPARE(values.value("return"), QStringLiteral("false"));
    // The same rule applies on the way back: the texts are equal only if the module wrote each
    // carriage return as a reference and escaped the markup in the reply.
    QCOMPARE(values.value("sResult"), service.reply);
}

void SoapServiceTest::attachmentsTravelAsBase64()
{
    RecordingService service;
    QByteArray bytes;
    // Covers every byte value, including zero, so a conversion through text or a stop at the first
    // zero byte would show. 256 bytes are 85 groups of three plus one byte, so the Base64 text has
    // 344 characters and ends in two padding signs.
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    const QString base64 = QString::fromLatin1(bytes.toBase64());
    // One module serves both calls. It works on this same service object, so values set between
    // the calls take effect.
    WebModule module(service);

    // Line breaks inside the Base64 text are allowed; the token element is optional.
    const QString wrapped = base64.left(40) + "\r\n" + base64.mid(40);
    WebResponse response = module.handle(soapPost(
        "SendAttachment",
        literal("SendAttachment",
                "<sFileName>图片/a.png</sFileName><Attachment>" + wrapped + "</Attachment>")));
    QCOMPARE(response.status, 200);
    // The request had no sToken, and the service receives an empty string in its place.
    QCOMPARE(service.lastArgs, QStringList({"", "图片/a.png"}));
    QCOMPARE(service.lastBytes, bytes);

    service.stored = bytes;
    // Here the token comes last, though the service takes it first, so arguments must be matched
    // by name and not by position. The empty Attachment stands for the output parameter.
    response = module.handle(soapPost(
        "GetAttachment",
        literal("GetAttachment", "<sFileName>a.png</sFileName><Attachment/><sToken>tok</sToken>")));
    QCOMPARE(service.lastArgs, QStringList({"tok", "a.png"}));
    // Compared with the unwrapped text, so the answer must carry the Base64 without line breaks.
    QCOMPARE(answerValues(response.body).value("Attachment"), base64);
}

void SoapServiceTest::badRequestsGetFaults_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("faultCode");
    QTest::addColumn<QString>("action");

    const QString test = QStringLiteral("\"urn:TintoraWebIntf-ITintoraWeb#Test\"");
    QTest::newRow("not xml") << QByteArray("Process=1&sToken=2") << "SOAP-ENV:Client" << test;
    // The closing Envelope tag has 13 characters, so removing 10 leaves it unfinished and the XML
    // is not well formed.
    QTest::newRow("cut off") << literal("Test", "<sInput>x</sInput>").chopped(10)
                             << "SOAP-ENV:Client" << test;
    QTest::newRow("not soap") << QByteArray("<Request><function>1</function></Request>")
                              << "SOAP-ENV:Client" << test;
    // A SOAP 1.2 envelope is told apart by its namespace and gets its own fault code, not the
    // general client one.
    QTest::newRow("soap 1.2") << QByteArray("<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/"
                                            "soap-envelope\"><e:Body/></e:Envelope>")
                              << "SOAP-ENV:VersionMismatch" << test;
    QTest::newRow("empty body") << QByteArray("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/"
                                              "soap/envelope/\"><e:Body/></e:Envelope>")
                                << "SOAP-ENV:Client" << test;
    QTest::newRow("unknown operation") << literal("DropTables", "") << "SOAP-ENV:Client" << test;
    // Replaces the namespace in the body alone; the action still names the right service.
    QTest::newRow("foreign namespace")
        << literal("Test", "").replace("urn:TintoraWebIntf-ITintoraWeb", "urn:other")
        << "SOAP-ENV:Client" << test;
    QTest::newRow("bad base64") << literal("SendAttachment",
                                           "<sFileName>a</sFileName><Attachment>@@@</Attachment>")
                                << "SOAP-ENV:Client" << test;
    // Entity b stands for ten times the ten characters of a, just 100 in all, so the fault is
    // expected even when the expanded text is small.
    QTest::newRow("entity expansion")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY a \"aaaaaaaaaa\">"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                      "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
                      "<t:Test xmlns:t=\"urn:TintoraWebIntf-ITintoraWeb\"><sInput>&b;</sInput>"
                      "</t:Test></e:Body></e:Envelope>")
        << "SOAP-ENV:Client" << test;
    // The body is a valid Test call under the matching action, so the header entry marked as
    // mandatory is the one reason for the fault.
    QTest::newRow("must understand")
        << QByteArray("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                      "<e:Header><h:Tx xmlns:h=\"urn:h\" e:mustUnderstand=\"1\"/></e:Header>"
                      "<e:Body><t:Test xmlns:t=\"urn:TintoraWebIntf-ITintoraWeb\"/></e:Body>"
                      "</e:Envelope>")
        << "SOAP-ENV:MustUnderstand" << test;
    // The operation runs only under its own SOAPAction: not under another one's, not without.
    const QByteArray process = literal("Process", "<sToken>t</sToken><Params>p</Params>");
    QTest::newRow("action of another operation") << process << "SOAP-ENV:Client" << test;
    // The operation name after the hash is right and the part before it is not, so the whole
    // action has to match.
    QTest::newRow("action of another service") << process << "SOAP-ENV:Client"
                                               << "\"urn:Other-IOther#Process\"";
    // A null string stands for a request without the header, while the next row sends the header
    // with just a pair of quotes.
    QTest::newRow("no action") << process << "SOAP-ENV:Client" << QString();
    QTest::newRow("empty action") << process << "SOAP-ENV:Client"
                                  << "\"\"";
    QTest::newRow("deep nesting") << literal("Test", QString("<a>").repeated(100))
                                  << "SOAP-ENV:Client" << test;
}

void SoapServiceTest::badRequestsGetFaults()
{
    QFETCH(QByteArray, body);
    RecordingService service;
    QFETCH(QString, action);
    // The operation name given here has no effect, because the row's own action replaces it on the
    // next line.
    WebRequest request = soapPost("Test", body);
    request.soapAction = action;
    const WebResponse response = WebModule(service).handle(request);
    // SOAP 1.1 over HTTP sends faults with status 500, even when the client is to blame; the fault
    // code tells the two cases apart.
    QCOMPARE(response.status, 500);
    const auto values = answerValues(response.body);
    QCOMPARE(values.value("#wrapper"), QStringLiteral("Fault"));
    QTEST(values.value("faultcode"), "faultCode");
    QVERIFY(!values.value("faultstring").isEmpty());
    // A fault alone is not enough: the service must not have been called either.
    QVERIFY(service.lastOperation.isEmpty());
}

// The request is well formed and reaches the service, whose ServiceFault must come back as a
// Server fault with its message unchanged, not escape from handle().
void SoapServiceTest::serviceFaultBecomesSoapFault()
{
    RecordingService service;
    service.failWithFault = true;
    const WebResponse response = WebModule(service).handle(
        soapPost("GetAttachment", literal("GetAttachment", "<sFileName>a</sFileName>")));
    QCOMPARE(response.status, 500);
    const auto values = answerValues(response.body);
    QCOMPARE(values.value("faultcode"), QStringLiteral("SOAP-ENV:Server"));
    QCOMPARE(values.value("faultstring"), QStringLiteral("session could not start"));
}

// Provides a main() that runs the tests without a GUI. The moc output is included below because
// the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(SoapServiceTest)
#include "tst_soapservice.moc"
