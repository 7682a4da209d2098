// A user's login from her usual address, and one from an address never seen, while 300 other
// loopback addresses guess passwords, against a real `corvesta` on a database of 10,000
// customers: each guessing address sends wrong passwords for four accounts, as many as its free
// failures allow (20), over connections it opens again whenever the server closes them. The user
// connects and logs in "system" from 127.0.0.1, which logged it in before, and from a new
// address of 127.2.0.x each time; the baseline is the same login with nobody guessing. Median of
// 5 each. Prints markdown table rows.
//
//   bench_guessers [rounds]

#include "benchcalls.h"
#include "benchtable.h"
#include "passwordguesser.h"
#include "protocol.h"
#include "rpcclient.h"
#include "serverprocess.h"
#include "testdatabase.h"
#include "textcodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace Common;
using namespace Rpc;

namespace {

constexpr int Customers = 10000;
constexpr int Addresses = 300;
constexpr int Accounts = 4;          // guessed accounts
constexpr int GuessesPerAccount = 5; // the free failures of one account from one address

QString guestName(int i)
{
    return QStringLiteral("guest%1").arg(i + 1);
}

QString loginOf(const QString &uid, const QString &password)
{
    return BenchCalls::envelope({{Protocol::Element::Function, Protocol::Function::System},
                                 {Protocol::Element::Operation, Protocol::SystemOp::Login},
                                 {Protocol::Element::Version, "7.5"},
                                 {Protocol::Element::UserId, uid},
                                 {Protocol::Element::Password, md5Hex(password)}});
}

// Connects and logs "system" in from 127.0.0.1; the milliseconds, or -1 when refused.
double userLoginMs(quint16 port)
{
    QElapsedTimer timer;
    timer.start();
    RpcClient client;
    client.setCallTimeout(60000);
    client.connectTo(QStringLiteral("127.0.0.1"), port, 60000);
    QString reply;
    if (!client.process(loginOf(QStringLiteral("system"), QStringLiteral("system")), reply))
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

// Logs "system" in from an address never seen (127.<net>.0.<i + 1>); the milliseconds, or -1.
double newAddressLoginMs(quint16 port, int net, int i)
{
    double ms = 0;
    QString error;
    const QString token = loginFrom(QStringLiteral("127.%1.0.%2").arg(net).arg(i + 1),
                                    port,
                                    QStringLiteral("system"),
                                    QStringLiteral("system"),
                                    &ms,
                                    &error);
    if (token.isEmpty())
        std::fprintf(stderr, "login from a new address refused: %s\n", qPrintable(error));
    return token.isEmpty() ? -1 : ms;
}

bool addGuestAccounts(quint16 port)
{
    RpcClient admin;
    admin.connectTo(QStringLiteral("127.0.0.1"), port, 10000);
    QString reply;
    if (!admin.process(loginOf(QStringLiteral("system"), QStringLiteral("system")), reply))
        return false;
    for (int i = 0; i < Accounts; ++i) {
        if (!admin.process(BenchCalls::envelope(
                               {{Protocol::Element::Function, Protocol::Function::Accounts},
                                {Protocol::Element::Operation, Protocol::AccountsOp::AddAccount},
                                {"uid", guestName(i)},
                                {"Pwd", md5Hex(QStringLiteral("guest"))}}),
                           reply))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("TINTORA_BIN_DIR"))
        qputenv("TINTORA_BIN_DIR", TINTORA_BIN_DIR);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5;

    BenchTable::header();
    for (const QString &kind : TestDatabases::kinds()) {
        ServerProcess server;
        if (!server.start(BenchCalls::customerDatabase(kind, Customers))) {
            std::fprintf(stderr, "%s\n", qPrintable(server.error()));
            return 1;
        }
        // The user's address logs "system" in once before: from then on it is her usual one.
        if (!addGuestAccounts(server.port()) || userLoginMs(server.port()) < 0) {
            std::fprintf(stderr, "cannot log in on %s\n", qPrintable(kind));
            return 1;
        }
        std::vector<double> alone;
        std::vector<double> newAlone;
        for (int i = 0; i < rounds; ++i) {
            alone.push_back(userLoginMs(server.port()));
            newAlone.push_back(newAddressLoginMs(server.port(), 3, i));
        }

        std::atomic<int> checked{0};
        QStringList guests;
        for (int i = 0; i < Accounts; ++i)
            guests << guestName(i);
        std::vector<std::unique_ptr<PasswordGuesser>> crowd;
        for (int i = 0; i < Addresses; ++i) {
            crowd.push_back(std::make_unique<PasswordGuesser>(
                QStringLiteral("127.1.%1.%2").arg(i / 250).arg(i % 250 + 1),
                server.port(),
                guests,
                GuessesPerAccount,
                checked));
        }
        QTest::qWaitFor([&] { return checked >= Addresses; }, 120000);
        const int checkedBefore = checked;
        std::vector<double> guessed;
        std::vector<double> newGuessed;
        std::atomic<bool> done{false};
        std::thread user([&, port = server.port()] {
            for (int i = 0; i < rounds; ++i) {
                guessed.push_back(userLoginMs(port));
                newGuessed.push_back(newAddressLoginMs(port, 2, i));
            }
            done = true;
        });
        QTest::qWaitFor([&] { return done.load(); }, 600000);
        user.join();
        const int checkedMeanwhile = checked - checkedBefore;
        crowd.clear();
        if (std::find(guessed.begin(), guessed.end(), -1.0) != guessed.end()
            || std::find(newGuessed.begin(), newGuessed.end(), -1.0) != newGuessed.end()) {
            std::fprintf(stderr, "a login of the user was refused on %s\n", qPrintable(kind));
            return 1;
        }
        BenchTable::row(QStringLiteral("login from the usual address while %1 addresses guess "
                                       "(%2 guesses checked meanwhile), %3, %4 customers")
                            .arg(Addresses)
                            .arg(checkedMeanwhile)
                            .arg(kind)
                            .arg(Customers),
                        BenchCalls::median(guessed),
                        BenchCalls::median(alone),
                        QStringLiteral("ms"),
                        QStringLiteral("<= 1000 ms"));
        BenchTable::row(QStringLiteral("login from a new address while %1 addresses guess, %2, "
                                       "%3 customers")
                            .arg(Addresses)
                            .arg(kind)
                            .arg(Customers),
                        BenchCalls::median(newGuessed),
                        BenchCalls::median(newAlone),
                        QStringLiteral("ms"),
                        QStringLiteral("<= 3000 ms"));
    }
    return 0;
}
