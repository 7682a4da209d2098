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

// Runs one caller per thread for the given time; each caller logs in once (login()) and then
// repeats call(), which answers whether the call succeeded. Returns successful calls per second,
// or -1 (a failed measurement) when a call failed.
double measure(int callers, int seconds, const std::function<std::function<bool()>()> &makeCaller)
{
    std::atomic<long> calls = 0;
    std::atomic<long> failures = 0;
    QList<QThread *> threads;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < callers; ++i) {
        threads << QThread::create([&] {
            const std::function<bool()> call = makeCaller();
            while (timer.elapsed() < seconds * 1000) {
                if (call())
                    ++calls;
                else
                    ++failures;
            }
        });
        threads.last()->start();
    }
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

const httplib::Headers soapAction(const char *operation)
{
    return {{"SOAPAction", std::string("\"urn:TintoraWebIntf-ITintoraWeb#") + operation + "\""}};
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
        const std::string path = "/WebService/TintoraWeb.dll/soap/ITintoraWeb";
        const auto login = client->Post(
            path, soapAction("Process"), soapBody("Process", {}, Login).toStdString(), "text/xml");
        QString token;
        try {
            if (login)
                token = ParamDoc::getParam(Envelope::unpack(element(login->body, "sResult")),
                                           QStringLiteral("sToken"));
        } catch (const std::exception &) {
            // Without a token every Request of the run is refused and counted as failed.
        }
        const std::string body = soapBody("Request", token, List).toStdString();
        return [client, path, body] {
            const auto reply = client->Post(path, soapAction("Request"), body, "text/xml");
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 3;
    bool ok = true;
    for (const QString &kind : TestDatabases::kinds())
        ok = benchDatabase(kind, seconds) && ok;
    return ok ? 0 : 1;
}
