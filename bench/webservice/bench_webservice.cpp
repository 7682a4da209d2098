// Rate of logged-in Request calls (a page of a 10,000-row list) over SOAP (webhost with
// libTintoraWeb.so: a new session per call on its worker's kept connection) as a ratio to the
// same calls over the RPC layer (one long-lived session per caller), with 1 and 16 concurrent
// callers, on a temporary SQLite database and, when TINTORA_TEST_PG names a PostgreSQL server
// (scripts/with-postgres.sh), on a new database there. Prints markdown table rows.
//
//   bench_webservice [seconds per run]

#include "benchcalls.h"
#include "benchtable.h"
#include "datamodule.h"
#include "envelope.h"
#include "globals.h"
#include "paramdoc.h"
#include "protocol.h"
#include "rpcclient.h"
#include "rpcserver.h"
#include "rpcsessionadapter.h"
#include "testdatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <functional>
#include <httplib.h>

using namespace Common;
using namespace Rpc;
using namespace Server;

namespace {

const QString Login = BenchCalls::login();
const QString List
    = BenchCalls::envelope({{Protocol::Element::Function, Protocol::Function::InvoiceData},
                            {Protocol::Element::Operation, Protocol::Op::List},
                            {Protocol::Element::SearchKey, QStringLiteral("%")},
                            {Protocol::Element::RecordOffset, 0}});

constexpr int Rows = 10000;

QString soapBody(const QString &operation, const QString &token, const QString &params)
{
    return QStringLiteral(
               "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
               "<s:Body><t:%1 xmlns:t=\"urn:TintoraWebIntf-ITintoraWeb\"><sToken>%2</sToken>"
               "<Params>%3</Params><sResult/></t:%1></s:Body></s:Envelope>")
        .arg(operation, token, QString(params).replace(u'\r', QLatin1String("&#13;")));
}

QString element(const std::string &xml, const char *name)
{
    const QString text = QString::fromStdString(xml);
    const QRegularExpression pattern(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(name)));
    return pattern.match(text).captured(1).replace(QLatin1String("&#13;"), QLatin1String("\r"));
}

// Runs one caller per thread for the given time; each caller logs in once (makeCaller(), before
// the time starts) and then repeats call(), which answers whether the call succeeded. Returns
// successful calls per second, or -1 (a failed measurement) when a call failed.
double measure(int callers, int seconds, const std::function<std::function<bool()>()> &makeCaller)
{
    std::atomic<long> calls = 0;
    std::atomic<long> failures = 0;
    std::atomic<int> ready = 0;
    std::atomic<bool> started = false;
    QList<QThread *> threads;
    QElapsedTimer timer;
    for (int i = 0; i < callers; ++i) {
        threads << QThread::create([&] {
            const std::function<bool()> call = makeCaller();
            ++ready;
            while (!started)
                QThread::usleep(100);
            while (timer.elapsed() < seconds * 1000) {
                if (call())
                    ++calls;
                else
                    ++failures;
            }
        });
        threads.last()->start();
    }
    while (ready < callers)
        QThread::msleep(1);
    timer.start();
    started = true;
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    if (failures) {
        std::fprintf(stderr, "%ld calls failed\n", failures.load());
        return -1;
    }
    return calls * 1000.0 / timer.elapsed();
}

// The web host with a copy of the library in a folder of its own, configured for the database;
// the port it listens on, or 0.
int startWebHost(QProcess &host, const QTemporaryDir &dir, const QString &connection)
{
    QFile::copy(QCoreApplication::applicationDirPath() + "/libTintoraWeb.so",
                dir.filePath("libTintoraWeb.so"));
    QFile ini(dir.filePath("TintoraSvr.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write(("[Information]\nDataConnectStr=" + connection + "\n").toUtf8());
    ini.close();
    QFile hostIni(dir.filePath("webhost.ini"));
    hostIni.open(QIODevice::WriteOnly);
    hostIni.write(QStringLiteral("[WebHost]\nAddress=127.0.0.1\nPort=0\nThreads=32\nFolder=%1\n")
                      .arg(dir.path())
                      .toUtf8());
    hostIni.close();
    host.start(QCoreApplication::applicationDirPath() + "/webhost", {hostIni.fileName()});
    while (host.waitForReadyRead(10000)) {
        const auto match = QRegularExpression(QStringLiteral("listening on [^ ]+:(\\d+),"))
                               .match(QString::fromUtf8(host.readLine()));
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    return 0;
}

const std::string ServicePath = "/WebService/TintoraWeb.dll/soap/ITintoraWeb";

const httplib::Headers soapAction(const char *operation)
{
    return {{"SOAPAction", std::string("\"urn:TintoraWebIntf-ITintoraWeb#") + operation + "\""}};
}

// A logged-in SOAP caller's token, empty when the login failed.
std::string soapToken(httplib::Client &client)
{
    const auto login = client.Post(ServicePath,
                                   soapAction("Process"),
                                   soapBody("Process", {}, Login).toStdString(),
                                   "text/xml");
    try {
        if (login)
            return ParamDoc::getParam(Envelope::unpack(element(login->body, "sResult")),
                                      QStringLiteral("sToken"))
                .toStdString();
    } catch (const std::exception &) {
    }
    return {};
}

bool benchDatabase(const QString &kind, int seconds)
{
    const QString connection = BenchCalls::customerDatabase(kind, Rows);
    ServerSettings settings;
    settings.dataConnectStr = connection;
    Globals::instance().setSettings(settings);

    QTemporaryDir dir;
    QProcess host;
    const int webPort = startWebHost(host, dir, connection);
    if (!webPort) {
        std::fprintf(stderr, "webhost did not start\n");
        return false;
    }
    RpcServer rpc([](const QString &peer) { return std::make_unique<RpcSessionAdapter>(peer); });
    if (!rpc.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "RPC server: %s\n", qPrintable(rpc.errorString()));
        return false;
    }
    const quint16 rpcPort = rpc.port();

    const auto soapCaller = [webPort]() -> std::function<bool()> {
        auto client = std::make_shared<httplib::Client>("127.0.0.1", webPort);
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
        // Without a token every Request of the run is refused and counted as failed.
        const QString token = QString::fromStdString(soapToken(*client));
        const std::string body = soapBody("Request", token, List).toStdString();
        return [client, body] {
            const auto reply = client->Post(ServicePath, soapAction("Request"), body, "text/xml");
            return reply && reply->status == 200
                   && reply->body.find("<return>true</return>") != std::string::npos;
        };
    };
    const auto rpcCaller = [rpcPort]() -> std::function<bool()> {
        auto client = std::make_shared<RpcClient>();
        client->connectTo(QStringLiteral("127.0.0.1"), rpcPort);
        QString reply;
        client->process(Login, reply);
        return [client] {
            QString result;
            return client->request(List, result);
        };
    };

    for (const int callers : {1, 16}) {
        const double soap = measure(callers, seconds, soapCaller);
        const double viaRpc = measure(callers, seconds, rpcCaller);
        BenchTable::row(QStringLiteral("SOAP Request of a list page, %1, %2 caller%3 vs RPC")
                            .arg(kind)
                            .arg(callers)
                            .arg(callers == 1 ? "" : "s"),
                        soap,
                        viaRpc,
                        QStringLiteral("calls/s"),
                        QStringLiteral(">= 0.5"));
    }
    rpc.close();
    host.terminate();
    host.waitForFinished();
    return true;
}

// The web host's memory after bursts of eight whole stock queries over SOAP (each caller logs in
// and asks for the 66,000 stock rows at once), against its memory before them: the worst of five
// bursts, each measured two seconds after it ended.
bool wholeResultMemory(const QString &kind)
{
    constexpr int Bursts = 5;
    constexpr int Callers = 8;
    const QString connection = BenchCalls::stockDatabase(kind);
    QTemporaryDir dir;
    QProcess host;
    const int webPort = startWebHost(host, dir, connection);
    const QString name = QStringLiteral("webhost memory growth after %1 bursts of %2 whole stock "
                                        "queries over SOAP, %3, %4 rows (worst vs idle)")
                             .arg(Bursts)
                             .arg(Callers)
                             .arg(kind)
                             .arg(BenchCalls::StockMaterials * BenchCalls::StockWarehouses);
    if (!webPort) {
        BenchTable::row(name, -1, -1, QStringLiteral("MiB"), QStringLiteral("<= 40 MiB"));
        return false;
    }
    const QString stock = BenchCalls::envelope(
        {{Protocol::Element::Function, Protocol::Function::StockReports},
         {Protocol::Element::Operation, Protocol::StockReportOp::StockOnHand},
         {QStringLiteral("仓库"), QStringLiteral("%")},
         {Protocol::Element::SearchKey, QStringLiteral("%")}});
    {
        // The library loaded and one call served before the idle figure.
        httplib::Client client("127.0.0.1", webPort);
        soapToken(client);
    }
    QThread::msleep(2000);
    const qint64 pid = host.processId();
    const double idle = BenchCalls::processMiB(pid, "VmRSS");
    std::atomic<bool> failed{false};
    double worst = 0;
    for (int burst = 0; burst < Bursts; ++burst) {
        QList<QThread *> threads;
        for (int i = 0; i < Callers; ++i) {
            threads << QThread::create([&] {
                httplib::Client client("127.0.0.1", webPort);
                client.set_read_timeout(120);
                const std::string body
                    = soapBody("Request", QString::fromStdString(soapToken(client)), stock)
                          .toStdString();
                const auto reply
                    = client.Post(ServicePath, soapAction("Request"), body, "text/xml");
                if (!reply || reply->body.find("<return>true</return>") == std::string::npos)
                    failed = true;
            });
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            thread->wait();
            delete thread;
        }
        QThread::msleep(2000);
        worst = qMax(worst, BenchCalls::processMiB(pid, "VmRSS"));
    }
    BenchTable::row(
        name, failed ? -1 : worst - idle, idle, QStringLiteral("MiB"), QStringLiteral("<= 40 MiB"));
    host.terminate();
    host.waitForFinished();
    return !failed;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 3;
    bool ok = true;
    BenchTable::header();
    for (const QString &kind : TestDatabases::kinds()) {
        ok = benchDatabase(kind, seconds) && ok;
        ok = wholeResultMemory(kind) && ok;
    }
    return ok ? 0 : 1;
}
