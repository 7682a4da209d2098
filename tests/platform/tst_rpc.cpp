/*
 * Exercises the RPC layer at three levels: the frame reader and result codec fed directly, a real
 * server on a free port driven by raw peers or by clients, and the registration file with the
 * launch of a registered program. In the server tests each connection gets a FakeSession that
 * writes into one SessionLog, and a test compares both the replies and that log. The log must
 * outlive the server, because sessions still write to it while they end. Where two sessions must
 * overlap, the commands "wait" and "open" let them meet inside the server, so the proof does not
 * hang on timing.
 */
#include "rawpeer.h"
#include "rpcclient.h"
#include "rpcprotocol.h"
#include "rpcregistration.h"
#include "rpcserver.h"
#include "serverprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

using namespace Rpc;

namespace {

// What the fake sessions did, shared by all sessions of one server.
struct SessionLog
{
    // Held by the sessions while they touch the counters, maps and call list below, since they run
    // on several server threads. It is not recursive: record() takes it itself, so a caller must
    // not hold it already. The semaphore needs no lock.
    QMutex mutex;
    // Doubles as the source of the session numbers, which therefore start at 1.
    int created = 0;
    int destroyed = 0;
    // From session number to the thread that ran the constructor. The pointers here and in the
    // next map are only compared, never followed, so it does not matter that a thread may be gone
    // by then.
    QMap<int, QThread *> createdOn;
    QMap<int, QThread *> destroyedOn;
    QStringList calls;
    // Common to all sessions of the server, so a name sent by one session is taken for the others
    // too.
    QMap<QString, QByteArray> files;
    // Starts without a permit. "open" adds one and "wait" takes one, so the pair also works when
    // "open" happens to come first.
    QSemaphore gate;

    void record(const QString &call)
    {
        QMutexLocker lock(&mutex);
        calls << call;
    }

    // Lets the test's thread poll for a call that is still running while session threads go on
    // appending.
    bool hasCall(const QString &call)
    {
        QMutexLocker lock(&mutex);
        return calls.contains(call);
    }
};

// A session that echoes, stores attachments in memory and reacts to a few command texts.
class FakeSession : public RpcSession
{
public:
    // The count is raised and taken as the number under one lock, so two connections arriving
    // together cannot get the same number. The current thread is whichever one the server calls
    // its factory on.
    explicit FakeSession(SessionLog *log)
        : m_log(log)
    {
        QMutexLocker lock(&log->mutex);
        m_number = ++log->created;
        log->createdOn.insert(m_number, QThread::currentThread());
    }

    // Notes the destroying thread, from which a test can tell that a session ended where its calls
    // ran. It reads the log, hence the order in cleanup().
    ~FakeSession() override
    {
        QMutexLocker lock(&m_log->mutex);
        ++m_log->destroyed;
        m_log->destroyedOn.insert(m_number, QThread::currentThread());
    }

    // The call is recorded before anything else, so a test can see one that is still blocked.
    // "login", "sleep:" and "open" have their effect and then fall through to the echo, whereas
    // "throw", "long:", "whoami" and "wait" leave early with an outcome of their own.
    bool process(const QString &params, QString &result) override
    {
        m_log->record(QStringLiteral("Process ") + params);
        if (params == QLatin1String("login"))
            m_loggedIn = true;
        // Leaves the session as a plain C++ exception, with non-ASCII text so that the encoding of
        // the message on its way to the client is covered too.
        if (params == QLatin1String("throw"))
            throw std::runtime_error("数据库连接失败: boom");
        // Blocks the calling thread for the given milliseconds: "sleep:200" leaves "200" after the
        // six characters of the prefix.
        if (params.startsWith(QLatin1String("sleep:")))
            QThread::msleep(params.mid(6).toULong());
        // Makes a reply of any wanted length out of a short request: "long:5" answers "xxxxx".
        if (params.startsWith(QLatin1String("long:"))) {
            result = QString(params.mid(5).toInt(), QLatin1Char('x'));
            return true;
        }
        // Answers the session number and the address of the current thread as decimal numbers,
        // such as "2@1234". Equal answers thus mean the same session on the same thread, and a
        // test can split them at the @.
        if (params == QLatin1String("whoami")) {
            result = QStringLiteral("%1@%2").arg(m_number).arg(quintptr(QThread::currentThread()));
            return true;
        }
        // "wait" returns only when another session's "open" ran: proves the two run at once.
        if (params == QLatin1String("wait"))
            return m_log->gate.tryAcquire(1, 10000);
        // Lets one waiting call go, then echoes like an ordinary command, so the caller gets its
        // own answer at once.
        if (params == QLatin1String("open"))
            m_log->gate.release();
        result = QStringLiteral("echo:") + params;
        return true;
    }

    // Sets the result even when it refuses, so tests can check that text travels along with a
    // false return.
    bool request(const QString &params, QString &result) override
    {
        m_log->record(QStringLiteral("Request ") + params);
        result = QStringLiteral("rows:") + params;
        return params != QLatin1String("refuse");
    }

    // Writes down the peer's address just as the server passes it, which lets tests check its
    // form.
    bool dataSynch(const QString &params, const QString &peerAddress) override
    {
        m_log->record(QStringLiteral("DataSynch %1 %2").arg(params, peerAddress));
        return true;
    }

    // record() must come before the lock here, since both use the same mutex and the thread would
    // otherwise wait for itself. A name already present is refused and its first content stays.
    bool sendAttachment(const QString &name, const QByteArray &data) override
    {
        m_log->record(QStringLiteral("SendAttachment %1 %2").arg(name).arg(data.size()));
        QMutexLocker lock(&m_log->mutex);
        if (m_log->files.contains(name))
            return false;
        m_log->files.insert(name, data);
        return true;
    }

    // An unknown name leaves data as it came in, which is what lets the tests see the caller's
    // bytes come back unchanged.
    bool getAttachment(const QString &name, QByteArray &data) override
    {
        m_log->record(QStringLiteral("GetAttachment ") + name);
        QMutexLocker lock(&m_log->mutex);
        if (!m_log->files.contains(name))
            return false;
        data = m_log->files.value(name);
        return true;
    }

    // False until this session has processed "login", whatever the argument. Tests that move more
    // than an ordinary frame therefore log in first.
    bool acceptsLargeFrames(const QString &) const override { return m_loggedIn; }

private:
    // Not owned: the test object creates the log and deletes it.
    SessionLog *m_log;
    int m_number = 0;
    bool m_loggedIn = false;
};

// Tries a real connection, so the answer covers the moment of the call only. The probe is itself a
// connection to the server and closes when the function returns.
bool isListening(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(1000);
}

// Points the user's configuration folder at a temporary folder for one test.
class ConfigHome
{
public:
    // qgetenv returns an empty array both for an unset variable and for an empty one, so a
    // separate flag keeps the difference for the destructor.
    ConfigHome()
        : m_old(qgetenv("XDG_CONFIG_HOME"))
        , m_had(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        // The environment belongs to the whole process and is inherited by programs started from
        // it, so a launched test server looks for its registration in the same folder.
        qputenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit());
    }
    // Puts the variable back also when a check has failed, because QVERIFY and QCOMPARE leave the
    // test by returning. The folder goes after this body, when its member is destroyed.
    ~ConfigHome()
    {
        if (m_had)
            qputenv("XDG_CONFIG_HOME", m_old);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
    bool m_had;
};

} // namespace

// init() and cleanup() run around every test function and, where there is a data table, around
// every row. Each row therefore begins with an empty log and without a server, and session numbers
// start again at 1.
class TestRpc : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void frameReader_data();
    void frameReader();
    void resultFrame_data();
    void resultFrame();
    void otherBodiesAreReadAsJson_data();
    void otherBodiesAreReadAsJson();
    void framingOverSocket();
    void longReplyToASlowReader();
    void frameHeaderRefusals();
    void wireErrors_data();
    void wireErrors();
    void methodsByNameAndId_data();
    void methodsByNameAndId();
    void clientRoundTrip();
    void concurrentSessionsOnOwnThreads();
    void slowCallDelaysNoOtherSession();
    void idleConnectionIsClosed();
    void clientTimesOut();
    void asyncCallsBesideWaitingOnes_data();
    void asyncCallsBesideWaitingOnes();
    void parseAddress_data();
    void parseAddress();
    void registration();
    void connectOrLaunchStartsRegisteredServer();

private:
    void startServer(int workers = 2);

    SessionLog *m_log = nullptr;
    // Stays null in the tests that do not call startServer().
    RpcServer *m_server = nullptr;
};

void TestRpc::init()
{
    m_log = new SessionLog;
}

// The server goes first: deleting it ends its sessions, and their destructors write to the log.
// Deleting a null server is harmless for the tests that started none.
void TestRpc::cleanup()
{
    delete m_server;
    m_server = nullptr;
    delete m_log;
    m_log = nullptr;
}

// Starts the server of one test with the given number of I/O workers. The factory holds the
// pointer to the log and gives every connection a session of its own.
void TestRpc::startServer(int workers)
{
    SessionLog *log = m_log;
    m_server = new RpcServer([log](const QString &) { return std::make_unique<FakeSession>(log); });
    m_server->setWorkerCount(workers);
    // Port 0 lets the system choose a free one, so tests must ask the server for its port and can
    // run beside other programs. Listening on Any takes in IPv6 as well as IPv4, which is why the
    // form of the peer's address is worth a check.
    QVERIFY2(m_server->listen(QHostAddress::Any, 0), qPrintable(m_server->errorString()));
    QVERIFY(m_server->port() != 0);
}

// Chunks are fed one by one; after each, every event is taken. "F:<body>" a frame, "T:<length>"
// a refused large frame, "B" a broken header.
void TestRpc::frameReader_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("events");

    // The same bytes are used whole and byte by byte, so these two rows must give the same events
    // however the data is cut.
    const QByteArray two = frame("abc") + frame("de");
    QList<QByteArray> bytewise;
    for (char c : two)
        bytewise << QByteArray(1, c);
    QTest::newRow("two frames in one read") << QList<QByteArray>{two} << "F:abc F:de";
    QTest::newRow("byte by byte") << bytewise << "F:abc F:de";
    QTest::newRow("split inside header and body")
        << QList<QByteArray>{"Content-Le", "ngth: 5\r", "\n\r\nhel", "lo"} << "F:hello";
    // Header names are matched without regard to letter case, and lines other than the length are
    // passed over.
    QTest::newRow("other header lines, name case")
        << QList<QByteArray>{"Content-Type: application/json\r\ncontent-length: 2\r\n\r\n{}"}
        << "F:{}";
    // A length of zero is a complete frame with an empty body, to be told apart from needing more
    // data.
    QTest::newRow("empty body") << QList<QByteArray>{"Content-Length: 0\r\n\r\n"} << "F:";
    // The test's limit is 10 bytes, so 11 is refused. Four body bytes arrive with the header and
    // seven with the next chunk, 11 in all, and the frame right behind them must still be read.
    QTest::newRow("too large, skipped, then usable")
        << QList<QByteArray>{"Content-Length: 11\r\n\r\n0123", "456789A" + frame("ok")}
        << "T:11 F:ok";
    // Here the refusal comes before any body byte. The reader has to remember the 12 bytes to skip
    // across the reads of 5 and 7 that follow.
    QTest::newRow("too large, body in later reads")
        << QList<QByteArray>{"Content-Length: 12\r\n\r\n", "01234", "56789AB", frame("x")}
        << "T:12 F:x";
    QTest::newRow("no length") << QList<QByteArray>{"Content-Type: x\r\n\r\n{}"} << "B";
    QTest::newRow("length not a number") << QList<QByteArray>{"Content-Length: 1x\r\n\r\n"} << "B";
    QTest::newRow("negative length") << QList<QByteArray>{"Content-Length: -1\r\n\r\n"} << "B";
    // Two different lengths leave no way to tell where the body ends, so the header counts as
    // broken instead of one of them being picked.
    QTest::newRow("two lengths disagree")
        << QList<QByteArray>{"Content-Length: 1\r\nContent-Length: 2\r\n\r\nab"} << "B";
    // One byte above the largest header without an end in sight: the reader gives up at that point
    // and does not go on collecting.
    QTest::newRow("header without end")
        << QList<QByteArray>{QByteArray(Rpc::MaxHeaderSize + 1, 'a')} << "B";
}

// Plays the part of the socket: appends a chunk, then takes events until none is left, and writes
// the whole run down as one line to compare with the row.
void TestRpc::frameReader()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, events);

    // A limit this low lets rows of a few bytes reach the refusal of large frames.
    Rpc::FrameReader reader(10);
    QStringList seen;
    for (const QByteArray &chunk : chunks) {
        reader.append(chunk);
        QByteArray body;
        qint64 announced = 0;
        // One chunk can complete several frames, so a single call after each append would leave
        // some behind. A broken header must be reported once and then give NeedMore: this loop has
        // no other way out, and the rows expect just one "B".
        for (;;) {
            const Rpc::FrameReader::Event event = reader.next(body, &announced);
            if (event == Rpc::FrameReader::Event::NeedMore)
                break;
            if (event == Rpc::FrameReader::Event::Frame)
                seen << QStringLiteral("F:") + QString::fromLatin1(body);
            else if (event == Rpc::FrameReader::Event::TooLarge)
                seen << QStringLiteral("T:%1").arg(announced);
            else
                seen << QStringLiteral("B");
        }
    }
    QCOMPARE(seen.join(QLatin1Char(' ')), events);
    // Nothing may stay behind, neither the bytes of a skipped body nor those of a broken header,
    // or a connection's buffer would grow with refused input.
    QCOMPARE(reader.bufferedSize(), 0);
}

// The frame of a call's result is written straight around its text, the same bytes as the JSON
// document of the message gives; the client reads such a frame of an ASCII text (an envelope)
// straight too, and any other through JSON.
void TestRpc::resultFrame_data()
{
    QTest::addColumn<QJsonValue>("id");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("body"); // pinned, when given

    // All 65536 units in a row, controls, quotes and surrogates included. Only at 0xdbff followed
    // by 0xdc00 do two neighbours form a valid pair; every other surrogate here stands alone. The
    // counter is an int because a 16-bit one would wrap round and never pass 0xffff.
    QString everyUnit;
    for (int unit = 0; unit <= 0xffff; ++unit)
        everyUnit.append(QChar(char16_t(unit)));
    // A high surrogate before a letter, a low one after it, then a valid pair, and at the very end
    // a high one with nothing behind it, where a look at the next unit would run past the text.
    const QString surrogates = QString(QChar(0xd800)) + u'x' + QChar(0xdc00) + QChar(0xd83d)
                               + QChar(0xde00) + QChar(0xdbff);

    // The pinned bodies fix the bytes themselves: keys in sorted order as QJsonObject keeps them,
    // no spaces. Without them a change that hit both encoders alike would go unseen.
    QTest::newRow("envelope lines")
        << QJsonValue(7) << true << QStringLiteral("QUJD\r\nREVG\r\n")
        << QByteArray(
               R"({"id":7,"jsonrpc":"2.0","result":{"bRet":true,"sResult":"QUJD\r\nREVG\r\n"}})");
    QTest::newRow("refused, empty text")
        << QJsonValue(12) << false << QString()
        << QByteArray(R"({"id":12,"jsonrpc":"2.0","result":{"bRet":false,"sResult":""}})");
    QTest::newRow("quotes, backslash, controls")
        << QJsonValue(1) << true << QStringLiteral("a\"b\\c/d\b\f\n\r\t\x01\x1f\x7f")
        << QByteArray();
    QTest::newRow("Chinese and a character beyond the BMP")
        << QJsonValue(3) << false << QStringLiteral("没有权限 颜料😀")
        << QByteArray(
               R"({"id":3,"jsonrpc":"2.0","result":{"bRet":false,"sResult":"没有权限 颜料😀"}})");
    QTest::newRow("lone surrogates") << QJsonValue(4) << true << surrogates << QByteArray();
    QTest::newRow("every UTF-16 unit") << QJsonValue(5) << true << everyUnit << QByteArray();
    QTest::newRow("text id") << QJsonValue(QStringLiteral("a\"b")) << true << QStringLiteral("x")
                             << QByteArray();
    QTest::newRow("null id") << QJsonValue(QJsonValue::Null) << false << QStringLiteral("x")
                             << QByteArray();
    // Beyond 2^53 a double cannot tell neighbouring integers apart. The id must be written and
    // read as an integer, since the last check of the test expects 2^60 + 1 to be taken for
    // another id.
    QTest::newRow("large id") << QJsonValue(qint64(1) << 60) << true << QStringLiteral("x")
                              << QByteArray();
}

// Encodes the same result twice, through a JSON document and through the direct writer, and
// compares the bytes. It then feeds the body to the direct reader, which has to take it or decline
// it depending on the text.
void TestRpc::resultFrame()
{
    QFETCH(QJsonValue, id);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    QFETCH(QByteArray, body);

    const QByteArray expected = Rpc::encodeFrame(QJsonObject{
        {"jsonrpc", "2.0"}, {"id", id}, {"result", QJsonObject{{"bRet", ok}, {"sResult", text}}}});
    const QByteArray written = Rpc::encodeResultFrame(id, ok, text);
    QCOMPARE(written, expected);
    if (!body.isEmpty())
        QCOMPARE(written, frame(body));

    // isDouble() is true for integers as well. Rows with a text or null id end here, because the
    // direct reader is asked for a number.
    if (!id.isDouble())
        return;
    // Cuts the header off: the first blank line ends it, and 4 is the length of that separator.
    // The body cannot hold an earlier match, since it comes later and has its line breaks escaped.
    const QByteArray sent = written.mid(written.indexOf("\r\n\r\n") + 4);
    // An empty text counts as ASCII, as all_of is true for an empty range, so the refused row with
    // no text must be read directly too.
    const bool ascii
        = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    // Both start with values that differ from the expected ones, so a reader that reports success
    // without setting them is caught.
    bool readOk = !ok;
    QString read = QStringLiteral("before");
    QCOMPARE(Rpc::decodeResultFrame(sent, id.toInteger(), readOk, read), ascii);
    if (ascii) {
        QCOMPARE(readOk, ok);
        QCOMPARE(read, text);
    } else {
        // When the reader declines, the caller's text must be as before, even if the foreign
        // character comes after a long ASCII start.
        QCOMPARE(read, QStringLiteral("before"));
    }
    // The same body must be declined for any other id, as happens when the late answer of an
    // earlier call arrives.
    QVERIFY(!Rpc::decodeResultFrame(sent, id.toInteger() + 1, readOk, read));
}

// Every row carries id 1, the one asked for, so it is the shape of the body and not the id that
// makes the direct reader decline.
void TestRpc::otherBodiesAreReadAsJson_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("another member after the text")
        << QByteArray(R"({"id":1,"jsonrpc":"2.0","result":{"bRet":true,"sResult":"a","x":"b"}})");
    QTest::newRow("an error") << QByteArray(
        R"({"error":{"code":-32000,"message":"m"},"id":1,"jsonrpc":"2.0"})");
    QTest::newRow("flag not a boolean")
        << QByteArray(R"({"id":1,"jsonrpc":"2.0","result":{"bRet":1,"sResult":"a"}})");
    // An ordinary string literal, not a raw one: its \n is a real line feed inside the JSON text,
    // which JSON allows only in escaped form.
    QTest::newRow("raw control character") << QByteArray(
        "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"bRet\":true,\"sResult\":\"a\nb\"}}");
    // All bytes of this body are ASCII, yet the text it stands for is not, so looking at the bytes
    // alone would not be enough.
    QTest::newRow("escaped surrogate") << QByteArray(
        R"({"id":1,"jsonrpc":"2.0","result":{"bRet":true,"sResult":"\ud83d\ude00"}})");
    QTest::newRow("unknown escape")
        << QByteArray(R"({"id":1,"jsonrpc":"2.0","result":{"bRet":true,"sResult":"\q"}})");
    // Only two hex digits stand before the closing quote; the reader must not take the quote and
    // braces behind them for the other two.
    QTest::newRow("escape cut short")
        << QByteArray(R"({"id":1,"jsonrpc":"2.0","result":{"bRet":true,"sResult":"\u00"}})");
}

// Declining means returning false and leaving the text alone, so that the caller can still read
// the same body as JSON.
void TestRpc::otherBodiesAreReadAsJson()
{
    QFETCH(QByteArray, body);
    bool ok = false;
    QString text = QStringLiteral("before");
    QVERIFY(!Rpc::decodeResultFrame(body, 1, ok, text));
    QCOMPARE(text, QStringLiteral("before"));
}

// Follows one connection through cut-up frames, joined frames and the change to the session's own
// thread, checking each time that the answers come complete and in the order of the calls.
void TestRpc::framingOverSocket()
{
    startServer();
    RawPeer peer;
    QVERIFY(peer.open(m_server->port()));

    // One frame written in pieces, the server reading whatever has arrived.
    const QByteArray connect = frame(callBody(1, "Connect", kConnectParams));
    // The cuts fall at bytes 9 and 29. The first lies within the name Content-Length; the header
    // takes 23 bytes with a three-digit length, so the second lies within the body.
    for (const QByteArray &piece : {connect.left(9), connect.mid(9, 20), connect.mid(29)}) {
        peer.send(piece);
        // Gives the server time to read each piece by itself; sent without a pause, they could
        // arrive joined.
        QThread::msleep(30);
    }
    QCOMPARE(peer.reply().value("result").toObject().value("bRet"), QJsonValue(true));

    // Two frames in one write: two answers, in order, the first call slower than the second.
    peer.send(frame(callBody(2, "Process", QJsonObject{{"Params", "sleep:200"}}))
              + frame(callBody(3, "Process", QJsonObject{{"Params", "b"}})));
    // The call with id 2 sleeps 200 ms while id 3 could be answered at once. Reading them in this
    // order shows that a connection's calls are not run side by side or answered out of turn.
    const QJsonObject first = peer.reply();
    const QJsonObject second = peer.reply();
    QCOMPARE(first.value("id").toInt(), 2);
    QCOMPARE(first.value("result").toObject().value("sResult").toString(),
             QStringLiteral("echo:sleep:200"));
    QCOMPARE(second.value("id").toInt(), 3);
    QCOMPARE(second.value("result").toObject().value("sResult").toString(),
             QStringLiteral("echo:b"));

    // The login and calls after it in one write: the connection goes over to the session's thread
    // with the later frames read already, and they are answered there, in order, each once.
    QByteArray calls = frame(callBody(4, "Process", QJsonObject{{"Params", "login"}}));
    // Ids 5 and 7 sleep for 50 ms and ids 6 and 8 ask for the thread, so slow and quick calls
    // alternate behind the login.
    for (int id = 5; id <= 8; ++id) {
        const char *params = id % 2 ? "sleep:50" : "whoami";
        calls += frame(callBody(id, "Process", QJsonObject{{"Params", params}}));
    }
    peer.send(calls);
    QStringList threads;
    for (int id = 4; id <= 8; ++id) {
        const QJsonObject reply = peer.reply();
        QCOMPARE(reply.value("id").toInt(), id);
        const QString result = reply.value("result").toObject().value("sResult").toString();
        // Keeps the answers of ids 6 and 8. Id 4 is even as well but is the login, whose answer is
        // an echo.
        if (id % 2 == 0 && id > 4)
            threads << result;
    }
    QCOMPARE(threads.size(), 2);
    // Equal texts mean the same session number and the same thread for both calls.
    QCOMPARE(threads.at(0), threads.at(1));
    // A call sent later in a write of its own must land on that same thread, so the move holds
    // beyond the frames that were already read.
    QCOMPARE(peer.call(9, "Process", QJsonObject{{"Params", "whoami"}})
                 .value("result")
                 .toObject()
                 .value("sResult")
                 .toString(),
             threads.at(0));
    QVERIFY(!peer.waitClosed(100));
}

// Two kinds of refusal with different ends: after a length that is too large the stream can still
// be followed, after a header without one it cannot.
void TestRpc::frameHeaderRefusals()
{
    startServer();
    QSignalSpy ended(m_server, &RpcServer::sessionEnded);

    // Once logged in, a frame above the limit is refused from its header, before any body byte
    // is sent, and the connection stays open.
    RawPeer large;
    QVERIFY(large.open(m_server->port()));
    QCOMPARE(large.call(1, "Connect", kConnectParams).value("result").toObject().value("bRet"),
             QJsonValue(true));
    QVERIFY(large.call(2, "Process", QJsonObject{{"Params", "login"}}).contains("result"));
    // Only the header is sent, one byte over the limit. An answer at this point proves that the
    // server does not wait for the body or store it first.
    large.send("Content-Length: " + QByteArray::number(Rpc::MaxFrameSize + 1) + "\r\n\r\n");
    const QJsonObject refused = large.reply();
    QCOMPARE(errorCode(refused), int(Rpc::FrameTooLarge));
    // The id stands in the body, which has not been sent, so the error can only carry null.
    QVERIFY(refused.value("id").isNull());
    QVERIFY(!large.waitClosed(300));

    // A header without a length cannot be framed past: answered, then closed, session ended.
    RawPeer broken;
    QVERIFY(broken.open(m_server->port()));
    QCOMPARE(broken.call(1, "Connect", kConnectParams).value("result").toObject().value("bRet"),
             QJsonValue(true));
    broken.send("Content-Type: text/plain\r\n\r\n");
    QCOMPARE(errorCode(broken.reply()), int(Rpc::BadFrameHeader));
    QVERIFY(broken.waitClosed());
    // Waits, because the peer may see the socket closed before the server has reported the end of
    // the session.
    QTRY_COMPARE(ended.count(), 1);
    // The session left is that of the first peer, whose refused frame did not cost it the
    // connection.
    QCOMPARE(m_server->sessionCount(), 1);
}

// Bodies that can be read carry id 5, which the test expects back. Rows marked false are sent
// before any Connect. A row without a message has only its code checked.
void TestRpc::wireErrors_data()
{
    QTest::addColumn<bool>("connectFirst");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // The ProgID is the right one and only the CLSID differs, so the row shows that a matching
    // name alone does not open a session.
    const QJsonObject wrongClass{{"ProgID", "TintoraSvr.Tintora"},
                                 {"CLSID", "{00000000-0000-0000-0000-000000000000}"}};
    QTest::newRow("bad json") << true << QByteArray(R"({"jsonrpc":"2.0","id":5,"method":)")
                              << int(Rpc::ParseError) << QString();
    QTest::newRow("not an object")
        << true << QByteArray("[1,2]") << int(Rpc::InvalidRequest) << QString();
    QTest::newRow("no version") << true
                                << QByteArray(
                                       R"({"id":5,"method":"Process","params":{"Params":"x"}})")
                                << int(Rpc::InvalidRequest) << QString();
    QTest::newRow("unknown method") << true << callBody(5, "Frobnicate", QJsonObject())
                                    << int(Rpc::MethodNotFound) << "Method not found: Frobnicate";
    // Methods may be called by number in text form. This one lies just below the known 301 to 304
    // and must be refused like an unknown name.
    QTest::newRow("unknown dispatch id")
        << true << callBody(5, "300", QJsonObject()) << int(Rpc::MethodNotFound) << QString();
    QTest::newRow("params not text") << true << callBody(5, "Process", QJsonObject{{"Params", 12}})
                                     << int(Rpc::InvalidParams) << QString();
    QTest::newRow("params missing")
        << true << callBody(5, "Request", QJsonObject()) << int(Rpc::InvalidParams) << QString();
    QTest::newRow("attachment not base64")
        << true
        << callBody(5, "SendAttachment", QJsonObject{{"sFileName", "a"}, {"Attachment", "%%"}})
        << int(Rpc::InvalidParams) << QString();
    QTest::newRow("exception in session")
        << true << callBody(5, "Process", QJsonObject{{"Params", "throw"}})
        << int(Rpc::MethodFailed) << QStringLiteral("数据库连接失败: boom");
    QTest::newRow("call before connect")
        << false << callBody(5, "Process", QJsonObject{{"Params", "x"}}) << int(Rpc::NotConnected)
        << QString();
    QTest::newRow("connect to another class") << false << callBody(5, "Connect", wrongClass)
                                              << int(Rpc::WrongClass) << "Class not registered";
}

// Every refusal is a JSON-RPC error, and the same connection then carries on.
void TestRpc::wireErrors()
{
    QFETCH(bool, connectFirst);
    QFETCH(QByteArray, body);
    QFETCH(int, code);
    QFETCH(QString, message);

    startServer();
    RawPeer peer;
    QVERIFY(peer.open(m_server->port()));
    if (connectFirst)
        QVERIFY(peer.call(1, "Connect", kConnectParams).contains("result"));

    // Goes out as raw bytes in a correct frame, as the client class would not send such bodies.
    // The fault is thus in the content and the framing stays in step.
    peer.send(frame(body));
    const QJsonObject reply = peer.reply();
    QCOMPARE(reply.value("jsonrpc").toString(), QStringLiteral("2.0"));
    QVERIFY(!reply.contains("result"));
    QCOMPARE(errorCode(reply), code);
    if (!message.isEmpty())
        QCOMPARE(reply.value("error").toObject().value("message").toString(), message);
    // The id is echoed whenever it can be read.
    if (code == Rpc::ParseError || body.startsWith('['))
        QVERIFY(reply.value("id").isNull());
    else
        QCOMPARE(reply.value("id").toInt(), 5);

    // Rows refused for want of a session now connect properly on the same socket, which shows that
    // the refusal left it usable.
    if (!connectFirst)
        QVERIFY(peer.call(6, "Connect", kConnectParams).contains("result"));
    const QJsonObject after = peer.call(7, "Process", QJsonObject{{"Params", "after"}});
    QCOMPARE(after.value("result").toObject().value("sResult").toString(),
             QStringLiteral("echo:after"));
    // Exactly one session in either case: a refused call or Connect makes none, and an error in a
    // call does not replace the one there is.
    QCOMPARE(m_log->created, 1);
}

// Pairs each method's name with its number and expects the same result and the same line in the
// log from both, so the two ways of calling cannot drift apart.
void TestRpc::methodsByNameAndId_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonValue>("params");
    QTest::addColumn<QJsonObject>("result");
    QTest::addColumn<QString>("call");

    const QJsonObject process{{"Params", "p"}};
    // "AAEC" is base64 for the three bytes 0, 1 and 2, hence the 3 at the end of the expected log
    // lines.
    const QJsonObject attachment{{"sFileName", "多媒体/a.bin"}, {"Attachment", "AAEC"}};
    const QJsonObject processed{{"bRet", true}, {"sResult", "echo:p"}};
    const QJsonObject requested{{"bRet", true}, {"sResult", "rows:p"}};
    const QJsonObject sent{{"bRet", true}};
    const QJsonObject got{{"bRet", false}, {"Attachment", "AAEC"}};

    QTest::newRow("Process") << "Process" << QJsonValue(process) << processed << "Process p";
    QTest::newRow("20000007") << "20000007" << QJsonValue(process) << processed << "Process p";
    // The same argument as an array, without its name: parameters may come by position too.
    QTest::newRow("by position") << "20000007" << QJsonValue(QJsonArray{"p"}) << processed
                                 << "Process p";
    QTest::newRow("Request") << "Request" << QJsonValue(process) << requested << "Request p";
    QTest::newRow("303") << "303" << QJsonValue(process) << requested << "Request p";
    QTest::newRow("DataSynch") << "DataSynch" << QJsonValue(process) << sent
                               << "DataSynch p 127.0.0.1";
    QTest::newRow("304") << "304" << QJsonValue(process) << sent << "DataSynch p 127.0.0.1";
    QTest::newRow("SendAttachment")
        << "SendAttachment" << QJsonValue(attachment) << sent << "SendAttachment 多媒体/a.bin 3";
    QTest::newRow("301") << "301" << QJsonValue(attachment) << sent
                         << "SendAttachment 多媒体/a.bin 3";
    // A missing attachment answers false and hands the caller's bytes back unchanged.
    QTest::newRow("GetAttachment")
        << "GetAttachment" << QJsonValue(attachment) << got << "GetAttachment 多媒体/a.bin";
    QTest::newRow("302") << "302" << QJsonValue(attachment) << got << "GetAttachment 多媒体/a.bin";
}

void TestRpc::methodsByNameAndId()
{
    QFETCH(QString, method);
    QFETCH(QJsonValue, params);
    QFETCH(QJsonObject, result);
    QFETCH(QString, call);

    startServer();
    RawPeer peer;
    QVERIFY(peer.open(m_server->port()));
    QVERIFY(peer.call(1, "Connect", kConnectParams).contains("result"));
    const QJsonObject reply = peer.call(2, method, params);
    QCOMPARE(reply.value("id").toInt(), 2);
    QCOMPARE(reply.value("result").toObject(), result);
    // Compares the whole list, so the session must have been called once and with nothing else.
    // Connect does not show up, as it creates the session without calling a method of it.
    QCOMPARE(m_log->calls, QStringList{call});
}

// A reply longer than the socket takes at once, to a peer that reads it late: the kernel takes
// its start and the rest waits in the connection until the peer reads, whole and in order, with
// the reply of a call sent behind it after it.
void TestRpc::longReplyToASlowReader()
{
    startServer();
    RawPeer peer;
    QVERIFY(peer.open(m_server->port()));
    QVERIFY(peer.call(1, "Connect", kConnectParams).contains("result"));
    QVERIFY(peer.call(2, "Process", QJsonObject{{"Params", "login"}}).contains("result"));
    constexpr int Length = 12 * 1024 * 1024;
    peer.send(frame(callBody(
                  3, "Process", QJsonObject{{"Params", QStringLiteral("long:%1").arg(Length)}}))
              + frame(callBody(4, "Process", QJsonObject{{"Params", "after"}})));
    // This peer reads only inside its wait functions, so nothing is taken from the socket during
    // the pause and the server's writes run into a full buffer.
    QThread::msleep(300);
    const QJsonObject first = peer.reply(20000);
    QCOMPARE(first.value("id").toInt(), 3);
    const QString text = first.value("result").toObject().value("sResult").toString();
    QCOMPARE(text.size(), Length);
    // Compared with == inside QVERIFY, which reports a plain failure instead of formatting twelve
    // million characters.
    QVERIFY(text == QString(Length, QLatin1Char('x')));
    const QJsonObject second = peer.reply();
    QCOMPARE(second.value("id").toInt(), 4);
    QCOMPARE(second.value("result").toObject().value("sResult").toString(),
             QStringLiteral("echo:after"));
}

// Goes through the client's waiting calls against a real server: texts, a refusal, attachments
// small and large, and an error thrown in the session, all over one connection.
void TestRpc::clientRoundTrip()
{
    startServer();
    RpcClient client;
    client.connectTo(QStringLiteral("127.0.0.1"), m_server->port());
    QVERIFY(client.isConnected());

    // Angle brackets, Chinese characters and a CR LF must come back exactly; a line break changed
    // to a single LF on the way would fail the comparison.
    const QString text = QStringLiteral("<Request><名称>颜料\r\n色粉</名称></Request>");
    QString result = QStringLiteral("old");
    QVERIFY(client.process(text, result));
    QCOMPARE(result, QStringLiteral("echo:") + text);
    // A false return is an ordinary answer and not an exception, and the text that came with it
    // still reaches the caller.
    QVERIFY(!client.request(QStringLiteral("refuse"), result));
    QCOMPARE(result, QStringLiteral("rows:refuse"));
    QVERIFY(client.dataSynch(QStringLiteral("s")));

    // Holds each byte value once, so zero bytes and values above 127 are covered on the way
    // through base64.
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    QVERIFY(client.sendAttachment(QStringLiteral("a.bin"), bytes));
    // The second send under the name is refused, and the fetch below must return the first
    // content, not "other".
    QVERIFY(!client.sendAttachment(QStringLiteral("a.bin"), QByteArray("other")));
    QByteArray fetched;
    QVERIFY(client.getAttachment(QStringLiteral("a.bin"), fetched));
    QCOMPARE(fetched, bytes);
    // Longer than the socket takes at once, each way.
    QVERIFY(client.process(QStringLiteral("login"), result));
    // Base64 adds a third, so these 12 MiB travel as 16 MiB of text in a frame. The login just
    // before is what makes the session accept large ones.
    const QByteArray large(12 * 1024 * 1024, 'y');
    QVERIFY(client.sendAttachment(QStringLiteral("large.bin"), large));
    QVERIFY(client.getAttachment(QStringLiteral("large.bin"), fetched));
    QVERIFY(fetched == large);
    // A missing attachment must leave the caller's array as it was, so it is filled with something
    // that can be recognised.
    QByteArray kept("caller's bytes");
    QVERIFY(!client.getAttachment(QStringLiteral("missing.bin"), kept));
    QCOMPARE(kept, QByteArray("caller's bytes"));

    // An error escaping the session reaches the caller as its text; the connection goes on.
    try {
        // Has to throw; the QFAIL behind it is reached only when the call returns as if all were
        // well.
        client.process(QStringLiteral("throw"), result);
        QFAIL("no error");
    } catch (const RpcError &error) {
        QCOMPARE(error.message(), QStringLiteral("数据库连接失败: boom"));
        QCOMPARE(error.code(), int(Rpc::MethodFailed));
    }
    QVERIFY(client.process(QStringLiteral("again"), result));
    QCOMPARE(result, QStringLiteral("echo:again"));
    // The server listens on both stacks; the IPv4 peer is still named in IPv4 form.
    QVERIFY(m_log->calls.contains(QStringLiteral("DataSynch s 127.0.0.1")));
}

// Client A blocks in "wait" on a thread of its own while client B, on the test's thread, logs in
// and sends "open". If the server ran both sessions on one thread, B's call could not get through
// and A's wait would end with false after ten seconds.
void TestRpc::concurrentSessionsOnOwnThreads()
{
    startServer(2);
    QSignalSpy started(m_server, &RpcServer::sessionStarted);
    QSignalSpy ended(m_server, &RpcServer::sessionEnded);
    const quint16 port = m_server->port();

    // Two handovers between the threads: connected tells the test that A has logged in and noted
    // its thread, release tells A that it may drop its connection.
    QSemaphore connected;
    QSemaphore release;
    QString whoA;
    bool waited = false;
    QString errorA;
    // The client is created, used and destroyed on this one thread. Leaving the try block ends its
    // connection, which the test later counts as the first ended session.
    std::thread clientA([&] {
        try {
            RpcClient client;
            client.connectTo(QStringLiteral("127.0.0.1"), port);
            QString result;
            client.process(QStringLiteral("login"), result);
            client.process(QStringLiteral("whoami"), whoA);
            connected.release();
            waited = client.process(QStringLiteral("wait"), result);
            release.acquire();
        } catch (const RpcError &error) {
            errorA = error.message();
            // Released on an error as well, so the test goes on at once to report errorA and does
            // not sit out the ten seconds.
            connected.release();
        }
    });
    QVERIFY(connected.tryAcquire(1, 10000));

    RpcClient clientB;
    clientB.connectTo(QStringLiteral("localhost"), port);
    QString result;
    QVERIFY(clientB.process(QStringLiteral("login"), result));
    QString whoB;
    QVERIFY(clientB.process(QStringLiteral("whoami"), whoB));
    // A's call is still running on its worker; B's call gets through and lets it finish.
    QVERIFY(clientB.process(QStringLiteral("open"), result));
    release.release();
    clientA.join();
    // The results of A are read only after the join, which makes its plain variables visible to
    // this thread without a lock.
    QCOMPARE(errorA, QString());
    QVERIFY(waited);

    const QStringList a = whoA.split(QLatin1Char('@'));
    const QStringList b = whoB.split(QLatin1Char('@'));
    QCOMPARE(a.size(), 2);
    QCOMPARE(b.size(), 2);
    // The first part is the session number and the second the thread. Both must differ, since two
    // sessions could otherwise still share one thread.
    QVERIFY(a.at(0) != b.at(0));
    QVERIFY(a.at(1) != b.at(1));
    QTRY_COMPARE(started.count(), 2);
    // A dropped its connection when its client went out of scope.
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(m_server->sessionCount(), 1);

    // Closing the server ends the remaining session; each logged-in session ends on the thread its
    // calls ran on.
    m_server->close();
    // Read right after close() without waiting: closing has to return only when the last session
    // is destroyed.
    QCOMPARE(m_log->destroyed, 2);
    QCOMPARE(m_server->sessionCount(), 0);
    for (const QStringList &who : {a, b}) {
        const int number = who.at(0).toInt();
        // The thread is compared in the decimal form that "whoami" gave, turned back into a
        // number. The number in front of the @ finds the session's entry in the log.
        QCOMPARE(quintptr(m_log->destroyedOn.value(number)), who.at(1).toULongLong());
        QVERIFY(m_log->createdOn.value(number) != QThread::currentThread());
    }
    // The client may learn of the closing only by using the connection: the call fails with an
    // error, and from then on it counts as disconnected.
    QVERIFY_THROWS_EXCEPTION(RpcError, clientB.process(QStringLiteral("x"), result));
    QVERIFY(!clientB.isConnected());
}

void TestRpc::slowCallDelaysNoOtherSession()
{
    // One I/O thread for both connections: the held call runs on its session's thread alone, and
    // is let go only by the other session's call, which therefore runs while it is held (however
    // busy the machine, where a time limit would not tell a delayed call from a slow one).
    startServer(1);
    const quint16 port = m_server->port();
    // Atomic because it is read while the other thread runs. slowLetGo is read only after the join
    // and needs no such care.
    std::atomic<bool> slowDone = false;
    bool slowLetGo = false;
    std::thread slow([&] {
        RpcClient client;
        client.connectTo(QStringLiteral("127.0.0.1"), port);
        QString result;
        slowLetGo = client.process(QStringLiteral("wait"), result);
        slowDone = true;
    });
    // Waits until the call has entered the session. Without this the quick call might run before
    // the slow one had begun and prove nothing.
    QTRY_VERIFY(m_log->hasCall(QStringLiteral("Process wait")));

    RpcClient quick;
    quick.connectTo(QStringLiteral("127.0.0.1"), port);
    QString result;
    QVERIFY(quick.process(QStringLiteral("quick"), result));
    QCOMPARE(result, QStringLiteral("echo:quick"));
    // The quick answer is already here, so this shows that it did not come after the slow call had
    // ended.
    QVERIFY(!slowDone);
    QVERIFY(quick.process(QStringLiteral("open"), result));
    slow.join();
    // False would mean that the wait ran out after ten seconds and was not let go by the other
    // session.
    QVERIFY(slowLetGo);
}

// Sets an idle limit of 300 ms and checks both sides of it: a call lasting 700 ms keeps its
// connection, while connections without a call lose theirs.
void TestRpc::idleConnectionIsClosed()
{
    startServer(1);
    m_server->setIdleTimeout(300);
    QSignalSpy ended(m_server, &RpcServer::sessionEnded);

    // A call that runs past the idle limit does not make its connection idle.
    RpcClient client;
    client.connectTo(QStringLiteral("127.0.0.1"), m_server->port());
    QString result;
    QVERIFY(client.process(QStringLiteral("sleep:700"), result));
    QCOMPARE(result, QStringLiteral("echo:sleep:700"));

    // Left alone, every connection is closed and its session ended.
    RawPeer waiting;
    QVERIFY(waiting.open(m_server->port()));
    QVERIFY(waiting.call(1, "Connect", kConnectParams).contains("result"));
    // Two ends are expected, that of the client, which is idle since its long call, and that of
    // the peer that only connected.
    QTRY_COMPARE(ended.count(), 2);
    QCOMPARE(m_server->sessionCount(), 0);
    QCOMPARE(m_log->destroyed, 2);
    QVERIFY(waiting.waitClosed());
    // The client has made no call since the server closed its connection, and its next one must
    // fail with an error instead of hanging.
    QVERIFY_THROWS_EXCEPTION(RpcError, client.process(QStringLiteral("x"), result));
}

// One client object goes through a refused connection, a silent listener and a slow call, so it
// must be usable again after each failure.
void TestRpc::clientTimesOut()
{
    // Nobody listens: connecting fails at once.
    RpcClient client;
    client.setCallTimeout(300);
    QVERIFY_THROWS_EXCEPTION(
        RpcError, client.connectTo(QStringLiteral("127.0.0.1"), ServerProcess::freePort()));

    // A listener that never answers: Connect times out instead of hanging.
    QTcpServer silent;
    // The system completes the connection although the program never takes it up, so the client
    // gets as far as sending Connect and waits for an answer that does not come.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    try {
        client.connectTo(QStringLiteral("127.0.0.1"), silent.serverPort());
        QFAIL("no timeout");
    } catch (const RpcError &error) {
        QVERIFY2(error.message().contains(QLatin1String("did not answer")),
                 qPrintable(error.message()));
        // Code 0 sets an error that arose in the client apart from one the server answered with a
        // JSON-RPC code.
        QCOMPARE(error.code(), 0);
    }
    QVERIFY(!client.isConnected());

    // A slow call times out; its late answer is skipped by the next call on the same connection.
    startServer();
    // Connecting gets a generous limit so that a busy machine does not fail it; the short limit is
    // set afterwards, for the call that is meant to run out.
    client.setCallTimeout(5000);
    client.connectTo(QStringLiteral("127.0.0.1"), m_server->port());
    client.setCallTimeout(200);
    QString result;
    // Gives up after 200 ms while the session sleeps for 800. The server still sends that answer,
    // and the next call finds it ahead of its own.
    QVERIFY_THROWS_EXCEPTION(RpcError, client.process(QStringLiteral("sleep:800"), result));
    client.setCallTimeout(5000);
    QVERIFY(client.process(QStringLiteral("after"), result));
    QCOMPARE(result, QStringLiteral("echo:after"));
}

// Asynchronous calls return at once and answer later from the event loop, in order with the
// calls that wait on the same connection, whether the client waits blocking or through a wait
// handler; a timeout, a refusal, an error and a closed connection each reach their completion.
void TestRpc::asyncCallsBesideWaitingOnes_data()
{
    QTest::addColumn<bool>("handler");
    QTest::newRow("blocking") << false;
    QTest::newRow("wait handler") << true;
}

// One connection carries the whole sequence, with each completion adding a line to answers. The
// size of that list shows when a completion ran, its text what it was told.
void TestRpc::asyncCallsBesideWaitingOnes()
{
    QFETCH(bool, handler);
    startServer();
    RpcClient client;
    if (handler) {
        // Waits by letting the event loop turn until the answer is there or the time is up, as a
        // program with a user interface would. It returns true in both cases, so the client has to
        // find out for itself which it was.
        client.setWaitHandler([](const std::function<bool()> &ready, QDeadlineTimer deadline) {
            while (!ready() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            return true;
        });
    }
    client.connectTo(QStringLiteral("127.0.0.1"), m_server->port());
    QStringList answers;
    // Makes a completion that notes name, outcome, text and error. The name is copied, as the
    // completion runs after this call has returned. A successful line ends in a space because its
    // error is empty.
    const auto keep = [&answers](const QString &name) {
        return [&answers, name](const RpcClient::AsyncResult &result) {
            answers << QStringLiteral("%1 %2 %3 %4")
                           .arg(name,
                                result.ok ? QStringLiteral("ok") : QStringLiteral("no"),
                                result.text,
                                result.error ? result.error->message() : QString());
        };
    };
    client.processAsync(QStringLiteral("sleep:100"), keep(QStringLiteral("a")));
    client.requestAsync(QStringLiteral("refuse"), keep(QStringLiteral("b")));
    // No completion may run inside the call that starts it, or a caller would be re-entered before
    // it has gone on.
    QVERIFY(answers.isEmpty());
    QCOMPARE(client.asyncCallCount(), 2);
    // A waiting call meanwhile gets its own answer; the earlier ones follow from the loop.
    QString result;
    // Sent behind two open calls, one of which sleeps for 100 ms. The client has to pass over
    // their answers to find its own, yet keep them for their completions.
    QVERIFY(client.process(QStringLiteral("sync"), result));
    QCOMPARE(result, QStringLiteral("echo:sync"));
    QTRY_COMPARE(answers.size(), 2);
    QCOMPARE(
        answers,
        (QStringList{QStringLiteral("a ok echo:sleep:100 "), QStringLiteral("b no rows:refuse ")}));
    QCOMPARE(client.asyncCallCount(), 0);

    client.processAsync(QStringLiteral("throw"), keep(QStringLiteral("c")));
    QTRY_COMPARE(answers.size(), 3);
    // The two spaces enclose the empty text: a failed call brings an error and no result.
    QCOMPARE(answers.last(), QStringLiteral("c no  数据库连接失败: boom"));

    // Timed out: completed with the error; its late answer is skipped by the next call.
    client.setCallTimeout(100);
    client.processAsync(QStringLiteral("sleep:500"), keep(QStringLiteral("d")));
    // The limit of 100 ms passes while the session sleeps for 500. The event loop alone must
    // notice this, as no waiting call is under way.
    QTRY_COMPARE(answers.size(), 4);
    QVERIFY2(answers.last().contains(QLatin1String("did not answer")), qPrintable(answers.last()));
    client.setCallTimeout(5000);
    QVERIFY(client.process(QStringLiteral("after"), result));
    QCOMPARE(result, QStringLiteral("echo:after"));

    // Closed while a call is under way.
    client.processAsync(QStringLiteral("sleep:300"), keep(QStringLiteral("e")));
    client.disconnectFromServer();
    // Disconnecting does not run the completion on the spot; the line appears only when the loop
    // turns, the same as for an answer.
    QCOMPARE(answers.size(), 4);
    QTRY_COMPARE(answers.size(), 5);
    QVERIFY2(answers.last().contains(QLatin1String("was closed")), qPrintable(answers.last()));
    // Not connected: the completion is told so, later.
    client.processAsync(QStringLiteral("x"), keep(QStringLiteral("f")));
    // Even a call that fails at once completes later, so callers meet one order of events whatever
    // happens.
    QCOMPARE(answers.size(), 5);
    QTRY_COMPARE(answers.last(), QStringLiteral("f no  Not connected to the server"));
}

// An address without a port gets 2110. The refused rows leave host and port at values that the
// test does not compare.
void TestRpc::parseAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    QTest::newRow("host only") << "server1" << true << "server1" << 2110;
    // Blanks around the address are dropped, as may come from typed input.
    QTest::newRow("host and port") << " 10.0.0.5:3000 " << true << "10.0.0.5" << 3000;
    QTest::newRow("bracketed v6") << "[::1]:4000" << true << "::1" << 4000;
    // With more than one colon and no brackets the whole text is the host, so the last group "1"
    // must not be taken for a port.
    QTest::newRow("bare v6") << "fe80::1" << true << "fe80::1" << 2110;
    QTest::newRow("empty") << "" << false << "" << 0;
    QTest::newRow("empty port") << "host:" << false << "" << 0;
    QTest::newRow("port zero") << "host:0" << false << "" << 0;
    // Ports end at 65535. Cut down to 16 bits, 70000 would turn into 4464, so the range has to be
    // checked before the conversion.
    QTest::newRow("port too large") << "host:70000" << false << "" << 0;
    QTest::newRow("port not a number") << "host:21a" << false << "" << 0;
}

// Host and port are compared only after a success, so a refusal may leave anything in them.
void TestRpc::parseAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, host);
    QFETCH(int, port);

    QString parsedHost;
    quint16 parsedPort = 0;
    QCOMPARE(RpcClient::parseAddress(text, parsedHost, parsedPort), ok);
    if (ok) {
        QCOMPARE(parsedHost, host);
        QCOMPARE(int(parsedPort), port);
    }
}

// Takes the registration file through its life in a temporary folder: none, several ports, removal
// down to nothing, entries whose program is gone, and the older layout with one section.
void TestRpc::registration()
{
    ConfigHome home;
    const QString path = home.filePath(QStringLiteral("TintoraSvr.reg.ini"));
    QCOMPARE(RpcRegistration::filePath(), path);
    QVERIFY(!RpcRegistration::read(3456));
    QVERIFY(!RpcRegistration::readDefault());
    QTemporaryDir programs;
    // Creates an empty file with its folders and returns its path. Real files are needed because
    // entries whose program does not exist are dropped by later writes.
    const auto program = [&programs](const QString &name) {
        QDir().mkpath(QFileInfo(programs.filePath(name)).absolutePath());
        QFile file(programs.filePath(name));
        file.open(QIODevice::WriteOnly);
        return file.fileName();
    };
    const QString bin = program(QStringLiteral("bin/corvesta"));
    const QString other = program(QStringLiteral("other/corvesta"));

    // One registration per port: a second server on another port keeps the first one's.
    QVERIFY(RpcRegistration::write(bin, 3456));
    QVERIFY(RpcRegistration::write(other, 4567));
    QVERIFY(RpcRegistration::write(bin, 3456)); // again: replaced
    // Three writes leave two entries, as the third has the port of the first.
    QCOMPARE(RpcRegistration::readAll().size(), 2);
    std::optional<RpcRegistration> registration = RpcRegistration::read(3456);
    QVERIFY(registration);
    QCOMPARE(registration->progId, QStringLiteral("TintoraSvr.Tintora"));
    QCOMPARE(registration->clsId, QStringLiteral("{17E3D801-C6CA-4EB3-89C1-C21F19BFDFDC}"));
    QCOMPARE(registration->program, bin);
    QCOMPARE(registration->port, quint16(3456));
    QCOMPARE(RpcRegistration::read(4567)->program, other);
    // Two ports and neither the default: an address without a port names none of them.
    QVERIFY(!RpcRegistration::readDefault());

    QVERIFY(RpcRegistration::remove(3456));
    QVERIFY(!RpcRegistration::read(3456));
    // With 3456 gone a single registration is left, and it becomes the default although its port
    // is not the standard one.
    QCOMPARE(RpcRegistration::readDefault()->port, quint16(4567)); // the only one left
    QVERIFY(RpcRegistration::remove(4567));
    // The file itself goes with its last entry, and removing a port that is not registered then
    // still counts as success.
    QVERIFY(!QFile::exists(path));
    QVERIFY(RpcRegistration::remove(4567));

    // The registration of a program that is gone is dropped by the next write or removal of
    // another port, and so is one without a program.
    const QString gone = program(QStringLiteral("gone/corvesta"));
    // The program must exist at this point. It is deleted only after the next write, so that the
    // write for 4567 is the one that drops 5678.
    QVERIFY(RpcRegistration::write(gone, 5678));
    QVERIFY(RpcRegistration::write(bin, 3456));
    QVERIFY(QFile::remove(gone));
    QVERIFY(RpcRegistration::write(other, 4567));
    QVERIFY(!RpcRegistration::read(5678));
    // Left are 3456 and 4567, both with programs that exist.
    QCOMPARE(RpcRegistration::readAll().size(), 2);
    QVERIFY(QFile::remove(other));
    // Removes 3456 as asked and 4567 because its program has just been deleted. Nothing is left,
    // so the file goes too.
    QVERIFY(RpcRegistration::remove(3456));
    QVERIFY(!QFile::exists(path));

    // The single section of older files reads as the registration of its port; a bad port
    // reads as the default; a section naming another class is not this server's.
    const auto writeFile = [&path](const QByteArray &text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    // The CLSID is the right one and the ProgID is not, and that is enough for the section to be
    // passed over.
    QVERIFY(writeFile("[Server]\nProgID=Other.Thing\nCLSID={17E3D801-C6CA-4EB3-89C1-C21F19BFDFDC}\n"
                      "Program=/bin/true\nPort=1\n"));
    QVERIFY(RpcRegistration::readAll().isEmpty());
    // The CLSID stands in small letters here, so it has to be compared without regard to case.
    QVERIFY(writeFile(
        "[Server]\nProgID=TintoraSvr.Tintora\nCLSID={17e3d801-c6ca-4eb3-89c1-c21f19bfdfdc}\n"
        "Program=/bin/true\nPort=x\n"));
    registration = RpcRegistration::readDefault();
    QVERIFY(registration);
    QCOMPARE(registration->port, quint16(Rpc::DefaultPort));
    QCOMPARE(registration->program, QStringLiteral("/bin/true"));
    // Registering the same port again replaces the old section.
    QVERIFY(RpcRegistration::write(bin, Rpc::DefaultPort));
    // One entry means that the old section was replaced and does not stay beside the new one for
    // the same port.
    QCOMPARE(RpcRegistration::readAll().size(), 1);
    QCOMPARE(RpcRegistration::readDefault()->program, bin);
}

// Runs the real launch with the small test server program beside this test: first the two cases
// where nothing may be started, then the start, a call and the program's end.
void TestRpc::connectOrLaunchStartsRegisteredServer()
{
    ConfigHome home;
    const quint16 port = ServerProcess::freePort();
    const quint16 otherPort = ServerProcess::freePort();
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    RpcClient client;

    // Nothing registered: the refusal comes straight back.
    QVERIFY_THROWS_EXCEPTION(RpcError, client.connectOrLaunch(address));

    // A server registered for another port is not started for this one.
    QVERIFY(RpcRegistration::write(
        QCoreApplication::applicationDirPath() + QStringLiteral("/rpc_testserver"), port));
    QVERIFY_THROWS_EXCEPTION(RpcError,
                             client.connectOrLaunch(QStringLiteral("127.0.0.1:%1").arg(otherPort)));
    // Gives a program started by mistake time to begin listening, since a check straight after the
    // failed call could come too early to see it.
    QTest::qWait(500);
    QVERIFY(!isListening(port));

    // Registered for the port asked for: the program is started with -EMBEDDING and serves on
    // it; a local address without a port means the only registration.
    client.connectOrLaunch(QStringLiteral("localhost"));
    QString result;
    QVERIFY(client.process(QStringLiteral("x"), result));
    // The prefix comes from the session of the started program, which proves that the answer is
    // not from a server in this process.
    QCOMPARE(result, QStringLiteral("embedded:x"));
    client.disconnectFromServer();
    // The program quits when its last session ends. Waiting for its port to close makes sure that
    // it does not outlive the test, and ten seconds leave room for a slow exit.
    QTRY_VERIFY_WITH_TIMEOUT(!isListening(port), 10000);
}

// The event loop of this main's QCoreApplication is what QTRY_COMPARE and qWait turn while they
// wait, and the asynchronous completions depend on it.
QTEST_GUILESS_MAIN(TestRpc)
#include "tst_rpc.moc"
