// The production screens against a real server on a fresh database of each kind: the weighing
// board with a pseudo-terminal standing in for the scale. Skipped when the server program has
// not been built.
#include "clientapp.h"
#include "clientstate.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "forms/gridmodel.h"
#include "messages.h"
#include "models/productionmodel.h"
#include "operationsfixture.h"
#include "paramdoc.h"
#include "portsearchdialog.h"
#include "ptypair.h"
#include "scaleport.h"
#include "weighingboard.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

namespace {

// Adds an order of formula SF-1 through the client model, with the formula's lines as the
// server proposes them (net weight per batch = weight in one portion).
bool addOrder(const QString &number, const QString &quantity, const QString &batches)
{
    ProductionModel model;
    DataSetModel lines;
    QString request;
    ParamDoc::setParam(request, QStringLiteral("function"), ProductionModel::FunctionCode);
    ParamDoc::setParam(request, QStringLiteral("operation"), 300003);
    ParamDoc::setParam(request, QStringLiteral("物料编号"), int(OperationsServer::F));
    ParamDoc::setParam(request, QStringLiteral("仓库"), QStringLiteral("主仓库"));
    if (!model.requestInto(request, lines) || lines.recordCount() != 2)
        return false;
    QString document;
    ParamDoc::setParam(document, QStringLiteral("生产明细"), lines.toXml());
    ParamDoc::setParam(document, QStringLiteral("生产单号"), number);
    ParamDoc::setParam(document, QStringLiteral("色粉编号"), QStringLiteral("SF-1"));
    ParamDoc::setParam(document, QStringLiteral("物料编号"), int(OperationsServer::F));
    ParamDoc::setParam(document, QStringLiteral("客户"), 1);
    ParamDoc::setParam(document, QStringLiteral("数量"), quantity);
    ParamDoc::setParam(document, QStringLiteral("单位"), QStringLiteral("份"));
    ParamDoc::setParam(document, QStringLiteral("净重"), 1000);
    ParamDoc::setParam(document, QStringLiteral("单价"), 2.0);
    ParamDoc::setParam(document, QStringLiteral("打粉次数"), batches);
    ParamDoc::setParam(document, QStringLiteral("包装规格"), QStringLiteral("1"));
    ParamDoc::setParam(document, QStringLiteral("仓库"), QStringLiteral("主仓库"));
    ParamDoc::setParam(document, QStringLiteral("备注"), QString());
    ParamDoc::setParam(document, QStringLiteral("生产日期"), QDate::currentDate());
    QString reply;
    if (!model.add(document, reply)) {
        qWarning() << reply;
        return false;
    }
    return true;
}

// The weighed value of the board's line of the article, as text.
QString weighed(WeighingBoard &board, const QString &article)
{
    DataSetModel *lines = board.lines();
    for (int row = 0; row < lines->recordCount(); ++row) {
        if (lines->text(row, QStringLiteral("货号")) == article)
            return lines->text(row, QStringLiteral("称重"));
    }
    return QStringLiteral("<no line>");
}

} // namespace

class OperationsServerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { ScalePortTable::setConfiguredPaths({}); }
    void weighingBoard_data() { kinds(); }
    void weighingBoard();

private:
    static void kinds();
    OperationsServer *use()
    {
        QFETCH(QString, kind);
        return m_servers.use(kind);
    }

    OperationsServers m_servers;
};

void OperationsServerTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    if (!QFile::exists(ServerProcess::binDir() + QStringLiteral("/corvesta")))
        QSKIP("corvesta has not been built");
    ClientApp::startUp(QCoreApplication::applicationFilePath());
}

void OperationsServerTest::kinds()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : TestDatabases::kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

void OperationsServerTest::weighingBoard()
{
    OperationsServer *server = use();
    QVERIFY(server);
    QVERIFY(addOrder(QStringLiteral("SC-W1"), QStringLiteral("1"), QStringLiteral("2")));
    MessageRecorder messages;
    PtyPair scale;
    QVERIFY(!scale.slavePath.isEmpty());
    ScalePortTable::setConfiguredPaths({scale.slavePath});

    DialogScript script;
    script.add([](QDialog *dialog) { static_cast<PortSearchDialog *>(dialog)->searchPorts(); });
    WeighingBoard board;
    board.show();
    QVERIFY(QTest::qWaitForWindowExposed(&board));
    QCOMPARE(script.ran(), QStringList{QStringLiteral("PortSearchDialog")});
    QCOMPARE(board.openPortCount(), 1);

    QVERIFY(board.dataset()->recordCount() >= 1);
    board.grid()->selectRow(0);
    QCOMPARE(board.field("Edit_number")->text(), QStringLiteral("SF-1"));
    QCOMPARE(board.field("Edit_Qt")->text(), QStringLiteral("1份"));
    QCOMPARE(board.field("Edit_single")->text(), QStringLiteral("单次重量：500"));
    QCOMPARE(board.field("Edit_log")->text(), QStringLiteral("色粉0，皮重39.6 ，合计39.6 "));
    QCOMPARE(board.lines()->recordCount(), 2);
    QVERIFY(!board.lines()->isFieldVisible(QStringLiteral("称重时间")));
    board.dateBox()->setChecked(true);
    QVERIFY(board.lines()->isFieldVisible(QStringLiteral("称重时间")));

    board.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&board));
    // A pigment frame split over two reads lands on the pigment line (12.5 ± 0.1).
    QVERIFY(scale.write("ST,NT,+  12."));
    QTest::qWait(30);
    QVERIFY(scale.write("55g\r\n"));
    QTRY_COMPARE(weighed(board, QStringLiteral("P-1")), QStringLiteral("12.55"));
    QCOMPARE(board.field("Edit_log")->text(), QStringLiteral("色粉12.55，皮重39.6 ，合计52.15 "));
    // Kilograms on the filler line (500 ± 20); the pigment total is unchanged.
    QVERIFY(scale.write("ST,NT,+  0.515kg\r\n"));
    QTRY_COMPARE(weighed(board, QStringLiteral("T-1")), QStringLiteral("515"));
    QCOMPARE(board.field("Edit_log")->text(), QStringLiteral("色粉12.55，皮重39.6 ，合计52.15 "));
    // Out of every tolerance, or not a stable net frame: nothing changes.
    QVERIFY(scale.write("ST,NT,+  12.65g\r\nUS,NT,+  12.50g\r\nST,NT,-  12.50g\r\n"));
    QTest::qWait(300);
    QCOMPARE(weighed(board, QStringLiteral("P-1")), QStringLiteral("12.55"));
    QCOMPARE(server
                 ->scalar(QStringLiteral("select 称重 from 生产明细 where 生产单号=? and "
                                         "物料编号=?"),
                          {QStringLiteral("SC-W1"), int(OperationsServer::P)})
                 .toDouble(),
             12.55);

    // While another window is active, frames are dropped.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(scale.write("ST,NT,+  12.45g\r\n"));
    QTest::qWait(300);
    QCOMPARE(weighed(board, QStringLiteral("P-1")), QStringLiteral("12.55"));
    QVERIFY(messages.texts().isEmpty());

    board.closePorts();
    QCOMPARE(board.openPortCount(), 0);
}

QTEST_MAIN(OperationsServerTest)
#include "tst_operationsserver.moc"
