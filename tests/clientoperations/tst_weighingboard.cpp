// The weighing board against a real server on a fresh database of each kind, with a
// pseudo-terminal standing in for the scale, reached through a link named in the settings.
#include "clientapp.h"
#include "dialogrunner.h"
#include "forms/gridmodel.h"
#include "messages.h"
#include "operationsfixture.h"
#include "portsearchdialog.h"
#include "ptypair.h"
#include "requirement.h"
#include "scaleframe.h"
#include "scaleport.h"
#include "weighingboard.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <memory>
#include <signal.h>

using namespace Client;

using Fixture::kinds;
using Fixture::screenshot;
using Fixture::selectRowOf;
using Fixture::shown;

namespace {

// How long a check waits for what a loaded machine may delay (a frame read, a save, a reload);
// it goes on as soon as the awaited state is there. Under sanitizers and a load of 30 a save and
// the lines' reload took longer than the default five seconds.
constexpr int Patience = 30000; // milliseconds

// The scale: a pseudo-terminal whose end the board opens through a link of its own name.
class Scale
{
public:
    Scale()
        : m_link(m_dir.filePath(QStringLiteral("scale%1").arg(QCoreApplication::applicationPid())))
    {}
    QString path() const { return m_link; }
    bool plug()
    {
        m_pty = std::make_unique<PtyPair>();
        QFile::remove(m_link);
        return !m_pty->slavePath.isEmpty() && QFile::link(m_pty->slavePath, m_link);
    }
    // The scale's cable pulled: the terminal's other end closes and the link leads nowhere.
    void unplug()
    {
        m_pty.reset();
        QFile::remove(m_link);
    }
    bool write(const QByteArray &bytes) const { return m_pty && m_pty->write(bytes); }

private:
    QTemporaryDir m_dir;
    QString m_link;
    std::unique_ptr<PtyPair> m_pty;
};

QString weighed(OperationsServer *server, const QString &order, int material)
{
    const QVariant value = server->scalar(
        QStringLiteral("select 称重 from 生产明细 where 生产单号=? and 物料编号=?"),
        {order, material});
    return value.isNull() ? QString() : value.toString();
}

// How many weighings the server logged for an order.
int savesOf(OperationsServer *server, const QString &order)
{
    return server
        ->scalar(QStringLiteral("select count(*) from UserLogs where 描述=?"),
                 {QStringLiteral("生产单称重:") + order})
        .toInt();
}

QByteArray frameOf(double grams)
{
    return QStringLiteral("ST,NT,+%1g\r\n").arg(grams, 7, 'f', 2).toLatin1();
}

// The board's notice about its scale, or "<none>" when it has no place for one.
QString scaleNotice(const WeighingBoard &board)
{
    const auto *label = board.findChild<QLabel *>(QStringLiteral("Label_Scale"));
    return label ? label->text() : QStringLiteral("<none>");
}

// True when the grid shows all its rows and columns without scrolling.
bool showsWhole(QTableView *grid)
{
    const int last = grid->model()->rowCount() - 1;
    return grid->verticalScrollBar()->maximum() == 0 && grid->horizontalScrollBar()->maximum() == 0
           && (last < 0
               || grid->rowViewportPosition(last) + grid->rowHeight(last)
                      <= grid->viewport()->height());
}

// A board beside its scale: the scale's link named in the settings, the board's dialogs
// answered by the script. Declared in this order, the board goes first. Its readings stay fresh
// for as long as a save may take on a loaded machine, but where a test sets otherwise.
struct Station
{
    static constexpr int Lifetime = 30000; // milliseconds

    Station() { board.setReadingLifetime(Lifetime); }

    Scale scale;
    DialogScript script;
    WeighingBoard board;

    // Plugs the scale in, names it (and otherPaths after it) in the settings and shows the
    // board with order current.
    bool open(const QString &order, const QStringList &otherPaths = {})
    {
        if (!scale.plug())
            return false;
        ScalePortTable::setConfiguredPaths(QStringList{scale.path()} + otherPaths);
        return show(order);
    }
    // Shows the board with its search run, the scale's port open, the order current and the
    // board the active window.
    bool show(const QString &order);
};

// Lets the board take what the port has read: the frames reach it through the event loop.
void settle(int ms = 300)
{
    QTest::qWait(ms);
}

} // namespace

class WeighingBoardTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { ScalePortTable::setConfiguredPaths({}); }
    void framesCountForTheirOrderWhileFresh_data() { kinds(); }
    void framesCountForTheirOrderWhileFresh();
    void burstsCountForTheirOrder_data() { kinds(); }
    void burstsCountForTheirOrder();
    void waitingReadingKeepsItsOrder_data() { kinds(); }
    void waitingReadingKeepsItsOrder();
    void streamLatestWeightWins_data() { kinds(); }
    void streamLatestWeightWins();
    void strayByteWithoutLineEnds_data() { kinds(); }
    void strayByteWithoutLineEnds();
    void emptyScaleDrift_data() { kinds(); }
    void emptyScaleDrift();
    void scaleUnpluggedAndBack_data() { kinds(); }
    void scaleUnpluggedAndBack();
    void searchWhileUnplugged_data() { kinds(); }
    void searchWhileUnplugged();
    void quietScaleOfTheSettings_data() { kinds(); }
    void quietScaleOfTheSettings();
    void orderReadAgainOnActivation_data() { kinds(); }
    void orderReadAgainOnActivation();
    void longValuesReadable_data() { kinds(); }
    void longValuesReadable();
    void linesFitTheBoard_data() { kinds(); }
    void linesFitTheBoard();

private:
    static OperationsServer *use()
    {
        QFETCH(QString, kind);
        return useOperations(kind);
    }
};

void WeighingBoardTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    TINTORA_REQUIRE(Fixture::serverBuilt(), "corvesta");
    ClientApp::startUp(QCoreApplication::applicationFilePath());
}

bool Station::show(const QString &order)
{
    // While the search runs, the empty scale sends its zero readings.
    QTimer emptyScale;
    QObject::connect(&emptyScale, &QTimer::timeout, &emptyScale, [this] {
        scale.write("ST,NT,+  0.000kg\r\n");
    });
    emptyScale.start(100);
    script.add([](QDialog *dialog) { static_cast<PortSearchDialog *>(dialog)->searchPorts(); });
    if (!shown(&board) || board.openPortCount() != 1 || !selectRowOf(&board, "生产单号", order))
        return false;
    emptyScale.stop();
    settle();
    board.activateWindow();
    if (!QTest::qWaitForWindowActive(&board))
        return false;
    // The board reads its order again when it is activated, queued: that read ends here, before
    // a test holds the server (a read left for later waited for the stopped server, and every
    // frame read meanwhile waited for the read).
    QCoreApplication::sendPostedEvents(&board, QEvent::MetaCall);
    return true;
}

// A frame counts only for the order that was current when it was read, while the board was
// open, and only while it is fresh.
void WeighingBoardTest::framesCountForTheirOrderWhileFresh()
{
    OperationsServer *server = use();
    QVERIFY(server);
    const QString first = QStringLiteral("SC-F1");
    const QString second = QStringLiteral("SC-F2");
    QVERIFY(server->addOrder(first) && server->addOrder(second));
    MessageRecorder messages;
    Station station;
    QVERIFY(station.open(first));
    auto &[scale, script, board] = station;
    // Short enough to wait for, long enough for a save on a loaded machine.
    constexpr int lifetime = 3000;
    board.setReadingLifetime(lifetime);
    auto frames
        = std::make_unique<QSignalSpy>(board.findChild<ScalePort *>(), &ScalePort::frameReceived);

    // Read while the board is closed: weighed for no order, also not after it opens again.
    board.hide();
    QVERIFY(scale.write("ST,NT,+  12.50g\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(frames->size(), 1, Patience);
    QVERIFY(station.show(first));
    settle();
    QCOMPARE(weighed(server, first, OperationsServer::P), QString());

    // Read for the first order while another window is active; the second order is current
    // when the board is active again.
    frames
        = std::make_unique<QSignalSpy>(board.findChild<ScalePort *>(), &ScalePort::frameReceived);
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(scale.write("ST,NT,+  12.45g\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(frames->size(), 1, Patience);
    QVERIFY(selectRowOf(&board, "生产单号", second));
    board.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&board));
    settle();
    QCOMPARE(weighed(server, first, OperationsServer::P), QString());
    QCOMPARE(weighed(server, second, OperationsServer::P), QString());

    // A frame older than its lifetime when the board is active again is dropped ...
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(scale.write("ST,NT,+  12.55g\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(frames->size(), 2, Patience);
    QCOMPARE(board.pendingReadingCount(), 1);
    // It goes stale while the other window stays active, and is dropped then.
    QTRY_COMPARE_WITH_TIMEOUT(board.pendingReadingCount(), 0, lifetime + Patience);
    QVERIFY(other.isActiveWindow());
    board.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&board));
    settle();
    QCOMPARE(weighed(server, second, OperationsServer::P), QString());
    // ... while a fresh one is weighed.
    QVERIFY(scale.write("ST,NT,+  12.55g\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(
        weighed(server, second, OperationsServer::P).toDouble(), 12.55, Patience);
    QVERIFY(messages.texts().isEmpty());
}

// Frames come in bursts of two, 5 ms apart, while the orders are switched: every weight is
// stored for the order that was current when the board read it, or not at all, and the bursts
// sent while one order stays current are all stored.
void WeighingBoardTest::burstsCountForTheirOrder()
{
    OperationsServer *server = use();
    QVERIFY(server);
    const QStringList orders{
        QStringLiteral("SC-B1"), QStringLiteral("SC-B2"), QStringLiteral("SC-B3")};
    for (const QString &order : orders)
        QVERIFY(server->addOrder(order));
    Station station;
    QVERIFY(station.open(orders.first()));
    auto &[scale, script, board] = station;
    // The weights read while each order was current: connected after the board, this runs
    // right after the board has taken the frame.
    QHash<QString, QList<double>> readFor;
    QObject::connect(board.findChild<ScalePort *>(),
                     &ScalePort::frameReceived,
                     &board,
                     [&readFor, &board = board](const QString &frame) {
                         const int row = GridModel::currentRow(board.grid());
                         readFor[board.dataset()->text(row, QStringLiteral("生产单号"))].append(
                             ScaleReading::parse(frame).grams);
                     });
    // Each order its own pigment and filler weight.
    const auto pigment = [](int order) {
        return 12.42 + 0.05 * order;
    };
    const auto filler = [](int order) {
        return 490.0 + 7 * order;
    };
    const auto burst = [&](int order) {
        QVERIFY(scale.write(frameOf(pigment(order))));
        QTest::qWait(5);
        QVERIFY(scale.write(frameOf(filler(order))));
    };
    for (int order = 0; order < orders.size(); ++order) {
        QVERIFY(selectRowOf(&board, "生产单号", orders.at(order)));
        burst(order);
        QTRY_COMPARE_WITH_TIMEOUT(weighed(server, orders.at(order), OperationsServer::T).toDouble(),
                                  filler(order),
                                  Patience);
        QCOMPARE(weighed(server, orders.at(order), OperationsServer::P).toDouble(), pigment(order));
    }
    // A burst whose second frame is sent just after the order is switched, and the other way
    // round: each frame goes to its own order's line or nowhere.
    for (int round = 0; round < 6; ++round) {
        const int from = round % orders.size();
        const int to = (round + 1) % orders.size();
        QVERIFY(scale.write(frameOf(pigment(from) + 0.01 * (round % 2 + 1))));
        QVERIFY(selectRowOf(&board, "生产单号", orders.at(to)));
        QVERIFY(scale.write(frameOf(filler(to) + round + 1)));
        QTest::qWait(5);
    }
    settle(1500);
    QTRY_COMPARE_WITH_TIMEOUT(board.pendingReadingCount(), 0, Patience);
    settle();
    for (const QString &order : orders) {
        for (const int line : {int(OperationsServer::P), int(OperationsServer::T)}) {
            const double stored = weighed(server, order, line).toDouble();
            const QList<double> &read = readFor.value(order);
            QVERIFY2(
                std::any_of(read.cbegin(),
                            read.cend(),
                            [stored](double weight) { return std::abs(weight - stored) < 5e-7; }),
                qPrintable(order + QLatin1Char(' ') + QString::number(stored)));
        }
    }
}

// A reading that waits while a save is under way is stored for its own order or not at all,
// also when another order became current before the save came back.
void WeighingBoardTest::waitingReadingKeepsItsOrder()
{
    OperationsServer *server = use();
    QVERIFY(server);
    const QString first = QStringLiteral("SC-K1");
    const QString second = QStringLiteral("SC-K2");
    QVERIFY(server->addOrder(first) && server->addOrder(second));
    Station station;
    QVERIFY(station.open(first));
    auto &[scale, script, board] = station;
    QSignalSpy frames(board.findChild<ScalePort *>(), &ScalePort::frameReceived);
    // The server holds its answers: the pigment's save stays under way while the filler's
    // reading waits for it.
    const qint64 pid = server->server.process().processId();
    QVERIFY(::kill(pid_t(pid), SIGSTOP) == 0);
    // A check that fails while the server is stopped must not leave it stopped for the tests after.
    const auto resume = qScopeGuard([pid] { ::kill(pid_t(pid), SIGCONT); });
    QVERIFY(scale.write(frameOf(12.5)));
    QTRY_COMPARE_WITH_TIMEOUT(frames.size(), 1, Patience);
    settle();
    QVERIFY(scale.write(frameOf(500)));
    QTRY_COMPARE_WITH_TIMEOUT(frames.size(), 2, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(board.pendingReadingCount(), 1, Patience);
    // The second order is chosen; the server answers again while its lines are asked for.
    QTimer::singleShot(300, [pid] { ::kill(pid_t(pid), SIGCONT); });
    QVERIFY(selectRowOf(&board, "生产单号", second));
    QTRY_COMPARE_WITH_TIMEOUT(
        weighed(server, first, OperationsServer::P).toDouble(), 12.5, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(board.pendingReadingCount(), 0, Patience);
    settle(500);
    QCOMPARE(weighed(server, second, OperationsServer::T), QString());
    QCOMPARE(weighed(server, second, OperationsServer::P), QString());
}

// A scale streaming 50 frames a second: the weight settles on the pigment's line while frames
// of weights that match no line come between; the last stable weight is stored, one save per
// stable weight and none for the frames that match no line.
void WeighingBoardTest::streamLatestWeightWins()
{
    OperationsServer *server = use();
    QVERIFY(server);
    const QString order = QStringLiteral("SC-T1");
    QVERIFY(server->addOrder(order));
    Station station;
    QVERIFY(station.open(order));
    auto &[scale, script, board] = station;
    const int before = savesOf(server, order);
    // Pouring: 2 s of weights on the way (none near a line), then each of five weights near the
    // pigment's 12.5 g held for 20 frames, the last one 12.53.
    QList<double> weights;
    for (int frame = 0; frame < 100; ++frame)
        weights << 100.0 + frame;
    const double settled[] = {12.47, 12.49, 12.51, 12.52, 12.53};
    for (double weight : settled) {
        for (int frame = 0; frame < 20; ++frame)
            weights << weight;
    }
    QTimer stream;
    qsizetype next = 0;
    QObject::connect(&stream, &QTimer::timeout, &stream, [&] {
        if (next < weights.size())
            scale.write(frameOf(weights.at(next++)));
    });
    stream.start(20);
    QTRY_COMPARE_WITH_TIMEOUT(next, weights.size(), Patience);
    stream.stop();
    QTRY_COMPARE_WITH_TIMEOUT(
        weighed(server, order, OperationsServer::P).toDouble(), 12.53, Patience);
    settle(500);
    QCOMPARE(weighed(server, order, OperationsServer::P).toDouble(), 12.53);
    const int saves = savesOf(server, order) - before;
    QVERIFY2(saves >= 1 && saves <= 5, qPrintable(QString::number(saves)));
    QCOMPARE(weighed(server, order, OperationsServer::T), QString());
    QCOMPARE(board.pendingReadingCount(), 0);

    // The same stable weight again and again: no further save.
    for (int frame = 0; frame < 25; ++frame) {
        QVERIFY(scale.write(frameOf(12.53)));
        QTest::qWait(20);
    }
    settle(500);
    QCOMPARE(savesOf(server, order) - before, saves);
}

// A scale that sends no line ends keeps its step after a stray byte, and a reading after one
// cut off counts.
void WeighingBoardTest::strayByteWithoutLineEnds()
{
    OperationsServer *server = use();
    QVERIFY(server);
    QVERIFY(server->addOrder(QStringLiteral("SC-S1")));
    Station station;
    QVERIFY(station.open(QStringLiteral("SC-S1")));
    auto &[scale, script, board] = station;
    QVERIFY(scale.write("\xffST,NT,+  0.400kgST,NT,+  0.450kgST,NT,+  0.505kg"));
    QTRY_COMPARE_WITH_TIMEOUT(
        weighed(server, QStringLiteral("SC-S1"), OperationsServer::T).toDouble(), 505.0, Patience);
    // A reading cut off, then a whole one (a scale that sends on a key press): the whole one
    // is weighed.
    QVERIFY(scale.write("ST,NT,+  1"));
    QTest::qWait(50);
    QVERIFY(scale.write("ST,NT,+  12.50g \r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(
        weighed(server, QStringLiteral("SC-S1"), OperationsServer::P).toDouble(), 12.5, Patience);
}

// Readings within the empty scale's drift weigh nothing, even where a line would take them.
void WeighingBoardTest::emptyScaleDrift()
{
    OperationsServer *server = use();
    QVERIFY(server);
    QVERIFY(server->addOrder(QStringLiteral("SC-D1")));
    // A small filler line, within 20 g of an empty scale.
    QVERIFY(server->sql({{QStringLiteral("update 生产明细 set 净重=15 where 生产单号='SC-D1' and "
                                         "物料编号=?"),
                          {int(OperationsServer::T)}}}));
    Station station;
    QVERIFY(station.open(QStringLiteral("SC-D1")));
    auto &[scale, script, board] = station;
    auto *port = board.findChild<ScalePort *>();
    QSignalSpy frames(port, &ScalePort::frameReceived);
    QVERIFY(scale.write("ST,NT,+    1.0g\r\nST,NT,+  0.000kg\r\nST,NT,+   -0.8g\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(frames.size(), 3, Patience);
    settle();
    QCOMPARE(weighed(server, QStringLiteral("SC-D1"), OperationsServer::T), QString());
    QVERIFY(scale.write("ST,NT,+   14.0g\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(
        weighed(server, QStringLiteral("SC-D1"), OperationsServer::T).toDouble(), 14.0, Patience);
}

// A scale unplugged is named on the board; plugged back (a new terminal under the same path) it
// is read again without a new search, and its weights count again.
void WeighingBoardTest::scaleUnpluggedAndBack()
{
    OperationsServer *server = use();
    QVERIFY(server);
    const QString order = QStringLiteral("SC-L1");
    QVERIFY(server->addOrder(order));
    Station station;
    QVERIFY(station.open(order));
    auto &[scale, script, board] = station;
    QCOMPARE(scaleNotice(board), QString());

    scale.unplug();
    QTRY_COMPARE_WITH_TIMEOUT(
        scaleNotice(board), QStringLiteral("电子秤（COM2）已断开，重新连接后自动恢复"), Patience);
    screenshot(&board, "weighing-board-scale-lost");
    // Still lost a while later: the path leads nowhere.
    QTest::qWait(2 * ScalePort::WatchInterval);
    QVERIFY(!scaleNotice(board).isEmpty());

    QVERIFY(scale.plug());
    QTRY_COMPARE_WITH_TIMEOUT(scaleNotice(board), QString(), Patience);
    QCOMPARE(board.openPortCount(), 1);
    QCOMPARE(script.pendingSteps(), 0); // no search ran
    // Frames wait while another window is active; the board is the active one when it weighs.
    board.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&board));
    QVERIFY(scale.write("ST,NT,+  12.50g\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(
        weighed(server, order, OperationsServer::P).toDouble(), 12.5, Patience);
}

// 重新搜索设备 while the scale is unplugged finds no port that sends: the board keeps its port
// and the notice, and does not settle on another, silent port of the settings; once the scale
// is back its weights count again.
void WeighingBoardTest::searchWhileUnplugged()
{
    OperationsServer *server = use();
    QVERIFY(server);
    const QString order = QStringLiteral("SC-R1");
    QVERIFY(server->addOrder(order));
    const PtyPair silent; // another device of the settings, which sends nothing
    Station station;
    QVERIFY(station.open(order, {silent.slavePath}));
    auto &[scale, script, board] = station;
    QCOMPARE(board.findChild<ScalePort *>()->name(), QStringLiteral("COM2"));

    scale.unplug();
    const QString lost = QStringLiteral("电子秤（COM2）已断开，重新连接后自动恢复");
    QTRY_COMPARE_WITH_TIMEOUT(scaleNotice(board), lost, Patience);
    script.add([](QDialog *dialog) {
        auto *search = static_cast<PortSearchDialog *>(dialog);
        search->searchPorts();
        QVERIFY(!search->found());
    });
    board.findChild<QPushButton *>(QStringLiteral("Button_Search"))->click();
    QCOMPARE(script.pendingSteps(), 0);
    QCOMPARE(scaleNotice(board), lost);
    QCOMPARE(board.openPortCount(), 1);
    QCOMPARE(board.findChild<ScalePort *>()->name(), QStringLiteral("COM2"));

    QVERIFY(scale.plug());
    QTRY_COMPARE_WITH_TIMEOUT(scaleNotice(board), QString(), Patience);
    board.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&board));
    QVERIFY(scale.write("ST,NT,+  12.50g\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(
        weighed(server, order, OperationsServer::P).toDouble(), 12.5, Patience);
}

// A board first shown while the scale of the settings is unplugged keeps its port and says so,
// also when another device of the settings is there and silent; the scale plugged in, the first
// weighing is stored without a search. A scale that sends only when its weight changes is silent
// during a search: its port is taken all the same, and 重新搜索设备 stays enabled.
void WeighingBoardTest::quietScaleOfTheSettings()
{
    OperationsServer *server = use();
    QVERIFY(server);
    const QString order = QStringLiteral("SC-Q1");
    QVERIFY(server->addOrder(order));
    Scale scale; // not plugged in yet: the settings' path leads nowhere
    const PtyPair silent;
    ScalePortTable::setConfiguredPaths({scale.path(), silent.slavePath});
    DialogScript script;
    const auto search = [](QDialog *dialog) {
        static_cast<PortSearchDialog *>(dialog)->searchPorts();
    };
    script.add(search);
    WeighingBoard board;
    board.setReadingLifetime(Station::Lifetime);
    QVERIFY(shown(&board));
    QCOMPARE(board.openPortCount(), 1);
    QCOMPARE(board.findChild<ScalePort *>()->name(), QStringLiteral("COM2"));
    QCOMPARE(scaleNotice(board), QStringLiteral("电子秤（COM2）已断开，重新连接后自动恢复"));
    auto *button = board.findChild<QPushButton *>(QStringLiteral("Button_Search"));
    QVERIFY(button && button->isEnabled());

    QVERIFY(scale.plug());
    QTRY_COMPARE_WITH_TIMEOUT(scaleNotice(board), QString(), Patience);
    QVERIFY(selectRowOf(&board, "生产单号", order));
    board.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&board));
    QVERIFY(scale.write("ST,NT,+  12.50g\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(
        weighed(server, order, OperationsServer::P).toDouble(), 12.5, Patience);

    script.add(search);
    button->click();
    QCOMPARE(script.pendingSteps(), 0);
    QCOMPARE(board.openPortCount(), 1);
    QCOMPARE(board.findChild<ScalePort *>()->name(), QStringLiteral("COM2"));
    QVERIFY(button->isEnabled());
    board.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&board));
    QVERIFY(scale.write("ST,NT,+  0.505kg\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(
        weighed(server, order, OperationsServer::T).toDouble(), 505.0, Patience);
}

// An order changed while the board is in the background (its batches and remark here) shows
// its new values when the board is active again, wherever it stands in the list; a reading that
// arrives while the order is read again counts for it.
void WeighingBoardTest::orderReadAgainOnActivation()
{
    OperationsServer *server = use();
    QVERIFY(server);
    const QStringList orders{QStringLiteral("SC-H1"), QStringLiteral("SC-H2")};
    for (const QString &order : orders)
        QVERIFY(server->addOrder(order));
    Station station;
    QVERIFY(station.open(orders.first()));
    auto &[scale, script, board] = station;
    QWidget other;
    other.show();
    QSet<int> rows;
    for (const QString &order : orders) {
        QVERIFY(selectRowOf(&board, "生产单号", order));
        rows.insert(GridModel::currentRow(board.grid()));
        QCOMPARE(board.field("Edit_cQt")->text(), QStringLiteral("1"));
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(server->sql({{QStringLiteral("update 生产主表 set 打粉次数=4, 备注='加急' where "
                                             "生产单号=?"),
                              {order}}}));
        board.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&board));
        QVERIFY(scale.write("ST,NT,+  12.50g\r\n"));
        QTRY_COMPARE_WITH_TIMEOUT(board.field("Edit_cQt")->text(), QStringLiteral("4"), Patience);
        QTRY_COMPARE_WITH_TIMEOUT(
            weighed(server, order, OperationsServer::P).toDouble(), 12.5, Patience);
        QCOMPARE(board.field("Edit_single")->text(), QStringLiteral("单次重量：250"));
        QCOMPARE(board.field("Edit_remark")->text(), QStringLiteral("加急"));
        QCOMPARE(board.field("Edit_total")->text(), QStringLiteral("1000"));
        QCOMPARE(GridModel::datasetOf(board.grid())
                     ->text(GridModel::currentRow(board.grid()), QStringLiteral("生产单号")),
                 order);
        QCOMPARE(board.lines()->recordCount(), 2);
    }
    QCOMPARE(rows.size(), 2); // the first row of the page and another
}

// The order's lines take the largest type (64 pixels at most, 20 at least) with which the titles
// and every line fit, also when the board is resized, and at the board's own size all ten lines
// of an order show, the order's type giving way; on a screen larger than the board, the board
// fills it. The order's formula number, the longest the numbering makes with its version, a
// customer name of 24 characters and a remark show whole.
void WeighingBoardTest::linesFitTheBoard()
{
    OperationsServer *server = use();
    QVERIFY(server);
    // A formula of ten lines: the pigment, the filler and eight more pigments.
    constexpr int Product = 10100;
    const QString Formula = QStringLiteral("PF20261214001@V999");
    OperationsServer::Statements statements{
        {QStringLiteral("insert into 物料仓库主表(物料编号,货号,类型,颜色,原货号,分类,适用范围,"
                        "环保,货价,最小库存) values(?,'F-8','配方','红','','色粉','通用','',1,0)"),
         {Product}},
        {QStringLiteral("insert into 物料仓库明细(仓库,物料编号,仓存量,单价,初始库存) "
                        "values('主仓库',?,0,2,0)"),
         {Product}},
        {QStringLiteral("insert into 配方主表(物料编号,色粉编号,颜色,用料,客户,份重,分类,备注) "
                        "values(?,?,'红','PP',1,1000,'色粉','')"),
         {Product, Formula}}};
    for (int line = 0; line < 10; ++line) {
        const int item = line == 0   ? int(OperationsServer::P)
                         : line == 1 ? int(OperationsServer::T)
                                     : Product + line;
        if (line >= 2) {
            statements.append(
                {QStringLiteral("insert into 物料仓库主表(物料编号,货号,类型,颜色,原货号,分类,"
                                "适用范围,环保,货价,最小库存) "
                                "values(?,?,'原材料','红','','颜料','通用','',1,0)"),
                 {item, QStringLiteral("P-%1").arg(line)}});
            statements.append({QStringLiteral("insert into 物料仓库明细(仓库,物料编号,仓存量,单价,"
                                              "初始库存) values('主仓库',?,100000,2,100000)"),
                               {item}});
        }
        statements.append({QStringLiteral("insert into 配方明细(序号,物料编号,重量,方式,说明,行号) "
                                          "values(?,?,?,'代料','',?)"),
                           {Product, item, 10.0 + line, line + 1}});
    }
    const QString customer = QStringLiteral("佛山市南海区恒彩塑胶制品有限公司（户外用品分厂）");
    const QString remark = QStringLiteral("加急，客户自提，先称颜料后称填料");
    statements.append(
        {QStringLiteral("insert into 客户资料(编号,名称) values(10100,?)"), {customer}});
    QVERIFY(server->sql(statements));
    QVERIFY(server->addOrder(QStringLiteral("SC-M1"), Product, Formula));
    QVERIFY(server->addOrder(QStringLiteral("SC-M2")));
    QVERIFY(server->sql({{QStringLiteral("update 生产主表 set 客户=10100, 备注=? where "
                                         "生产单号='SC-M1'"),
                          {remark}}}));
    Station station;
    auto &[scale, script, board] = station;
    const QSize designed = board.size();
    QVERIFY(station.open(QStringLiteral("SC-M1")));
    const QRect area = board.screen()->availableGeometry();
    if (area.width() >= designed.width() && area.height() >= designed.height()
        && area.size() != designed) {
        QCOMPARE(board.frameGeometry().united(area), area);
        QVERIFY(board.width() * board.height() > designed.width() * designed.height());
        QTRY_VERIFY_WITH_TIMEOUT(showsWhole(board.linesGrid()), Patience);
        screenshot(&board, "weighing-board-lines");
    }
    // Two lines and ten, at the board's first size and taller, and ten with their weighing
    // times: the type, and whether every line shows.
    struct Case
    {
        QSize size;
        const char *order;
        int lines;
        bool times;
        bool whole;
        int least;
        int most;
    };
    const QSize taller(designed.width(), 900);
    const Case cases[] = {{designed, "SC-M2", 2, false, true, 22, 64},
                          {designed, "SC-M1", 10, false, true, 20, 62},
                          {taller, "SC-M1", 10, false, true, 20, 62},
                          {taller, "SC-M1", 10, true, true, 20, 62},
                          {taller, "SC-M2", 2, false, true, 64, 64}};
    QVERIFY(server->sql({{QStringLiteral("update 生产明细 set 称重=净重, 称重时间=? where "
                                         "生产单号='SC-M1'"),
                          {QDateTime::currentDateTime()}}}));
    QTableView *grid = board.linesGrid();
    for (const Case &c : cases) {
        board.resize(c.size);
        QTRY_COMPARE_WITH_TIMEOUT(board.size(), c.size, Patience);
        board.dateBox()->setChecked(c.times);
        QVERIFY(selectRowOf(&board, "生产单号", c.order));
        QCOMPARE(board.lines()->recordCount(), c.lines);
        QTest::qWait(100);
        if (c.size == designed && c.lines == 10)
            screenshot(&board, "weighing-board-ten-lines");
        QCOMPARE(showsWhole(grid), c.whole);
        const int type = grid->font().pixelSize();
        QVERIFY2(type >= c.least && type <= c.most, qPrintable(QString::number(type)));
        QCOMPARE(board.field("Edit_number")->text(),
                 c.lines == 10 ? Formula : QStringLiteral("SF-1"));
        if (c.lines == 10) {
            QCOMPARE(board.field("Edit_customer")->text(), customer);
            QCOMPARE(board.field("Edit_remark")->text(), remark);
        }
        for (const char *name : {"Edit_number", "Edit_customer", "Edit_remark", "Edit_log"}) {
            const QLineEdit *box = board.field(name);
            QVERIFY2(box->fontMetrics().horizontalAdvance(box->text()) + 8 <= box->width(),
                     qPrintable(QStringLiteral("%1 %2").arg(name).arg(box->width())));
        }
        // Every title and value fits its column.
        const QAbstractItemModel *model = grid->model();
        for (int column = 0; column < model->columnCount(); ++column) {
            for (int row = -1; row < model->rowCount(); ++row) {
                const QString text = row < 0 ? model->headerData(column, Qt::Horizontal).toString()
                                             : model->index(row, column).data().toString();
                QVERIFY2(grid->fontMetrics().horizontalAdvance(text) <= grid->columnWidth(column),
                         qPrintable(text));
            }
        }
    }
}

// A remark of 250 characters and a long customer name, at the board's own size and on a large
// screen: cut with "…" where they do not fit, within their box, and whole in the tooltip.
void WeighingBoardTest::longValuesReadable()
{
    OperationsServer *server = use();
    QVERIFY(server);
    const QString order = QStringLiteral("SC-V1");
    QVERIFY(server->addOrder(order));
    QString remark;
    while (remark.size() < 250)
        remark += QStringLiteral("先称颜料后称填料，称完复核一次；");
    remark.truncate(250);
    const QString customer = QStringLiteral("佛山市南海区恒彩塑胶制品有限公司户外用品分厂第二车间"
                                            "配色组长期合作客户");
    QVERIFY(server->sql(
        {{QStringLiteral("insert into 客户资料(编号,名称) values(10200,?)"), {customer}},
         {QStringLiteral("update 生产主表 set 客户=10200, 备注=? where 生产单号=?"),
          {remark, order}}}));
    Station station;
    QVERIFY(station.open(order));
    auto &[scale, script, board] = station;
    for (const QSize size : {QSize(1263, 686), QSize(1920, 1080)}) {
        board.showNormal();
        board.resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(board.size(), size, Patience);
        QTest::qWait(100);
        screenshot(&board, qPrintable(QStringLiteral("weighing-board-long-%1").arg(size.width())));
        for (const auto &[name, value] :
             {std::pair{"Edit_remark", remark}, std::pair{"Edit_customer", customer}}) {
            const QLineEdit *box = board.field(name);
            QCOMPARE(box->toolTip(), value);
            QVERIFY2(box->fontMetrics().horizontalAdvance(box->text()) + 8 <= box->width(), name);
            QString shown = box->text();
            if (shown != value) {
                QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
                shown.chop(1);
                QVERIFY(value.startsWith(shown) && shown.size() >= 10);
            }
        }
        QVERIFY(board.field("Edit_remark")->text() != remark);

        // The order list's customer column ends within the list, cutting the name with "…",
        // and a hover shows it whole; the order number, whole, shows no hover text.
        QTableView *list = board.grid();
        const int column = board.dataset()->columnOfField(QStringLiteral("客户名称"));
        QVERIFY(column >= 0);
        QVERIFY2(list->columnViewportPosition(column) + list->columnWidth(column)
                     <= list->viewport()->width(),
                 qPrintable(QString::number(list->columnWidth(column))));
        QCOMPARE(list->textElideMode(), Qt::ElideRight);
        const QModelIndex cell = list->model()->index(0, column);
        QVERIFY(list->fontMetrics().horizontalAdvance(customer) > list->visualRect(cell).width());
        const auto hover = [list](const QModelIndex &index) {
            QToolTip::hideText();
            if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
                return QString();
            const QPoint at = list->visualRect(index).center();
            QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            QApplication::sendEvent(list->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(hover(cell), customer);
        QCOMPARE(hover(list->model()->index(0, 0)), QString());
    }
}

QTEST_MAIN(WeighingBoardTest)
#include "tst_weighingboard.moc"
