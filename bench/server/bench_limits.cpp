// The figures of the limits that keep the servers usable on an exposed network, against real
// `corvesta` and `webhost` processes on loopback, on a temporary SQLite database:
// - a 1.4 MB frame before login: refused, and how much the server's memory grows;
// - SOAP Test answered while 20 connections send their headers slowly, and while 20 send their
//   bodies slowly;
// - a login while 10,000 connection attempts arrive from another loopback address;
// - the server's memory growth from 300 connections that call Connect and never log in, and a
//   login right after 1,000 of them end together;
// - the server's memory after a load run (large replies included) against its idle memory;
// - 40 wrong passwords for one account from one address, against 40 right ones.
// Prints markdown table rows.
//
//   bench_limits

#include "benchcalls.h"
#include "benchtable.h"
#include "crowd.h"
#include "protocol.h"
#include "rpcclient.h"
#include "serverprocess.h"
#include "textcodec.h"
#include "webhostprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace Common;
using namespace Rpc;

namespace {

// Customers in the one database that main fills at the start; the RPC server and the web host both
// open it.
constexpr int Rows = 10000;

using BenchCalls::envelope;

// Built during static initialization, before main creates the QCoreApplication, so
// BenchCalls::login() must not need one. Afterwards it is only read, which lets the 16 client
// threads of memoryAfterLoad share it.
const QString Login = BenchCalls::login();

// Resident memory as the kernel counts it at this moment: pages the server has freed but not yet
// handed back still count, so callers pause before a reading that should show what stays.
double rssMiB(qint64 pid)
{
    return BenchCalls::processMiB(pid, "VmRSS");
}

// Takes cells already formatted and a verdict already reached, because the goals here mix
// refusals, times, sizes and ratios that no single comparison could judge.
void row(const char *benchmark,
         const QString &measured,
         const QString &baseline,
         const QString &ratio,
         const char *goal,
         bool met)
{
    BenchTable::judgedRow(QString::fromUtf8(benchmark),
                          measured,
                          baseline,
                          ratio,
                          QString::fromUtf8(goal),
                          met ? BenchTable::Verdict::Met : BenchTable::Verdict::Failed);
}

// A time in ms against its bound: a measurement that failed (-1, no answer) does not meet it.
bool within(qint64 ms, qint64 bound)
{
    // The bound itself passes: 1000 meets a bound of 1000 and 1001 does not. A goal written as "<
    // 1000 ms" therefore passes 999.
    return ms >= 0 && ms <= bound;
}

// Each call is a new connection, and the clock starts before it is opened, so time spent waiting
// to be accepted counts. Gives -1 when the login fails. A very quick login can round down to 0,
// which is why callers test for > 0 before dividing by the result but for >= 0 when judging it.
qint64 loginMs(quint16 port)
{
    QElapsedTimer timer;
    timer.start();
    RpcClient client;
    client.connectTo(QStringLiteral("127.0.0.1"), port, 10000);
    QString reply;
    if (!client.process(Login, reply))
        return -1;
    return timer.elapsed();
}

// Speaks the framing by hand on a plain socket, sending the large Process call as the very first
// message, with no Connect or login before it.
void preLoginFrame(ServerProcess &server)
{
    const double before = rssMiB(server.process().processId());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    socket.waitForConnected(5000);
    // Plain letters need no escaping in JSON, so the body is these 1,400,000 bytes plus a few
    // dozen for the object around them.
    const QByteArray params(1400 * 1000, 'A');
    const QByteArray body
        = QJsonDocument(QJsonObject{{"jsonrpc", "2.0"},
                                    {"id", 1},
                                    {"method", "Process"},
                                    {"params", QJsonObject{{"Params", QString(params)}}}})
              .toJson(QJsonDocument::Compact);
    socket.write("Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // No event loop runs here, so the socket moves data only inside the waitFor calls; whatever
    // this one leaves unwritten goes out during the reads below.
    socket.waitForBytesWritten(5000);
    QByteArray answer;
    // The answer may come in pieces. The loop ends after three seconds of silence, or sooner if
    // the server closes the connection.
    while (socket.waitForReadyRead(3000))
        answer += socket.readAll();
    // Matched as raw text, so the answer must be compact JSON: a space after the colon would read
    // as not refused.
    const bool refused = answer.contains("\"code\":-32003");
    const bool closed
        = socket.state() != QAbstractSocket::ConnectedState || !socket.waitForReadyRead(500);
    // Leaves the server a moment to release the frame, so the figure is nearer to what stays than
    // to the peak while reading.
    QThread::msleep(500);
    const double grown = rssMiB(server.process().processId()) - before;
    row("RPC frame of 1.4 MB before login",
        refused && closed ? QStringLiteral("refused, closed") : QStringLiteral("NOT refused"),
        QStringLiteral("-"),
        QStringLiteral("-"),
        "refused",
        refused && closed);
    row("RPC server memory growth from that frame",
        QStringLiteral("%1 MiB").arg(grown, 0, 'f', 1),
        QStringLiteral("-"),
        QStringLiteral("-"),
        "<= 20 MiB",
        grown <= 20);
}

// Opens the connections without waiting for them, from 127.0.0.2, so the server's limit per
// address holds them and leaves 127.0.0.1 free for the login.
std::vector<int> flood(quint16 port, int attempts)
{
    std::vector<int> sockets;
    // The port stays 0 from the initializer, so each bind below lets the kernel pick a free one
    // for that socket.
    sockaddr_in from = {};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7F000002);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < attempts; ++i) {
        // Non-blocking, so connect returns at once with the handshake still under way. A blocking
        // socket would wait on each attempt, and the attempts would no longer pile up.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        // Running out of descriptors ends the flood early instead of failing it; the row prints
        // how many attempts were really made.
        if (fd < 0)
            break;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof(from)) != 0) {
            ::close(fd);
            break;
        }
        ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof(to));
        // Kept whatever connect returned, since attempts are counted here, not connections.
        sockets.push_back(fd);
    }
    // The caller owns the descriptors and must close them, but only after its login has been
    // timed.
    return sockets;
}

void connectionFlood(ServerProcess &server)
{
    const qint64 idle = loginMs(server.port());
    const std::vector<int> sockets = flood(server.port(), 10000);
    // Timed while every socket of the flood is still open; closing them first would measure an
    // ordinary login.
    const qint64 loaded = loginMs(server.port());
    for (int fd : sockets)
        ::close(fd);
    row("RPC login with 10,000 connection attempts under way",
        QStringLiteral("%1 ms (%2 attempts)").arg(loaded).arg(sockets.size()),
        QStringLiteral("%1 ms (no attempts)").arg(idle),
        idle > 0 ? QString::number(double(loaded) / idle, 'f', 1) : QStringLiteral("-"),
        "<= 1000 ms",
        idle >= 0 && within(loaded, 1000));
}

// Connections from 127.0.<network>.<n>, each sent Connect, 30 an address (within the server's cap
// per address of connections before login); answered ones only.
std::vector<int> connectedStrangers(quint16 port, int count, quint32 network)
{
    std::vector<int> sockets;
    const QByteArray frame = Crowd::connectFrame();
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
        sockaddr_in from = {};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7F000000 + (network << 8) + quint32(i / 30 + 1));
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            break;
        // Bounds each recv below to ten seconds, so a connection the server never answers is
        // dropped instead of hanging the benchmark.
        const timeval wait = {10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof(from)) != 0
            || ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof(to)) != 0
            || ::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL) != frame.size()) {
            ::close(fd);
            // One refused connection does not stop the others. The result is then shorter than
            // count, which the callers check.
            continue;
        }
        sockets.push_back(fd);
    }
    // Replies are read only after every connection has sent its frame, so the server has them all
    // at once rather than one after another.
    std::vector<int> answered;
    for (int fd : sockets) {
        QByteArray reply;
        char chunk[512];
        ssize_t got = 0;
        // "bRet" marks the reply to Connect, which may arrive split over several reads. A closed
        // connection (0) or the timeout (-1) ends the loop without it.
        while (!reply.contains("bRet") && (got = ::recv(fd, chunk, sizeof(chunk), 0)) > 0)
            reply.append(chunk, int(got));
        if (reply.contains("bRet"))
            answered.push_back(fd);
        else
            ::close(fd);
    }
    return answered;
}

void connectionsWithoutLogin(ServerProcess &server)
{
    const qint64 pid = server.process().processId();
    // Logged in before the memory is read, so that this session is not counted as growth caused by
    // the 300 connections.
    const qint64 idleLogin = loginMs(server.port());
    QThread::msleep(1500);
    const double before = rssMiB(pid);
    std::vector<int> held = connectedStrangers(server.port(), 300, 1);
    QThread::msleep(500);
    const double grown = rssMiB(pid) - before;
    // All 300 must have been answered, since fewer connections would make the growth look smaller
    // than it is.
    row("RPC server memory growth from 300 connections that never log in",
        QStringLiteral("%1 MiB (%2 connected)").arg(grown, 0, 'f', 1).arg(held.size()),
        QStringLiteral("%1 MiB before").arg(before, 0, 'f', 1),
        QStringLiteral("-"),
        "<= 50 MiB",
        grown <= 50 && held.size() == 300);
    // These must end before the next batch: 300 + 1,000 would exceed the 1,200 connections before
    // login that main allows the server.
    for (int fd : held)
        ::close(fd);

    held = connectedStrangers(server.port(), 1000, 2);
    const std::size_t ended = held.size();
    for (int fd : held)
        ::close(fd);
    // No pause after the closes, so the login competes with the server's clearing up of the ended
    // sessions.
    const qint64 login = loginMs(server.port());
    row("RPC login right after 1,000 sessions that never logged in end",
        QStringLiteral("%1 ms (%2 ended)").arg(login).arg(ended),
        QStringLiteral("%1 ms idle").arg(idleLogin),
        idleLogin > 0 ? QString::number(double(login) / idleLogin, 'f', 1) : QStringLiteral("-"),
        "< 1000 ms",
        idleLogin >= 0 && within(login, 999) && ended == 1000);
}

void memoryAfterLoad(ServerProcess &server)
{
    const QString page = envelope({{Protocol::Element::Function, Protocol::Function::InvoiceData},
                                   {Protocol::Element::Operation, Protocol::Op::List},
                                   {Protocol::Element::SearchKey, "%"},
                                   {Protocol::Element::RecordOffset, 0}});
    // The same list without a record offset, which asks for all of it in one reply.
    const QString whole = envelope({{Protocol::Element::Function, Protocol::Function::InvoiceData},
                                    {Protocol::Element::Operation, Protocol::Op::List},
                                    {Protocol::Element::SearchKey, "%"}});
    {
        // One login and one page first, so that what the server sets up on first use belongs to
        // the idle figure and not to the load's growth.
        RpcClient client;
        client.connectTo(QStringLiteral("127.0.0.1"), server.port(), 10000);
        QString reply;
        client.process(Login, reply);
        client.request(page, reply);
    }
    QThread::msleep(1000);
    const double idle = rssMiB(server.process().processId());
    std::vector<QThread *> threads;
    for (int i = 0; i < 16; ++i) {
        // The lambda holds references to locals of this function, so every thread must be waited
        // for before it returns.
        threads.push_back(QThread::create([&] {
            // An exception leaving a thread's function would end the whole program; here it costs
            // only this client's share of the load.
            try {
                RpcClient client;
                client.connectTo(QStringLiteral("127.0.0.1"), server.port(), 30000);
                QString reply;
                client.process(Login, reply);
                client.request(whole, reply);
                for (int n = 0; n < 200; ++n)
                    client.request(page, reply);
            } catch (const std::exception &error) {
                std::fprintf(stderr, "client: %s\n", error.what());
            }
        }));
        threads.back()->start();
    }
    for (QThread *thread : threads) {
        // A QThread must have finished before it is deleted.
        thread->wait();
        delete thread;
    }
    // A single reading once the last client is done, not a maximum sampled during the run.
    const double peak = rssMiB(server.process().processId());
    QThread::msleep(2000);
    const double after = rssMiB(server.process().processId());
    row("RPC server memory after a load run (16 clients, whole-list replies)",
        QStringLiteral("%1 MiB (peak %2)").arg(after, 0, 'f', 1).arg(peak, 0, 'f', 1),
        QStringLiteral("%1 MiB idle").arg(idle, 0, 'f', 1),
        QString::number(after / idle, 'f', 2),
        "<= 1.2",
        idle > 0 && after / idle <= 1.2);
}

void slowClients(const QString &connection)
{
    WebHostProcess host;
    // The host's default number of workers, fewer than the slow connections.
    if (!host.start({"DataConnectStr=" + connection}, 1000000, {"Threads=16"})) {
        // Both rows are still printed, as failed, so the table keeps its shape when the host
        // cannot start.
        for (const char *name : {"SOAP Test with 20 slow-header connections open",
                                 "SOAP Test with 20 slow-body connections open"}) {
            row(name,
                QStringLiteral("webhost did not start"),
                QStringLiteral("-"),
                QStringLiteral("-"),
                "<= 1000 ms",
                false);
        }
        return;
    }
    const QByteArray test = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                            "<s:Body><t:Test xmlns:t=\"urn:TintoraWebIntf-ITintoraWeb\">"
                            "<sInput>x</sInput></t:Test></s:Body></s:Envelope>";
    // Times one whole call, connection included, and gives -1 unless the reply holds the expected
    // OK, so a quick refusal cannot pass for a quick answer.
    const auto testMs = [&] {
        QElapsedTimer timer;
        timer.start();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(host.port()));
        socket.waitForConnected(5000);
        socket.write("POST /WebService/TintoraWeb.dll/soap/ITintoraWeb HTTP/1.1\r\nHost: x\r\n"
                     "SOAPAction: \"urn:TintoraWebIntf-ITintoraWeb#Test\"\r\n"
                     "Content-Type: text/xml\r\nContent-Length: "
                     + QByteArray::number(test.size()) + "\r\n\r\n" + test);
        QByteArray answer;
        // Stops at the closing tag rather than at the end of the connection, which the host may
        // keep open.
        while (!answer.contains("</SOAP-ENV:Envelope>") && socket.waitForReadyRead(10000))
            answer += socket.readAll();
        return answer.contains("<return>OK</return>") ? timer.elapsed() : -1;
    };
    // The slow connections come from addresses of their own (each within the host's cap per
    // address), so that the measured call from 127.0.0.1 is not refused for the count of theirs.
    const auto slowSocket = [&host](const char *from) {
        auto socket = std::make_unique<QTcpSocket>();
        // Binding has to come before connecting to set the source address. The socket is returned
        // still connecting, so callers wait for it.
        socket->bind(QHostAddress(QString::fromLatin1(from)));
        socket->connectToHost(QHostAddress::LocalHost, quint16(host.port()));
        return socket;
    };
    const qint64 alone = testMs();
    // Lives until the function returns, so this side keeps these connections open during the
    // slow-body measurement as well.
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 20; ++i) {
        slow.push_back(slowSocket("127.0.0.2"));
        slow.back()->waitForConnected(5000);
        // A request line with no blank line after it: the host cannot yet know that the headers
        // are complete.
        slow.back()->write("POST /WebService/TintoraWeb.dll/soap/ITintoraWeb HTTP/1.1\r\n");
        slow.back()->waitForBytesWritten(1000);
    }
    QThread::msleep(500);
    const qint64 crowded = testMs();
    row("SOAP Test with 20 slow-header connections open",
        QStringLiteral("%1 ms").arg(crowded),
        QStringLiteral("%1 ms without them").arg(alone),
        alone > 0 ? QString::number(double(crowded) / alone, 'f', 1) : QStringLiteral("-"),
        "<= 1000 ms",
        alone >= 0 && within(crowded, 1000));

    // Whole headers, then the body a byte at a time.
    std::vector<std::unique_ptr<QTcpSocket>> trickling;
    for (int i = 0; i < 20; ++i) {
        trickling.push_back(slowSocket("127.0.0.3"));
        trickling.back()->waitForConnected(5000);
        trickling.back()->write("POST /WebService/TintoraWeb.dll/soap/ITintoraWeb HTTP/1.1\r\n"
                                "Host: x\r\nContent-Type: text/xml\r\nContent-Length: 4096\r\n"
                                "\r\n<");
        trickling.back()->waitForBytesWritten(1000);
    }
    // Three rounds add three bytes to the "<" already sent, so each body stands at 4 of its
    // promised 4,096 bytes when the call is timed.
    for (int i = 0; i < 3; ++i) {
        QThread::msleep(200);
        for (auto &socket : trickling) {
            socket->write("s");
            socket->waitForBytesWritten(1000);
        }
    }
    const qint64 bodies = testMs();
    row("SOAP Test with 20 slow-body connections open",
        QStringLiteral("%1 ms").arg(bodies),
        QStringLiteral("%1 ms without them").arg(alone),
        alone > 0 ? QString::number(double(bodies) / alone, 'f', 1) : QStringLiteral("-"),
        "<= 1000 ms",
        alone >= 0 && within(bodies, 1000));
}

// Logins of "system" over one connection, as fast as the answers come: the time they take and
// how many the server refused unchecked, as locked.
std::pair<qint64, int> logins(quint16 port, const QString &password, int count)
{
    const QString attempt = envelope({{Protocol::Element::Function, Protocol::Function::System},
                                      {Protocol::Element::Operation, Protocol::SystemOp::Login},
                                      {Protocol::Element::Version, "7.5"},
                                      {Protocol::Element::UserId, "system"},
                                      {Protocol::Element::Password, md5Hex(password)}});
    // Connected before the clock starts, so unlike loginMs this times the logins alone.
    RpcClient client;
    client.connectTo(QStringLiteral("127.0.0.1"), port, 10000);
    QElapsedTimer timer;
    timer.start();
    int locked = 0;
    for (int i = 0; i < count; ++i) {
        QString reply;
        // A wrong password that was checked fails too, so only the text of the refusal, "too many
        // failed logins", tells a locked attempt apart. It must match the server's wording.
        if (!client.process(attempt, reply) && reply.startsWith(QStringLiteral("登录失败次数过多")))
            ++locked;
    }
    return {timer.elapsed(), locked};
}

void passwordGuessing(ServerProcess &server)
{
    constexpr int Attempts = 40;
    // The right passwords go first: after the wrong ones the account may be locked, and the
    // baseline would then measure refusals.
    const auto [rightMs, rightLocked] = logins(server.port(), QStringLiteral("system"), Attempts);
    const auto [wrongMs, cutOff] = logins(server.port(), QStringLiteral("guess"), Attempts);
    // Either defence meets the goal: answers slowed to 125 ms each on average (40 x 125 = 5000),
    // or at least one attempt cut off. The right logins must not have been cut off at all.
    row("40 wrong passwords for one account from one address",
        QStringLiteral("%1 ms, %2 cut off").arg(wrongMs).arg(cutOff),
        QStringLiteral("%1 ms for 40 right ones (%2 cut off)").arg(rightMs).arg(rightLocked),
        rightMs > 0 ? QString::number(double(wrongMs) / rightMs, 'f', 1) : QStringLiteral("-"),
        ">= 5000 ms or cut off",
        rightLocked == 0 && (wrongMs >= 5000 || cutOff > 0));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qputenv("TINTORA_BIN_DIR", TINTORA_BIN_DIR);
    // The flood needs about 10,000 descriptors, far above the usual soft limit, so it is raised to
    // the hard one. This comes before the servers start because child processes inherit it.
    rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    const QString connection = BenchCalls::customerDatabase(QStringLiteral("sqlite"), Rows);
    ServerProcess server;
    // Room for the 1,000 connections that never log in, which the defaults cap at 512.
    server.setExtraSettings(
        {QStringLiteral("MaxConnections=1500"), QStringLiteral("MaxConnectionsBeforeLogin=1200")});
    if (!server.start(connection)) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    // One server process serves all the RPC measurements in turn, so each takes its own memory or
    // login baseline instead of relying on a fresh process.
    preLoginFrame(server);
    connectionFlood(server);
    connectionsWithoutLogin(server);
    memoryAfterLoad(server);
    slowClients(connection);
    // Last: it locks "system" from this address.
    passwordGuessing(server);
    // Reached whatever the verdicts were: a missed goal shows in its row, not in the exit code.
    return 0;
}
