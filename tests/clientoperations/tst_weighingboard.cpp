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
#include "scaleport.h"
#include "weighingboard.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Client;

using Fixture::kinds;
using Fixture::screenshot;
using Fixture::selectRowOf;
using Fixture::shown;

namespace {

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
    void strayByteWithoutLineEnds_data() { kinds(); }
    void strayByteWithoutLineEnds();
    void emptyScaleDrift_data() { kinds(); }
    void emptyScaleDrift();

private:
    static OperationsServer *use()
    {
        QFETCH(QString, kind);
        return useOperations(kind);
    }
    // Shows the board with its search run, the scale's port open, the order current and the
    // board the active window.
    static bool
    open(WeighingBoard &board, DialogScript &script, const QString &order, const Scale &scale);
};

void WeighingBoardTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    TINTORA_REQUIRE(Fixture::serverBuilt(), "corvesta");
    ClientApp::startUp(QCoreApplication::applicationFilePath());
}

bool WeighingBoardTest::open(WeighingBoard &board,
                             DialogScript &script,
                             const QString &order,
                             const Scale &scale)
{
    // While the search runs, the empty scale sends its zero readings.
    QTimer emptyScale;
    QObject::connect(&emptyScale, &QTimer::timeout, &emptyScale, [&scale] {
        scale.write("ST,NT,+  0.000kg\r\n");
    });
    emptyScale.start(100);
    script.add([](QDialog *dialog) { static_cast<PortSearchDialog *>(dialog)->searchPorts(); });
    if (!shown(&board) || board.openPortCount() != 1 || !selectRowOf(&board, "生产单号", order))
        return false;
    emptyScale.stop();
    settle();
    board.activateWindow();
    return QTest::qWaitForWindowActive(&board);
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
    Scale scale;
    QVERIFY(scale.plug());
    ScalePortTable::setConfiguredPaths({scale.path()});
    DialogScript script;
    WeighingBoard board;
    QVERIFY(open(board, script, first, scale));
    auto frames
        = std::make_unique<QSignalSpy>(board.findChild<ScalePort *>(), &ScalePort::frameReceived);

    // Read while the board is closed: weighed for no order, also not after it opens again.
    board.hide();
    QVERIFY(scale.write("ST,NT,+  12.50g\r\n"));
    QTRY_COMPARE(frames->size(), 1);
    QVERIFY(open(board, script, first, scale));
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
    QTRY_COMPARE(frames->size(), 1);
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
    QTRY_COMPARE(frames->size(), 2);
    QTest::qWait(WeighingBoard::FrameLifetime + 500);
    board.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&board));
    settle();
    QCOMPARE(weighed(server, second, OperationsServer::P), QString());
    QCOMPARE(board.keptFrameCount(), 0);
    // ... while a fresh one is weighed.
    QVERIFY(scale.write("ST,NT,+  12.55g\r\n"));
    QTRY_COMPARE(weighed(server, second, OperationsServer::P).toDouble(), 12.55);
    QVERIFY(messages.texts().isEmpty());
}

// A scale that sends no line ends keeps its step after a stray byte.
void WeighingBoardTest::strayByteWithoutLineEnds()
{
    OperationsServer *server = use();
    QVERIFY(server);
    QVERIFY(server->addOrder(QStringLiteral("SC-S1")));
    Scale scale;
    QVERIFY(scale.plug());
    ScalePortTable::setConfiguredPaths({scale.path()});
    DialogScript script;
    WeighingBoard board;
    QVERIFY(open(board, script, QStringLiteral("SC-S1"), scale));
    QVERIFY(scale.write("\xffST,NT,+  0.400kgST,NT,+  0.450kgST,NT,+  0.505kg"));
    QTRY_COMPARE(weighed(server, QStringLiteral("SC-S1"), OperationsServer::T).toDouble(), 505.0);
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
    Scale scale;
    QVERIFY(scale.plug());
    ScalePortTable::setConfiguredPaths({scale.path()});
    DialogScript script;
    WeighingBoard board;
    QVERIFY(open(board, script, QStringLiteral("SC-D1"), scale));
    auto *port = board.findChild<ScalePort *>();
    QSignalSpy frames(port, &ScalePort::frameReceived);
    QVERIFY(scale.write("ST,NT,+    1.0g\r\nST,NT,+  0.000kg\r\nST,NT,+   -0.8g\r\n"));
    QTRY_COMPARE(frames.size(), 3);
    settle();
    QCOMPARE(weighed(server, QStringLiteral("SC-D1"), OperationsServer::T), QString());
    QVERIFY(scale.write("ST,NT,+   14.0g\r\n"));
    QTRY_COMPARE(weighed(server, QStringLiteral("SC-D1"), OperationsServer::T).toDouble(), 14.0);
}

QTEST_MAIN(WeighingBoardTest)
#include "tst_weighingboard.moc"
