// soak [--clients N] [--seconds S] [--kills K] [--flood F] [--database sqlite|postgres]
//
// N clients run a mix of reads and writes (receipts, payments, stocktakes, opening stock)
// through a real corvesta for S seconds on each database, beside a flood of F connections
// (default 200) that call Connect and never log in, each opened again once the server closes
// it; the server is killed with SIGKILL K times at random moments and restarted. After every kill the database is checked: stock equals
// its postings, paid amounts equal their shares, documents are whole, numbers are distinct and no
// acknowledged write is lost. Prints its figures; exits non-zero on any finding, or when the
// clients got no write through.
#include "serverprocess.h"
#include "soakchecks.h"
#include "soakclient.h"
#include "soakflood.h"
#include "testdatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>
#include <thread>
#include <vector>

namespace {

struct Options
{
    int clients = 8;
    int seconds = 60;
    int kills = 5;
    int flood = 200;
    QStringList databases;
};

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

bool report(const QString &kind, const QString &when, const SoakFindings &findings)
{
    print(QStringLiteral("soak %1: %2: %3 rows checked, %4 lost%5")
              .arg(kind, when)
              .arg(findings.rowsChecked)
              .arg(findings.lost)
              .arg(findings.broken.isEmpty()
                       ? QString()
                       : QStringLiteral("\n  ") + findings.broken.join(QStringLiteral("\n  "))));
    return findings.clean();
}

// One database: the clients run while the server is killed and restarted; true when every check
// held and writes got through.
bool soak(const QString &kind, const Options &options)
{
    const QString connection = TestDatabases::fresh(kind);
    ServerProcess server;
    if (!server.start(connection)) {
        print(QStringLiteral("soak %1: the server did not start: %2").arg(kind, server.error()));
        return false;
    }
    SoakData::seed(connection);

    SoakLedger ledger;
    ledger.port = server.port();
    std::vector<std::thread> clients;
    for (int i = 0; i < options.clients; ++i)
        clients.emplace_back(
            runSoakClient, i, std::ref(ledger), QRandomGenerator::global()->generate());
    SoakFlood flood;
    std::thread strangers(runLoginFlood, std::cref(ledger), options.flood, std::ref(flood));

    bool clean = true;
    int survived = 0;
    qint64 rowsChecked = 0;
    int lost = 0;
    QElapsedTimer clock;
    clock.start();
    const qint64 slice = qint64(options.seconds) * 1000 / (options.kills + 1);
    for (int kill = 1; kill <= options.kills; ++kill) {
        // A random moment within this kill's share of the time.
        const qint64 at = slice * kill - slice / 2 + QRandomGenerator::global()->bounded(slice);
        while (clock.elapsed() < at)
            QThread::msleep(20);
        server.process().kill();
        server.process().waitForFinished(10000);
        const SoakFindings findings = checkSoak(connection, ledger);
        clean = report(kind, QStringLiteral("after kill %1").arg(kill), findings) && clean;
        rowsChecked += findings.rowsChecked;
        lost += findings.lost;
        if (!server.start(connection)) {
            print(QStringLiteral("soak %1: restart %2 failed: %3")
                      .arg(kind)
                      .arg(kill)
                      .arg(server.error()));
            clean = false;
            break;
        }
        ledger.port = server.port();
        ++survived;
    }
    while (clock.elapsed() < qint64(options.seconds) * 1000)
        QThread::msleep(20);
    ledger.stop = true;
    for (std::thread &client : clients)
        client.join();
    strangers.join();
    server.stop();
    const SoakFindings last = checkSoak(connection, ledger);
    clean = report(kind, QStringLiteral("at the end"), last) && clean;
    rowsChecked += last.rowsChecked;
    lost += last.lost;

    print(QStringLiteral("soak %1: %2 bad documents sent, %3 taken")
              .arg(kind)
              .arg(ledger.bad.load())
              .arg(ledger.badTaken.load()));
    print(QStringLiteral("soak %1: %2 clients, %3 s, %4 kills survived; calls: %5 answered, %6 "
                         "refused, %7 cut off; %8 acknowledged writes; %9 rows checked; %10 lost; "
                         "%11 connections that never logged in, %12 of them closed by the server")
              .arg(kind)
              .arg(options.clients)
              .arg(options.seconds)
              .arg(survived)
              .arg(ledger.ok.load())
              .arg(ledger.refused.load())
              .arg(ledger.cut.load())
              .arg(ledger.writes.load())
              .arg(rowsChecked)
              .arg(lost)
              .arg(flood.opened.load())
              .arg(flood.closed.load()));
    if (ledger.writes == 0) {
        print(QStringLiteral("soak %1: no write got through").arg(kind));
        return false;
    }
    return clean && survived == options.kills && ledger.badTaken == 0;
}

Options parse(const QStringList &arguments)
{
    Options options;
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        const QString &name = arguments.at(i);
        const QString &value = arguments.at(i + 1);
        if (name == QLatin1String("--clients"))
            options.clients = qMax(1, value.toInt());
        else if (name == QLatin1String("--seconds"))
            options.seconds = qMax(1, value.toInt());
        else if (name == QLatin1String("--kills"))
            options.kills = qMax(0, value.toInt());
        else if (name == QLatin1String("--flood"))
            options.flood = qMax(0, value.toInt());
        else if (name == QLatin1String("--database"))
            options.databases << value;
    }
    if (options.databases.isEmpty())
        options.databases = TestDatabases::kinds();
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (ServerProcess::binDir().isEmpty())
        qputenv("TINTORA_BIN_DIR", QCoreApplication::applicationDirPath().toLocal8Bit());
    const Options options = parse(app.arguments());
    int passed = 0;
    int failed = 0;
    for (const QString &kind : options.databases)
        ++(soak(kind, options) ? passed : failed);
    print(QStringLiteral("soak: %1 passed, %2 failed").arg(passed).arg(failed));
    return failed == 0 ? 0 : 1;
}
