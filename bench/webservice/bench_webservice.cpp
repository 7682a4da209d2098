// Rate of logged-in Request calls over SOAP (webhost with libTintoraWeb.so: a new session, token
// lookup and connection per call) as a ratio to the same calls over the RPC layer (one long-lived
// session per caller), with 1 and 16 concurrent callers.
//
//   bench_webservice [seconds per run] [connection string of an empty database]
// Without a connection string a temporary SQLite database is used.

#include "database.h"
#include "datamodule.h"
#include "envelope.h"
#include "globals.h"
#include "paramdoc.h"
#include "rpcclient.h"
#include "rpcserver.h"
#include "rpcsessionadapter.h"
#include "schema.h"
#include "textcodec.h"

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

namespace {

QString envelope(std::initializer_list<std::pair<const char *, QVariant>> params)
{
    QString doc;
    for (const auto &[name, value] : params)
        ParamDoc::setParam(doc, QLatin1String(name), value);
    return Envelope::pack(doc);
}

const QString Login = envelope({{"function", 100001},
                                {"operation", 200103},
                                {"uid", QStringLiteral("system")},
                                {"pwd", md5Hex(QStringLiteral("system"))},
                                {"Ver", QStringLiteral("7.5")}});
const QString List = envelope(
    {{"function", 100026}, {"operation", 300001}, {"sKey", QStringLiteral("%")}, {"RecNo", 0}});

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
// repeats call(), which answers whether the call succeeded. Returns successful calls per second.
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
    if (failures)
        std::fprintf(stderr, "%ld calls failed\n", failures.load());
    return calls * 1000.0 / timer.elapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 3;
    QTemporaryDir dir;
    const QString connection
        = args.size() > 2 ? args.at(2) : "Provider=SQLite;Data Source=" + dir.filePath("bench.db");

    // A database with 30 records of a rights-checked list.
    ServerSettings settings;
    settings.dataConnectStr = connection;
    Globals::instance().setSettings(settings);
    {
        Database db(connection);
        Schema::create(db, QStringLiteral("system"));
        DataModule module;
        QString reply;
        module.process(Login, reply);
        for (int i = 0; i < 30; ++i) {
            module.process(envelope({{"function", 100026},
                                     {"operation", 200401},
                                     {"名称", QStringLiteral("公司%1").arg(i)}}),
                           reply);
        }
    }

    // The web host with a copy of the library, configured for the same database.
    QFile::copy(app.applicationDirPath() + "/libTintoraWeb.so", dir.filePath("libTintoraWeb.so"));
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
    QProcess host;
    host.start(app.applicationDirPath() + "/webhost", {hostIni.fileName()});
    int webPort = 0;
    while (host.waitForReadyRead(10000)) {
        const auto match = QRegularExpression(QStringLiteral("listening on [^ ]+:(\\d+),"))
                               .match(QString::fromUtf8(host.readLine()));
        if (match.hasMatch()) {
            webPort = match.captured(1).toInt();
            break;
        }
    }
    if (!webPort) {
        std::fprintf(stderr, "webhost did not start\n");
        return 1;
    }

    RpcServer rpc([] { return std::make_unique<RpcSessionAdapter>(); });
    rpc.setWorkerCount(16);
    if (!rpc.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "RPC server: %s\n", qPrintable(rpc.errorString()));
        return 1;
    }
    const quint16 rpcPort = rpc.port();

    const auto soapCaller = [webPort]() -> std::function<bool()> {
        auto client = std::make_shared<httplib::Client>("127.0.0.1", webPort);
        const std::string path = "/WebService/TintoraWeb.dll/soap/ITintoraWeb";
        const auto login
            = client->Post(path, soapBody("Process", {}, Login).toStdString(), "text/xml");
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
            const auto reply = client->Post(path, body, "text/xml");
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

    std::printf("Logged-in Request calls per second (list of 24 rows), %d s per run\n", seconds);
    std::printf("%8s %12s %12s %12s\n", "callers", "SOAP", "RPC", "SOAP/RPC");
    for (const int callers : {1, 16}) {
        const double soap = measure(callers, seconds, soapCaller);
        const double viaRpc = measure(callers, seconds, rpcCaller);
        std::printf(
            "%8d %12.1f %12.1f %12.3f\n", callers, soap, viaRpc, viaRpc > 0 ? soap / viaRpc : 0.0);
    }
    rpc.close();
    host.terminate();
    host.waitForFinished();
    return 0;
}
