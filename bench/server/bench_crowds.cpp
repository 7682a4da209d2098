// How a crowd of strangers bears on real users, against real `corvesta` and `webhost` processes on
// loopback, on a temporary SQLite database of 10,000 customers: 600 connections that never log
// in, 30 from each of 20 loopback addresses (127.0.0.2 to 127.0.0.21), are held and opened again
// as soon as the server closes them, while
// - a client logs in from another address (127.0.0.1), five times;
// - a SOAP caller calls Test from another address, five times.
// Each row is the median of the five against the median of five without the crowd, in the same
// run. Prints markdown table rows.
//
//   bench_crowds

#include "benchcalls.h"
#include "benchtable.h"
#include "crowd.h"
#include "rpcclient.h"
#include "serverprocess.h"
#include "webhostprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Rpc;

namespace {

constexpr int Rows = 10000;
constexpr int Addresses = 20;
constexpr int PerAddress = 30;
constexpr int Tries = 5;
// A try that fails counts as this long, so that failures show in the median.
constexpr double FailedMs = 60000;

// The median time of tries of call (false: failed).
double medianMs(const std::function<bool()> &call)
{
    std::vector<double> times;
    for (int i = 0; i < Tries; ++i) {
        QElapsedTimer timer;
        timer.start();
        const bool ok = call();
        times.push_back(ok ? double(timer.nsecsElapsed()) / 1e6 : FailedMs);
    }
    return BenchCalls::median(times);
}

bool login(quint16 port)
{
    RpcClient client;
    client.connectTo(QStringLiteral("127.0.0.1"), port, 30000);
    QString reply;
    return client.process(BenchCalls::login(), reply);
}

bool soapTest(int port)
{
    const QByteArray body = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                            "<s:Body><t:Test xmlns:t=\"urn:TintoraWebIntf-ITintoraWeb\">"
                            "<sInput>TintoraWeb</sInput></t:Test></s:Body></s:Envelope>";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(30000))
        return false;
    socket.write("POST /WebService/TintoraWeb.dll/soap/ITintoraWeb HTTP/1.1\r\nHost: x\r\n"
                 "SOAPAction: \"urn:TintoraWebIntf-ITintoraWeb#Test\"\r\n"
                 "Content-Type: text/xml\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    while (!answer.contains("Envelope>") && socket.waitForReadyRead(30000))
        answer += socket.readAll();
    return answer.contains("<return>OK</return>");
}

QString crowdNote(const Crowd &crowd)
{
    return QStringLiteral(" (%1 strangers open, %2 closed by the server)")
        .arg(crowd.open())
        .arg(crowd.closedByServer());
}

void loginInACrowd(const QString &connection)
{
    ServerProcess server;
    if (!server.start(connection)) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return;
    }
    const double alone = medianMs([&] { return login(server.port()); });
    Crowd crowd(server.port(), Addresses, PerAddress, Crowd::connectFrame());
    crowd.start();
    crowd.waitOpen(500, 30000);
    const double crowded = medianMs([&] { return login(server.port()); });
    BenchTable::row(QStringLiteral("RPC login from a new address, 600 never-login connections "
                                   "from 20 addresses held and reopened")
                        + crowdNote(crowd),
                    crowded,
                    alone,
                    QStringLiteral("ms"),
                    QStringLiteral("<= 1000 ms (median of 5)"));
}

void soapTestInACrowd(const QString &connection)
{
    WebHostProcess host;
    if (!host.start({"DataConnectStr=" + connection})) {
        std::fprintf(stderr, "webhost did not start\n");
        return;
    }
    const double alone = medianMs([&] { return soapTest(host.port()); });
    Crowd crowd(quint16(host.port()), Addresses, PerAddress, {});
    crowd.start();
    crowd.waitOpen(500, 30000);
    const double crowded = medianMs([&] { return soapTest(host.port()); });
    BenchTable::row(QStringLiteral("SOAP Test, 600 idle connections from 20 addresses held and "
                                   "reopened")
                        + crowdNote(crowd),
                    crowded,
                    alone,
                    QStringLiteral("ms"),
                    QStringLiteral("<= 1000 ms (median of 5)"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qputenv("TINTORA_BIN_DIR", TINTORA_BIN_DIR);
    Crowd::raiseFileLimit();
    const QString connection = BenchCalls::customerDatabase(QStringLiteral("sqlite"), Rows);
    loginInACrowd(connection);
    soapTestInACrowd(connection);
    return 0;
}
