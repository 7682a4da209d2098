// A user's login from her usual address, and one from an address never seen, while 300 other
// loopback addresses guess passwords, against a real `corvesta` on a database of 10,000
// customers, then over SOAP against a real `webhost` (16 threads, as its settings' default) on
// the same database: each guessing address sends wrong passwords for four accounts, as many as
// its free failures allow (20), over connections it opens again whenever the server closes them.
// The user connects and logs in "system" from 127.0.0.1, which logged it in before, and from a
// new address each time; the baseline is the same login with nobody guessing. Median of 5 each.
// Prints markdown table rows.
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
#include "webhostprocess.h"

#include <QCoreApplication>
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

// Logs "system" in from address over wire; the milliseconds from the connection's start, or -1
// when refused.
double loginMs(const QString &address, quint16 port, Wire wire)
{
    double ms = 0;
    QString error;
    const QString token = loginFrom(
        address, port, QStringLiteral("system"), QStringLiteral("system"), &ms, &error, wire);
    if (token.isEmpty())
        std::fprintf(stderr, "login from %s refused: %s\n", qPrintable(address), qPrintable(error));
    return token.isEmpty() ? -1 : ms;
}

// The user's address, which logged "system" in before.
const QString UsualAddress = QStringLiteral("127.0.0.1");

// An address never seen: 127.<net>.0.<i + 1>.
QString newAddress(int net, int i)
{
    return QStringLiteral("127.%1.0.%2").arg(net).arg(i + 1);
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

// The rows of the user's logins over wire ("RPC" or "SOAP" in over) to port: from her usual
// address and from new ones of 127.<newNet + 1>.0.x alone, then while Addresses addresses of
// 127.<guessNet>.x.y guess and from new ones of 127.<newNet>.0.x. False when a login was refused.
bool measure(const QString &kind,
             const QString &over,
             quint16 port,
             Wire wire,
             int rounds,
             int guessNet,
             int newNet)
{
    // The user's address logs "system" in once before: from then on it is her usual one.
    if (loginMs(UsualAddress, port, wire) < 0)
        return false;
    std::vector<double> alone;
    std::vector<double> newAlone;
    for (int i = 0; i < rounds; ++i) {
        alone.push_back(loginMs(UsualAddress, port, wire));
        newAlone.push_back(loginMs(newAddress(newNet + 1, i), port, wire));
    }

    std::atomic<int> checked{0};
    QStringList guests;
    for (int i = 0; i < Accounts; ++i)
        guests << guestName(i);
    std::vector<std::unique_ptr<PasswordGuesser>> crowd;
    for (int i = 0; i < Addresses; ++i) {
        crowd.push_back(std::make_unique<PasswordGuesser>(
            QStringLiteral("127.%1.%2.%3").arg(guessNet).arg(i / 250).arg(i % 250 + 1),
            port,
            guests,
            GuessesPerAccount,
            checked,
            wire));
    }
    // Every guesser is at work before the user's logins are timed, else the figure is not one
    // taken beside that many.
    if (!QTest::qWaitFor([&] { return checked >= Addresses; }, 120000)) {
        std::fprintf(stderr,
                     "%d of %d guessing addresses were answered within two minutes on %s\n",
                     checked.load(),
                     Addresses,
                     qPrintable(kind));
        return false;
    }
    const int checkedBefore = checked;
    std::vector<double> guessed;
    std::vector<double> newGuessed;
    std::atomic<bool> done{false};
    std::thread user([&] {
        for (int i = 0; i < rounds; ++i) {
            guessed.push_back(loginMs(UsualAddress, port, wire));
            newGuessed.push_back(loginMs(newAddress(newNet, i), port, wire));
        }
        done = true;
    });
    const bool answered = QTest::qWaitFor([&] { return done.load(); }, 600000);
    user.join();
    if (!answered) {
        std::fprintf(
            stderr, "the user's logins took more than ten minutes on %s\n", qPrintable(kind));
        return false;
    }
    const int checkedMeanwhile = checked - checkedBefore;
    crowd.clear();
    for (const std::vector<double> *times : {&alone, &newAlone, &guessed, &newGuessed}) {
        if (std::find(times->begin(), times->end(), -1.0) != times->end()) {
            std::fprintf(stderr, "a login of the user was refused on %s\n", qPrintable(kind));
            return false;
        }
    }
    BenchTable::row(QStringLiteral("%1login from the usual address while %2 addresses guess "
                                   "(%3 guesses checked meanwhile), %4, %5 customers")
                        .arg(over)
                        .arg(Addresses)
                        .arg(checkedMeanwhile)
                        .arg(kind)
                        .arg(Customers),
                    BenchCalls::median(guessed),
                    BenchCalls::median(alone),
                    QStringLiteral("ms"),
                    QStringLiteral("<= 1000 ms"));
    BenchTable::row(QStringLiteral("%1login from a new address while %2 addresses guess, %3, "
                                   "%4 customers")
                        .arg(over)
                        .arg(Addresses)
                        .arg(kind)
                        .arg(Customers),
                    BenchCalls::median(newGuessed),
                    BenchCalls::median(newAlone),
                    QStringLiteral("ms"),
                    QStringLiteral("<= 3000 ms"));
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
        const QString connection = BenchCalls::customerDatabase(kind, Customers);
        ServerProcess server;
        if (!server.start(connection)) {
            std::fprintf(stderr, "%s\n", qPrintable(server.error()));
            return 1;
        }
        if (!addGuestAccounts(server.port())
            || !measure(kind, QString(), server.port(), Wire::Rpc, rounds, 1, 2)) {
            std::fprintf(stderr, "cannot log in over RPC on %s\n", qPrintable(kind));
            return 1;
        }
        // The web host on the same database, with the threads of its default settings; its
        // guessers and new addresses are others than those of the server, whose failures the
        // database still counts.
        WebHostProcess host;
        if (!host.start({"DataConnectStr=" + connection}, 0, {QStringLiteral("Threads=16")})
            || !measure(
                kind, QStringLiteral("SOAP "), quint16(host.port()), Wire::Soap, rounds, 4, 5)) {
            std::fprintf(stderr, "cannot log in over SOAP on %s\n", qPrintable(kind));
            return 1;
        }
    }
    return 0;
}
