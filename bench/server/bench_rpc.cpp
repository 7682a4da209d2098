// Rate of logged-in Request round trips over loopback against a real server, with 1 and 8
// concurrent clients, on SQLite and (when TINTORA_TEST_PG is set) PostgreSQL.
//
//   bash scripts/with-postgres.sh build/bin/bench_rpc [seconds per run]

#include "envelope.h"
#include "paramdoc.h"
#include "rpcclient.h"
#include "serverprocess.h"
#include "testdatabase.h"
#include "textcodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <vector>

namespace {

QString document(std::initializer_list<std::pair<QString, QVariant>> values)
{
    QString text;
    for (const auto &[name, value] : values)
        ParamDoc::setParam(text, name, value);
    return text;
}

// Each client logs in, then repeats one paged customer list until the time is up.
double requestsPerSecond(quint16 port, int clients, int seconds)
{
    std::atomic<long> calls{0};
    std::atomic<bool> failed{false};
    std::vector<QThread *> threads;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < clients; ++i) {
        threads.push_back(QThread::create([&] {
            try {
                RpcClient client;
                client.connectTo(QStringLiteral("127.0.0.1"), port, 10000);
                QString result;
                client.process(Envelope::pack(document({{"function", 100001},
                                                        {"operation", 200103},
                                                        {"Ver", "7.5"},
                                                        {"uid", "system"},
                                                        {"pwd", md5Hex("system")}})),
                               result);
                const QString list = Envelope::pack(
                    document({{"function", 100005}, {"operation", 300001}, {"RecNo", 0}}));
                while (clock.elapsed() < seconds * 1000) {
                    if (!client.request(list, result))
                        failed = true;
                    ++calls;
                }
            } catch (const std::exception &error) {
                std::fprintf(stderr, "client: %s\n", error.what());
                failed = true;
            }
        }));
        threads.back()->start();
    }
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    if (failed)
        std::fprintf(stderr, "some calls failed\n");
    return calls / (clock.elapsed() / 1000.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qputenv("TINTORA_BIN_DIR", TINTORA_BIN_DIR);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3;

    std::printf("%-10s %8s %14s\n", "database", "clients", "requests/s");
    for (const QString &kind : TestDatabases::kinds()) {
        ServerProcess server;
        if (!server.start(TestDatabases::fresh(kind))) {
            std::fprintf(stderr, "%s\n", qPrintable(server.error()));
            return 1;
        }
        for (int clients : {1, 8}) {
            const double rate = requestsPerSecond(server.port(), clients, seconds);
            std::printf("%-10s %8d %14.0f\n", qPrintable(kind), clients, rate);
        }
    }
    return 0;
}
