// The client with a long result, as a user meets it, against a real server on SQLite: 查询 of
// the stock of every warehouse (66,000 rows) on the stock query screen, the screen closed, and
// 打印 of those rows to the preview, paged through to its end and closed, twice. Each figure
// against a baseline of the same run: the screen's time against the bare request of the same
// rows (sent, received and unpacked, no model), the client's memory after a screen or preview
// closes against its memory before it opened, and after the screen's first closing against the
// client fresh from its start: the client as a user starts it, logged in through the login dialog
// with its main window shown, the screen opened from the main window.
//
//   build/bin/bench_client            (offscreen; QT_QPA_PLATFORM=xcb DISPLAY=:N to watch it)
//
// With TINTORA_SCREENSHOTS naming a folder, the screen and the preview are saved there.

#include "benchcalls.h"
#include "benchtable.h"
#include "clientapplication.h"
#include "clientmodel.h"
#include "clientsession.h"
#include "clientstate.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "forms/shareddata.h"
#include "messages.h"
#include "reportpreview.h"
#include "screens/logindialog.h"
#include "screens/mainwindow.h"
#include "stockqueryscreen.h"
#include "transport.h"
#include "warehousescreens.h"
#include "widgets/balloonhint.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace Client;

namespace {

constexpr int Rows = BenchCalls::StockMaterials * BenchCalls::StockWarehouses;

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toDouble() * sysconf(_SC_PAGESIZE) / 1048576.0;
}

// The resident memory of the heap and other private mappings, and of mapped files (code, fonts).
void logMemory(const char *when)
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly))
        return;
    double rss = 0;
    double anonymous = 0;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && words.at(0) == "Rss:")
            rss = words.at(1).toDouble() / 1024;
        else if (words.size() >= 2 && words.at(0) == "Anonymous:")
            anonymous = words.at(1).toDouble() / 1024;
    }
    std::fprintf(stderr,
                 "%s: %.1f MiB resident, %.1f MiB anonymous, %.1f MiB of files\n",
                 when,
                 rss,
                 anonymous,
                 rss - anonymous);
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Logs in as a user does, through the login dialog that the client shows at its start.
bool logIn(const Session &session)
{
    Transport::setRpcHost(session.host());
    clientState().remoteComputer = session.host();
    // The database's account still has its initial password: the notice of it is closed.
    const MessageRecorder notices;
    DialogScript script;
    script.add([](QDialog *dialog) {
        if (auto *login = qobject_cast<LoginDialog *>(dialog)) {
            login->accounts()->setCurrentText(QStringLiteral("system"));
            login->password()->setText(QStringLiteral("system"));
            login->login();
        }
    });
    showLoginDialog();
    return clientState().loginOK;
}

// Saves the first modal window that shows while it lives (the wait of a long call, the progress
// of a printout), once it has been on screen for a second, as a screenshot of the name.
class ModalShot
{
public:
    explicit ModalShot(const char *name)
        : m_name(name)
    {
        m_poll.setInterval(100);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || qobject_cast<Report::ReportPreview *>(modal))
                return;
            if (!m_seen.isValid())
                m_seen.start();
            if (m_seen.elapsed() < 1000)
                return;
            m_poll.stop();
            Fixture::screenshot(modal, m_name);
        });
        if (!qEnvironmentVariableIsEmpty("TINTORA_SCREENSHOTS"))
            m_poll.start();
    }

private:
    const char *m_name;
    QTimer m_poll;
    QElapsedTimer m_seen;
};

// The stock query screen with its request in reach, for the bare request of the same rows.
class Screen : public StockQueryScreen
{
public:
    using StockQueryScreen::queryRequest;
};

struct Preview
{
    int pages = 0;
    double shownMs = 0; // from 打印 to the first page on screen
    double peakMiB = 0; // paged through to the end
};

// 打印 on the screen, the preview paged through to its end once it shows, then closed.
Preview printToPreview(Screen &screen)
{
    Preview result;
    QElapsedTimer clock;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *preview = qobject_cast<Report::ReportPreview *>(window);
            if (!preview || !preview->isVisible())
                continue;
            poll.stop();
            settle();
            result.shownMs = clock.nsecsElapsed() / 1e6;
            Fixture::screenshot(preview, "preview");
            const auto *pageBox = preview->findChild<QSpinBox *>();
            result.pages = pageBox ? pageBox->maximum() : 0;
            result.peakMiB = residentMiB();
            for (int page = 0; page < result.pages; ++page) {
                preview->showPage(page);
                preview->grab();
                if (page % 50 == 0)
                    result.peakMiB = qMax(result.peakMiB, residentMiB());
            }
            result.peakMiB = qMax(result.peakMiB, residentMiB());
            preview->reject();
            return;
        }
    });
    const ModalShot progress("printing");
    poll.start();
    clock.start();
    screen.print();
    poll.stop();
    settle();
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TINTORA_BIN_DIR"))
        qputenv("TINTORA_BIN_DIR", TINTORA_BIN_DIR);
    ClientApplication app(argc, argv);
    // The client's start as the program makes it, with the screen made as the bench's own kind.
    Fixture::startClient(registerWarehouseScreens);
    ScreenRegistry::add(ScreenRegistry::StockQuery, [] { return new Screen; });
    SharedData::instance();
    BalloonHint::install();

    Session session;
    session.connection = BenchCalls::stockDatabase(QStringLiteral("sqlite"));
    // A factory's client runs on a database whose company is entered.
    if (!Fixture::exec(session.connection,
                       QStringLiteral("INSERT INTO Company (ValName, ValText) VALUES (?, ?)"),
                       {QStringLiteral("Name"), QStringLiteral("岚泽颜料")})
        || !session.server.start(session.connection) || !logIn(session)) {
        std::fprintf(stderr, "no server: %s\n", qPrintable(session.server.error()));
        return 1;
    }
    MainWindow window;
    window.show();
    settle();

    BenchTable::header();
    const QString where = QStringLiteral("%1 stock rows").arg(Rows);
    // The client fresh from its start, logged in, its main window shown, the screen not made yet.
    // The main window makes a screen once, when the user first opens it, and shows and hides it
    // as the user opens and closes it: the first opening lists every row, and its closing is
    // measured against the fresh client. The measures after it are taken with the widgets' and
    // fonts' one-time state loaded.
    const double freshMiB = residentMiB();
    logMemory("fresh");
    Screen &screen = *static_cast<Screen *>(window.openScreen(ScreenRegistry::StockQuery));
    settle();
    logMemory("shown first");
    screen.close();
    settle();
    const double firstClosedMiB = residentMiB();
    logMemory("closed first");

    const double beforeScreen = residentMiB();
    QElapsedTimer clock;
    clock.start();
    {
        const ModalShot waiting("querying");
        screen.show();
        settle();
    }
    const double screenMs = clock.nsecsElapsed() / 1e6;
    const double shownMiB = residentMiB();
    Fixture::screenshot(&screen, "stockquery");
    if (screen.dataset()->recordCount() != Rows)
        std::fprintf(stderr, "the screen lists %d rows\n", screen.dataset()->recordCount());

    ClientModel model;
    QString reply;
    clock.restart();
    model.request(screen.queryRequest(), reply);
    const double bareMs = clock.nsecsElapsed() / 1e6;
    const double replyMiB = reply.size() * 2 / 1048576.0;
    reply.clear();
    reply.squeeze();

    screen.runQuery();
    settle();
    const double requeriedMiB = residentMiB();
    screen.close();
    settle();
    const double closedMiB = residentMiB();

    BenchTable::row(
        QStringLiteral("查询 of %1 on the stock query screen vs the bare request").arg(where),
        screenMs,
        bareMs,
        QStringLiteral("ms"),
        QStringLiteral("<= 2"));
    BenchTable::row(
        QStringLiteral("client memory growth with the %1 shown vs the reply's text").arg(where),
        shownMiB - beforeScreen,
        replyMiB,
        QStringLiteral("MiB"),
        QStringLiteral("(no goal)"));
    BenchTable::row(
        QStringLiteral("client memory after a second 查询 of %1 vs after the first").arg(where),
        requeriedMiB,
        shownMiB,
        QStringLiteral("MiB"),
        QStringLiteral("<= 1.05"));
    BenchTable::row(QStringLiteral("client memory after the screen of %1 first closes vs the "
                                   "client fresh from its start")
                        .arg(where),
                    firstClosedMiB,
                    freshMiB,
                    QStringLiteral("MiB"),
                    QStringLiteral("<= 1.1"));
    BenchTable::row(QStringLiteral("client memory after the screen of %1 closes vs before it "
                                   "opened")
                        .arg(where),
                    closedMiB,
                    beforeScreen,
                    QStringLiteral("MiB"),
                    QStringLiteral("<= 1.1"));

    // A client has previewed something before: the first preview of a session loads the preview
    // window's and its fonts' one-time state. Here it previews a single material's rows.
    screen.show();
    settle();
    screen.keyEdit()->setText(QStringLiteral("PB-10000"));
    screen.runQuery();
    printToPreview(screen);
    screen.keyEdit()->clear();
    screen.runQuery();
    settle();
    const double beforePreview = residentMiB();
    const Preview first = printToPreview(screen);
    const double afterFirst = residentMiB();
    const Preview second = printToPreview(screen);
    const double afterSecond = residentMiB();
    const QString pages = QStringLiteral("%1 pages of %2").arg(first.pages).arg(where);
    BenchTable::row(QStringLiteral("打印 to the preview of %1: first page shown vs the screen's "
                                   "查询")
                        .arg(pages),
                    first.shownMs,
                    screenMs,
                    QStringLiteral("ms"),
                    QStringLiteral("(no goal)"));
    BenchTable::row(QStringLiteral("client memory while the preview of %1 is paged to its end vs "
                                   "before it opened")
                        .arg(pages),
                    qMax(first.peakMiB, second.peakMiB),
                    beforePreview,
                    QStringLiteral("MiB"),
                    QStringLiteral("(no goal)"));
    BenchTable::row(QStringLiteral("client memory after the preview of %1 closes vs before it "
                                   "opened")
                        .arg(pages),
                    afterFirst,
                    beforePreview,
                    QStringLiteral("MiB"),
                    QStringLiteral("<= 1.1"));
    BenchTable::row(QStringLiteral("client memory after a second preview of %1 closes vs after "
                                   "the first")
                        .arg(pages),
                    afterSecond,
                    afterFirst,
                    QStringLiteral("MiB"),
                    QStringLiteral("<= 1.05"));
    screen.close();
    window.close();
    return 0;
}
