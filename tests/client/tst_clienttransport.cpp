/*
 * Sends the client's commands, queries and attachments over loopback sockets and checks what comes
 * back, what the user is shown and what the server received. The field socketConnect picks the
 * way: 1 goes to the fake SOAP service, 0 to an application server played by RawServer, and the
 * unknown value 2 calls nothing. A test usually installs a handler on the shared fake service,
 * calls through a ClientModel and then reads the recorded messages and calls. Transport keeps its
 * interface between calls, so init() must release it first, and the number of "Test" calls tells
 * how often a new one was made.
 */
#include "clientapp.h"
#include "clientmodel.h"
#include "clientstate.h"
#include "envelope.h"
#include "fakesoapserver.h"
#include "messages.h"
#include "paramdoc.h"
#include "protocol.h"
#include "testfiles.h"
#include "transport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Common;
using namespace Client;

using Answer = FakeSoapServer::Answer;
using Call = FakeSoapServer::Call;

namespace {

// Builds the smallest command document. A handler can unpack it again and choose its answer by
// "operation", as the test with two overlapping calls does.
QString command(int function, int operation)
{
    QString doc;
    ParamDoc::setParam(doc, "function", function);
    ParamDoc::setParam(doc, "operation", operation);
    return doc;
}

// A loopback port where nobody listens.
QString closedHost()
{
    // Port 0 lets the system choose a free port. The number is read while the server still
    // listens; its destructor then closes the port, so a connection is refused at once and need
    // not run into the timeout.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return QString("127.0.0.1:%1").arg(server.serverPort());
}

// An application server stand-in on its own thread that accepts connections and answers every
// read with the given bytes (nothing at all when they are empty).
class RawServer
{
public:
    // Binding and listening are finished before the thread starts, so host() is valid as soon as
    // the constructor returns and an early connection waits in the backlog.
    explicit RawServer(QByteArray answer)
        : m_answer(std::move(answer))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 8);
        // The address was bound with port 0, so the port chosen by the system has to be asked for;
        // it comes in network byte order.
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }

    // The flag is set before the shutdown, which wakes the thread blocked in accept(), and join()
    // comes last because destroying a running std::thread ends the program. The shutdown covers
    // the listener only, so a client must have closed its connection by then for recv() to return.
    ~RawServer()
    {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }

    QString host() const { return QString("127.0.0.1:%1").arg(m_port); }

private:
    // Serves one connection at a time until the peer closes it. The answer goes out once for each
    // successful read, not once for each request, so a request arriving in two pieces is answered
    // twice.
    void serve()
    {
        while (!m_stop) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            // Also the normal way out, taken once the destructor has shut the listener down.
            if (client < 0)
                return;
            char buffer[4096];
            while (!m_stop) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                // MSG_NOSIGNAL matters because the client may already have hung up, and the
                // resulting SIGPIPE would end the whole test program.
                if (!m_answer.isEmpty())
                    ::send(client, m_answer.constData(), m_answer.size(), MSG_NOSIGNAL);
            }
            ::close(client);
        }
    }

    QByteArray m_answer;
    int m_listener = -1;
    quint16 m_port = 0;
    // Written by the destructor's thread and read by the serving thread, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class TestClientTransport : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first call. On Unix QDir::tempPath() follows TMPDIR, so the tests can
    // find the attachment cache through the same function, and nothing lands in the user's real
    // folders.
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        // The attachment cache and the server registration live under these folders.
        qputenv("TMPDIR", m_temp.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_temp.filePath("config").toLocal8Bit());
    }

    void init()
    {
        // Without the release an interface left by the previous test would be used again, and a
        // test expecting one "Test" call would count none.
        Transport::release();
        resetClientState();
        Transport::setCallTimeoutMs(3000);
        clientState().socketConnect = 1;
        clientState().remoteComputer = m_server.host();
        clientState().sessionToken = "0123456789abcdef0123456789abcdef";
        m_server.clearCalls();
        // The default handler answers only the interface check and turns any other operation into
        // a fault, so a test that expects a successful call must install its own handler.
        m_server.setHandler([](const Call &call) {
            if (call.operation == "Test")
                return FakeSoapServer::reply("Test", {{"return", "OK"}});
            return FakeSoapServer::fault("unexpected");
        });
    }

    // An accepted command comes back unpacked; the call carries the token first and the packed
    // document, with the service's SOAPAction. Test is called once for the interface.
    void acceptedCommandIsUnpacked()
    {
        m_server.setHandler([](const Call &call) {
            if (call.operation == "Test")
                return FakeSoapServer::reply("Test", {{"return", "OK"}});
            QString reply;
            ParamDoc::setParam(reply, "SerialNumber", "SH20260301001");
            return FakeSoapServer::reply(call.operation,
                                         {{"return", "true"}, {"sResult", Envelope::pack(reply)}});
        });
        ClientModel model;
        QString reply;
        QVERIFY(model.process(command(100012, 200205), reply));
        QCOMPARE(ParamDoc::getParam(reply, "SerialNumber"), QString("SH20260301001"));
        // The second call must go through the interface that the first one made, which is why
        // "Test" is counted once below.
        QVERIFY(model.process(command(100012, 200205), reply));

        QCOMPARE(m_server.count("Test"), 1);
        // Calls are kept in order of arrival: index 0 is the interface check, index 1 the first
        // Process.
        const Call &test = m_server.calls().first();
        QCOMPARE(test.parts.value("sInput"), QString("TintoraWeb"));
        const Call &process = m_server.calls().at(1);
        QCOMPARE(process.path, QString("/WebService/TintoraWeb.dll/soap/ITintoraWeb"));
        QCOMPARE(process.soapAction, QByteArray("\"urn:TintoraWebIntf-ITintoraWeb#Process\""));
        QCOMPARE(process.parts.value("sToken"), clientState().sessionToken);
        QCOMPARE(ParamDoc::getParam(Envelope::unpack(process.parts.value("Params")), "operation"),
                 QString("200205"));
    }

    // A refused command hands the plain text back and shows nothing; a refused query shows the
    // text itself, once, and leaves the caller's data alone.
    void refusalsReachTheCallerOrTheUserOnce()
    {
        m_server.setHandler([](const Call &call) {
            if (call.operation == "Test")
                return FakeSoapServer::reply("Test", {{"return", "OK"}});
            return FakeSoapServer::reply(call.operation,
                                         {{"return", "false"}, {"sResult", "记录已经存在!"}});
        });
        MessageRecorder recorder;
        ClientModel model;
        QString reply;
        QVERIFY(!model.process(command(100005, 200401), reply));
        QCOMPARE(reply, QString("记录已经存在!"));
        QVERIFY(recorder.texts().isEmpty());

        // A marker text: a refused query must return false without touching it, whereas the
        // command above hands the refusal back in its reply.
        QString data = "before";
        QVERIFY(!model.request(command(100005, 300001), data));
        QCOMPARE(data, QString("before"));
        QCOMPARE(recorder.texts(), QStringList{"记录已经存在!"});
        QCOMPARE(recorder.messages().first().title, QString("提示"));
    }

    // A token the service no longer knows asks for a new login: the client logs in again (the
    // handler stands in for the login box and its new token) and sends the command and the query
    // once more with the new token. A declined login answers the same words, and the calls after it send nothing.
    void lostTokenLogsInAgainAndSendsOnce()
    {
        const QString fresh = "fedcba9876543210fedcba9876543210";
        // Plays a service that knows only the fresh token and refuses any other with the
        // session-lost text, whatever the operation.
        m_server.setHandler([fresh](const Call &call) {
            if (call.operation == "Test")
                return FakeSoapServer::reply("Test", {{"return", "OK"}});
            if (call.parts.value("sToken") != fresh)
                return FakeSoapServer::reply(
                    call.operation, {{"return", "false"}, {"sResult", Protocol::SessionLostText}});
            return FakeSoapServer::reply(call.operation,
                                         {{"return", "true"}, {"sResult", Envelope::pack("<a/>")}});
        });
        int logins = 0;
        // Returning true asks for the refused call to be sent again, so the new token must be in
        // the state before that.
        Transport::setReLoginHandler([&] {
            ++logins;
            clientState().sessionToken = fresh;
            Transport::markLoggedIn();
            return true;
        });
        // The handlers capture local variables by reference and must not outlive this function.
        // The guard removes them even when a failed check returns early, and it covers the second
        // handler set below as well.
        const auto cleanup = qScopeGuard([] { Transport::setReLoginHandler({}); });
        ClientModel model;
        QString reply;
        QVERIFY2(model.process(command(100005, 200401), reply), qPrintable(reply));
        QString data;
        QVERIFY(model.request(command(100005, 300001), data));
        // Process arrives twice, refused with the old token and repeated with the fresh one. The
        // query already starts with the fresh token, so one Request and one login are enough.
        QCOMPARE(logins, 1);
        QCOMPARE(m_server.count("Process"), 2);
        QCOMPARE(m_server.count("Request"), 1);

        // Going back to the old token makes the service refuse again, this time with a login that
        // is declined.
        clientState().sessionToken = "0123456789abcdef0123456789abcdef";
        Transport::setReLoginHandler([&] {
            ++logins;
            return false;
        });
        QVERIFY(!model.process(command(100005, 200401), reply));
        QCOMPARE(reply, Transport::sessionLostText());
        QVERIFY(!model.process(command(100005, 200401), reply));
        QCOMPARE(reply, Transport::sessionLostText());
        // The first command after the switch is sent, refused and leads to login attempt 2, making
        // Process 3. The second gets the same text without a call or another login, so both counts
        // stay.
        QCOMPARE(logins, 2);
        QCOMPARE(m_server.count("Process"), 3);
    }

    void testAnswerOtherThanOkIsShownWhenTheInterfaceIsMade_data()
    {
        // The column "messages" is the total over two commands. The value 1 for the other text
        // means that it is shown when the interface is made and not again on the second command.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("messages");
        QTest::newRow("OK") << "OK" << 0;
        QTest::newRow("lower case ok") << "ok" << 0;
        QTest::newRow("other text") << "服务维护中" << 1;
    }

    void testAnswerOtherThanOkIsShownWhenTheInterfaceIsMade()
    {
        QFETCH(QString, answer);
        QFETCH(int, messages);
        m_server.setHandler([answer](const Call &call) {
            if (call.operation == "Test")
                return FakeSoapServer::reply("Test", {{"return", answer}});
            return FakeSoapServer::reply(call.operation, {{"return", "false"}, {"sResult", "x"}});
        });
        MessageRecorder recorder;
        ClientModel model;
        QString reply;
        model.process(command(100001, 200202), reply);
        model.process(command(100001, 200202), reply);
        QCOMPARE(recorder.messages().size(), messages);
        QCOMPARE(m_server.count("Process"), 2); // calls go on through the interface
    }

    // Whatever goes wrong on the way, a command answers false with a text, a query stays silent,
    // nothing hangs, and the next call makes a new interface (Test again).
    void brokenAnswersTakeTheErrorPath_data()
    {
        // The number selects the case in the handler's switch below, so rows and cases must be
        // kept in step; 5 is handled by the default branch.
        QTest::addColumn<int>("kind");
        QTest::newRow("not xml") << 0;
        QTest::newRow("http 404") << 1;
        QTest::newRow("soap fault") << 2;
        QTest::newRow("no answer") << 3;
        QTest::newRow("flag not boolean") << 4;
        QTest::newRow("reply not an envelope") << 5;
    }

    void brokenAnswersTakeTheErrorPath()
    {
        QFETCH(int, kind);
        // Bounds the "no answer" row, where both the command and the query have to wait for the
        // timeout.
        Transport::setCallTimeoutMs(600);
        m_server.setHandler([kind](const Call &call) {
            // The interface check succeeds in every row, so the failure lies in the call itself.
            if (call.operation == "Test")
                return FakeSoapServer::reply("Test", {{"return", "OK"}});
            Answer answer;
            switch (kind) {
            case 0:
                answer.body = "<<<garbage";
                break;
            case 1:
                answer.status = 404;
                answer.body = "not here";
                break;
            case 2:
                answer = FakeSoapServer::fault("服务端异常");
                break;
            case 3:
                answer.silent = true;
                break;
            case 4:
                answer = FakeSoapServer::reply(call.operation, {{"return", "maybe"}});
                break;
            default:
                // The flag says accepted, but the result cannot be unpacked; the command must
                // still end as failed.
                answer = FakeSoapServer::reply(call.operation,
                                               {{"return", "true"}, {"sResult", "!!not base64!!"}});
            }
            return answer;
        });
        MessageRecorder recorder;
        ClientModel model;
        QString reply;
        QVERIFY(!model.process(command(100001, 200202), reply));
        QVERIFY(!reply.isEmpty());
        if (kind == 2)
            QCOMPARE(reply, QString("服务端异常"));
        // The failed command dropped the interface, so the query below has to make a new one. That
        // gives the two "Test" calls counted at the end.
        QVERIFY(!Transport::hasWebService());

        QString data = "before";
        QVERIFY(!model.request(command(100005, 300001), data));
        QCOMPARE(data, QString("before"));
        QVERIFY(recorder.texts().isEmpty());
        QCOMPARE(m_server.count("Test"), 2);
    }

    // A call started while another one waits (a timer of a screen) and failing drops the cached
    // interface; the waiting call still gets its answer.
    void failedCallWhileAnotherWaitsLeavesItsInterface()
    {
        // Operation 1 is refused after 400 ms and anything else fails at once, so the inner call
        // can start and finish while the outer one is still waiting.
        m_server.setHandler([](const Call &call) {
            if (call.operation == "Test")
                return FakeSoapServer::reply("Test", {{"return", "OK"}});
            if (ParamDoc::getParam(Envelope::unpack(call.parts.value("Params")), "operation")
                == "1") {
                Answer answer = FakeSoapServer::reply(call.operation,
                                                      {{"return", "false"}, {"sResult", "慢"}});
                answer.delayMs = 400;
                return answer;
            }
            return FakeSoapServer::fault("坏");
        });
        ClientModel model;
        QString inner;
        bool innerDone = false;
        // Fires 50 ms into the outer call and therefore needs process() to run an event loop while
        // it waits. A failing QVERIFY leaves only the lambda, so innerDone stays false and the
        // check further down reports it.
        QTimer::singleShot(50, [&] {
            ClientModel other;
            QVERIFY(!other.process(command(100001, 2), inner));
            innerDone = true;
        });
        QString reply;
        QVERIFY(!model.process(command(100001, 1), reply));
        QVERIFY(innerDone);
        // The two texts differ, so answers handed to the wrong caller would be noticed.
        QCOMPARE(inner, QString("坏"));
        QCOMPARE(reply, QString("慢"));
    }

    void unreachableServiceInBothModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("web service") << 1;
        QTest::newRow("application server") << 0;
    }

    void unreachableServiceInBothModes()
    {
        QFETCH(int, mode);
        clientState().socketConnect = mode;
        clientState().remoteComputer = closedHost();
        MessageRecorder recorder;
        ClientModel model;
        model.connect();
        // In web service mode connect() counts as connected although nobody listens, and the
        // failure appears with the first call. In application server mode connect() itself fails
        // and leaves one log line.
        QCOMPARE(model.connected(), mode == 1);
        QCOMPARE(clientState().logList.size(), mode == 0 ? 1 : 0);
        QString reply;
        QVERIFY(!model.process(command(100001, 200202), reply));
        QVERIFY(!reply.isEmpty());
        QString data;
        QVERIFY(!model.request(command(100002, 300001), data));
        QStringList names;
        QVERIFY(!model.getFieldValues(command(100002, 300001), "UID", names));
        QVERIFY(names.isEmpty());
        QVERIFY(recorder.texts().isEmpty());
    }

    // The application server's transport: a peer that never answers times out, one that answers
    // garbage fails at once; both take the error path.
    void brokenApplicationServer_data()
    {
        // An empty answer makes RawServer read and stay silent, which tests the timeout; the other
        // rows must fail on their content.
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no answer") << QByteArray();
        QTest::newRow("not a frame") << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n");
        // The announced length 5 matches the five braces, so the frame is complete and the failure
        // has to come from decoding its body.
        QTest::newRow("frame of garbage") << QByteArray("Content-Length: 5\r\n\r\n{{{{{");
    }

    void brokenApplicationServer()
    {
        QFETCH(QByteArray, answer);
        // Declared before the model so that it is destroyed after it; its destructor waits for the
        // connection to end.
        RawServer server(answer);
        Transport::setCallTimeoutMs(700);
        clientState().socketConnect = 0;
        clientState().remoteComputer = server.host();
        MessageRecorder recorder;
        ClientModel model;
        model.connect();
        QVERIFY(!model.connected());
        // Checked before any command is sent, so the single entry belongs to connect().
        QCOMPARE(clientState().logList.size(), 1);
        QString reply;
        QVERIFY(!model.process(command(100001, 200202), reply));
        QVERIFY(!reply.isEmpty());
        QString data = "before";
        QVERIFY(!model.request(command(100002, 300001), data));
        QCOMPARE(data, QString("before"));
        QVERIFY(recorder.texts().isEmpty());
    }

    void unknownModeCallsNothing()
    {
        clientState().socketConnect = 2;
        MessageRecorder recorder;
        ClientModel model;
        QVERIFY(!model.connected());
        // With an unknown mode the command must leave even the caller's reply as it was, unlike
        // the error path, which fills in a text.
        QString reply = "kept";
        QVERIFY(!model.process(command(100001, 200202), reply));
        QCOMPARE(reply, QString("kept"));
        QString data;
        QVERIFY(!model.request(command(100001, 200202), data));
        // A list holding one empty string, not an empty list: the refused query shows exactly one
        // message, without text.
        QCOMPARE(recorder.texts(), QStringList{QString()});
        QVERIFY(model.getAttachment("配方", "a.jpg").isEmpty());
        QVERIFY(m_server.calls().isEmpty());
    }

    // A download replaces the cached copy; a failed one leaves no stale copy behind.
    void attachmentDownloadFillsTheCache()
    {
        // The length is given because the data holds a zero byte; without it the array would end
        // after 6 bytes and not cover all 12.
        QByteArray stored = QByteArray("\x89PNG\r\n\x00 data", 12);
        bool present = true;
        // Captures the locals by reference, so that changing present below changes the answers. It
        // is valid only during this test; init() installs another handler before the next one.
        m_server.setHandler([&](const Call &call) {
            if (call.operation == "Test")
                return FakeSoapServer::reply("Test", {{"return", "OK"}});
            if (present)
                return FakeSoapServer::reply(
                    call.operation,
                    {{"return", "true"}, {"Attachment", QString::fromLatin1(stored.toBase64())}});
            return FakeSoapServer::reply(call.operation, {{"return", "false"}});
        });
        ClientModel model;
        const QString path = model.getAttachment("配方", "色卡.png");
        QCOMPARE(path, QDir::tempPath() + "/TintoraClt/色卡.png");
        QCOMPARE(TestFiles::read(path), stored);
        QCOMPARE(m_server.calls().last().parts.value("sFileName"), QString("配方/色卡.png"));
        QCOMPARE(m_server.calls().last().parts.value("sToken"), clientState().sessionToken);

        // From here on the server refuses. The copy fetched above is still on disk and must be
        // gone after the failed download, or a caller could take it for the current one.
        present = false;
        QVERIFY(model.getAttachment("配方", "色卡.png").isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    void attachmentNamesStayInTheCache_data()
    {
        // Each name would lead outside the cache folder, into a sub folder or to no file at all.
        // The backslash is refused too, although Linux allows it in a file name.
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../evil.sh";
        QTest::newRow("sub folder") << "a/b.jpg";
        QTest::newRow("backslash") << "..\\b.jpg";
        QTest::newRow("absolute") << "/etc/passwd";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("empty") << "";
    }

    void attachmentNamesStayInTheCache()
    {
        QFETCH(QString, name);
        ClientModel model;
        QVERIFY(model.getAttachment("配方", name).isEmpty());
        // Not even the interface check may arrive: the name has to be refused before anything is
        // sent.
        QVERIFY(m_server.calls().isEmpty());
    }

    // A cache folder name taken by a link is not written through.
    void cacheFolderTakenByALinkIsNotUsed()
    {
        QTemporaryDir elsewhere;
        // Moves aside a cache folder left by an earlier test. The result is not checked, because
        // the folder does not exist when this test runs alone.
        QDir(QDir::tempPath()).rename("TintoraClt", "TintoraClt.moved");
        QVERIFY(QFile::link(elsewhere.path(), QDir::tempPath() + "/TintoraClt"));
        ClientModel model;
        QVERIFY(model.getAttachment("配方", "a.png").isEmpty());
        QVERIFY(m_server.calls().isEmpty());
        // Removes the link itself and not the folder it points to, which frees the name for the
        // real cache folder to be moved back.
        QVERIFY(QFile::remove(QDir::tempPath() + "/TintoraClt"));
        QDir(QDir::tempPath()).rename("TintoraClt.moved", "TintoraClt");
    }

    void attachmentUploadSendsTheFile()
    {
        QStringList names;
        QByteArray received;
        m_server.setHandler([&](const Call &call) {
            if (call.operation == "Test")
                return FakeSoapServer::reply("Test", {{"return", "OK"}});
            // Looked up before the name is added, so the first upload of a name is accepted and a
            // repeated one refused.
            const bool known = names.contains(call.parts.value("sFileName"));
            names.append(call.parts.value("sFileName"));
            received = QByteArray::fromBase64(call.parts.value("Attachment").toLatin1());
            return FakeSoapServer::reply(call.operation, {{"return", known ? "false" : "true"}});
        });
        const QString local = m_temp.filePath("配方图.jpg");
        QVERIFY(TestFiles::write(local, "jpeg bytes"));

        ClientModel model;
        QVERIFY(model.sendAttachment("配方", local));
        QCOMPARE(names, QStringList{"配方/配方图.jpg"});
        QCOMPARE(received, QByteArray("jpeg bytes"));
        QCOMPARE(m_server.calls().last().parts.value("sToken"), clientState().sessionToken);
        QVERIFY(!model.sendAttachment("配方", local)); // the server holds it already
        // The count is taken after the refused upload; a missing local file must fail without
        // adding a call to it.
        const int calls = m_server.calls().size();
        QVERIFY(!model.sendAttachment("配方", m_temp.filePath("missing.jpg")));
        QCOMPARE(m_server.calls().size(), calls);
    }

private:
    QTemporaryDir m_temp;
    // One server serves all tests and keeps its host, so init() clears the recorded calls and the
    // handler instead of starting a new one.
    FakeSoapServer m_server;
};

// The application object made here supplies the event loop that the timer test and the waiting
// calls need.
QTEST_MAIN(TestClientTransport)

#include "tst_clienttransport.moc"
