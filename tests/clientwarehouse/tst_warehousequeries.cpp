// The stock query and stock alarm screens against a real server on a fresh database of each
// kind: the queries with their filters and report names, the alarm list and the batch receipt
// of its selected rows. Skipped when the server program has not been built.
#include "callwait.h"
#include "clientstate.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "forms/progressdialog.h"
#include "forms/shareddata.h"
#include "messages.h"
#include "printrecorder.h"
#include "purchasedialog.h"
#include "requirement.h"
#include "screens/entryregistry.h"
#include "stockalarmscreen.h"
#include "stockqueryscreen.h"
#include "supplierscreen.h"
#include "testdatabase.h"
#include "warehousefixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Client;

using namespace Fixture;

namespace {

// The colour the grid's delegate paints behind the first cell of a row.
QColor background(QTableView *grid, int row)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.initFrom(grid);
    option.rect = image.rect();
    option.state &= ~QStyle::State_Selected;
    const QModelIndex index = grid->model()->index(row, 0);
    grid->itemDelegate()->paint(&painter, option, index);
    painter.end();
    return image.pixelColor(1, 1);
}

} // namespace

class WarehouseQueriesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs first: the later cases replace the printing with their own.
    void printouts_data() { kinds(); }
    void printouts();
    void printoutStopped_data() { kinds(); }
    void printoutStopped();
    void stockQueries_data() { kinds(); }
    void stockQueries();
    void stockAlarm_data() { kinds(); }
    void stockAlarm();
    void batchReceiptWithoutSupplier_data() { kinds(); }
    void batchReceiptWithoutSupplier();

private:
    static Session *use()
    {
        QFETCH(QString, kind);
        return Fixture::use(kind);
    }
};

void WarehouseQueriesTest::initTestCase()
{
    TINTORA_REQUIRE(Fixture::serverBuilt(), "corvesta");
    startClient();
    // The shared data module installs the real printing when it is first made.
    SharedData::instance();
}

// Every query and the alarm print to PDF through their report templates; the supplier statement
// prints the period it was queried for.
void WarehouseQueriesTest::printouts()
{
    Session *session = use();
    QVERIFY(session);
    QVERIFY(seedReceipts(session->connection));
    // One row for each of the other queries, in January.
    const QDate day(2026, 1, 10);
    const QString &db = session->connection;
    QVERIFY(exec(db,
                 QStringLiteral("INSERT INTO 物料转移主表 (转移单号, 原仓库, 目标仓库, 转移日期) "
                                "VALUES ('ZY-Q1', '主仓库', '副仓库', ?)"),
                 {day}));
    QVERIFY(exec(db,
                 QStringLiteral("INSERT INTO 物料转移明细 (转移单号, 物料编号, 单价, 数量, 单位, "
                                "净重) VALUES ('ZY-Q1', 1, 0.02, 5, '克', 5)")));
    QVERIFY(exec(db,
                 QStringLiteral("INSERT INTO 物料报损主表 (报损单号, 仓库, 报损日期) VALUES "
                                "('BS-Q1', '主仓库', ?)"),
                 {day}));
    QVERIFY(exec(db,
                 QStringLiteral("INSERT INTO 物料报损明细 (报损单号, 物料编号, 单价, 数量, 单位, "
                                "净重) VALUES ('BS-Q1', 2, 0.04, 1, '克', 1)")));
    QVERIFY(exec(db,
                 QStringLiteral("INSERT INTO 配粉明细 (物料编号, 原粉单价, 附粉单价, 净重, 单价, "
                                "仓库, 配粉日期) VALUES (3, 0.02, 0.04, 8, 0.025, '主仓库', ?)"),
                 {day}));
    QVERIFY(exec(db,
                 QStringLiteral("INSERT INTO 库存变动 (物料编号, 数量, 仓库, 日期) VALUES "
                                "(1, 5, '主仓库', ?), (1, -2, '主仓库', ?)"),
                 {day, day}));
    StockQueryScreen queries;
    QVERIFY(shown(&queries));
    queries.firstDate()->setDate(QDate(2026, 1, 1));
    auto printed = [&](QueryScreen &screen, const QString &name) {
        return printsPdf([&] { screen.print(); },
                         session->server.folder() + QLatin1Char('/') + name
                             + QStringLiteral(".pdf"));
    };
    for (int index = 0; index < 7; ++index) {
        queries.searchCombo()->setCurrentIndex(index);
        queries.runQuery();
        QVERIFY(queries.dataset()->recordCount() > 0);
        QVERIFY2(printed(queries, QStringLiteral("query%1").arg(index)),
                 qPrintable(StockQueryScreen::queryReportName(index)));
    }
    // The supplier statement names the period of its rows, also when the dates were changed
    // after the query.
    queries.secondDate()->setDate(QDate(2026, 1, 31));
    queries.runQuery();
    queries.firstDate()->setDate(QDate(2026, 2, 1));
    QVERIFY(printed(queries, QStringLiteral("statement")));
    const QString statement = pdfText(session->server.folder() + QStringLiteral("/statement.pdf"));
    QVERIFY2(statement.contains(QStringLiteral("进仓对帐单"))
                 && statement.contains(QStringLiteral("对帐期间：2026-01-01至2026-01-31")),
             qPrintable(statement));
    QVERIFY(exec(db, QStringLiteral("UPDATE 物料仓库主表 SET 最小库存 = 150 WHERE 货号 = 'Y001'")));
    StockAlarmScreen alarm;
    QVERIFY(shown(&alarm));
    QVERIFY(printed(alarm, QStringLiteral("alarm")));
}

// A printout that takes longer than the wait's grace shows its progress, and 停止等待 stops it:
// nothing is written and nothing is said.
void WarehouseQueriesTest::printoutStopped()
{
    Session *session = use();
    QVERIFY(session);
    QVERIFY(seedReceipts(session->connection));
    StockQueryScreen queries;
    QVERIFY(shown(&queries));
    queries.runQuery();
    QVERIFY(queries.dataset()->recordCount() > 0);
    const int grace = CallWait::graceMs();
    CallWait::setGraceMs(0);
    bool clicked = false;
    QTimer stop;
    connect(&stop, &QTimer::timeout, [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<ProgressDialog *>(window);
            if (!dialog || !dialog->isVisible() || clicked)
                continue;
            for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                if (button->text() == QStringLiteral("停止等待")) {
                    clicked = true;
                    button->click();
                }
            }
        }
    });
    stop.start(0);
    const int logged = int(clientState().logList.size());
    const bool printed = printsPdf([&] { queries.print(); },
                                   session->server.folder() + QStringLiteral("/stopped.pdf"));
    stop.stop();
    CallWait::setGraceMs(grace);
    QVERIFY(clicked);
    QVERIFY(!printed);
    QCOMPARE(clientState().logList.size(), logged);
}

// Each showing lists the stock of the default warehouse; choosing a query runs it at once; the
// supplier filter sends a typed name as it stands; printing uses the query's report name.
void WarehouseQueriesTest::stockQueries()
{
    Session *session = use();
    QVERIFY(session);
    QVERIFY(seedReceipts(session->connection));
    PrintRecorder printing;
    clientState().defaultStorge = QStringLiteral("主仓库");
    StockQueryScreen screen;
    QVERIFY(shown(&screen));
    QCOMPARE(screen.searchCombo()->count(), 7);
    QCOMPARE(screen.warehouseCombo()->currentText(), QStringLiteral("主仓库"));
    // Y001, Y002 and P001 are stocked in the main warehouse.
    QCOMPARE(screen.dataset()->recordCount(), 3);
    QCOMPARE(screen.statusText(), QStringLiteral("记录总数：3"));
    QVERIFY(!screen.dataset()->isFieldVisible(QStringLiteral("物料编号")));
    // A closed screen lets its rows go; its next showing asks for them anew.
    screen.close();
    QCOMPARE(screen.dataset()->recordCount(), 0);
    QVERIFY(shown(&screen));
    QCOMPARE(screen.dataset()->recordCount(), 3);
    screen.print();
    QCOMPARE(printing.last().report, QStringLiteral("物料库存查询表"));
    screen.warehouseCombo()->setCurrentIndex(0);
    screen.runQuery();
    QCOMPARE(screen.dataset()->recordCount(), 4);

    // The receipts of January, chosen from the list: the query runs without 查询.
    screen.firstDate()->setDate(QDate(2026, 1, 1));
    screen.secondDate()->setDate(QDate(2026, 1, 31));
    screen.searchCombo()->setCurrentIndex(1);
    emit screen.searchCombo()->activated(1);
    QVERIFY(screen.dataset()->hasField(QStringLiteral("收款")));
    QCOMPARE(screen.dataset()->recordCount(), 3);
    QCOMPARE(screen.statusText(), QStringLiteral("记录总数：3"));
    for (const char *supplier : {"远东颜料", "无名"}) {
        screen.supplierCombo()->setCurrentText(QString::fromUtf8(supplier));
        screen.runQuery();
        QCOMPARE(screen.dataset()->recordCount(), 0);
    }
    screen.supplierCombo()->setCurrentIndex(0);
    screen.paidCombo()->setCurrentText(QStringLiteral("已付款"));
    screen.runQuery();
    QCOMPARE(screen.dataset()->recordCount(), 0);
    screen.paidCombo()->setCurrentIndex(0);

    // Paid receipt lines are drawn on green, the others as usual.
    QVERIFY(exec(session->connection,
                 QStringLiteral("UPDATE 物料进仓主表 SET 收款 = ? WHERE 进仓单号 = 'JH-R2'"),
                 {QStringLiteral("已付款")}));
    screen.runQuery();
    for (int row = 0; row < screen.dataset()->recordCount(); ++row) {
        const bool paid
            = screen.dataset()->text(row, QStringLiteral("进仓单号")) == QStringLiteral("JH-R2");
        QCOMPARE(background(screen.grid(), row), paid ? QColor(0, 128, 0) : QColor(Qt::white));
    }
    QVERIFY(exec(session->connection,
                 QStringLiteral("UPDATE 物料进仓主表 SET 收款 = ? WHERE 进仓单号 = 'JH-R2'"),
                 {QStringLiteral("未付款")}));

    // The supplier statement prints under its own report name.
    screen.searchCombo()->setCurrentIndex(6);
    emit screen.searchCombo()->activated(6);
    QCOMPARE(screen.dataset()->recordCount(), 3);
    screen.print();
    QCOMPARE(printing.last().report, QStringLiteral("进仓对帐单"));
    QVERIFY(printing.masterOnly());
    // Exported under the same name, and the user is told where.
    {
        QTemporaryDir folder;
        MessageRecorder messages;
        DialogScript script;
        script.addPath(folder.path() + QLatin1Char('/'));
        // The progress dialog closes itself once the workbook is written.
        script.add([](QDialog *dialog) { QTRY_VERIFY(!dialog->isVisible()); });
        screen.exportRows();
        const QStringList files
            = QDir(folder.path()).entryList({QStringLiteral("进仓对帐单_*.xlsx")});
        QCOMPARE(files.size(), 1);
        QCOMPARE(
            messages.texts(),
            QStringList{QStringLiteral("已导出到：")
                        + QDir::toNativeSeparators(QDir(folder.path()).filePath(files.first()))});
    }

    // A second showing starts from the first query again.
    screen.hide();
    screen.show();
    QCOMPARE(screen.searchCombo()->currentIndex(), 0);
    QCOMPARE(screen.dataset()->recordCount(), 3);
}

// The materials below their minimum stock in one warehouse; a batch receipt of the selected
// rows lifts them to their minimum, and they leave the list.
void WarehouseQueriesTest::stockAlarm()
{
    Session *session = use();
    QVERIFY(session);
    QVERIFY(exec(session->connection,
                 QStringLiteral("UPDATE 物料仓库主表 SET 最小库存 = 150 WHERE 货号 IN ('Y001', "
                                "'Y002')")));
    const double y001
        = stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y001"));
    const double y002
        = stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y002"));
    QVERIFY(y001 < 150 && y002 < 150);
    PrintRecorder printing;
    MessageRecorder messages;
    clientState().defaultStorge = QStringLiteral("主仓库");
    StockAlarmScreen screen;
    QVERIFY(shown(&screen));
    screen.hide();
    screen.show();
    QCOMPARE(screen.warehouseCombo()->count(), 2);
    QCOMPARE(screen.warehouseCombo()->currentText(), QStringLiteral("主仓库"));
    QCOMPARE(screen.dataset()->recordCount(), 2);
    QCOMPARE(screen.statusText(), QStringLiteral("记录总数：2"));
    QVERIFY(!screen.dataset()->isFieldVisible(QStringLiteral("物料编号")));
    const int first
        = screen.dataset()->text(0, QStringLiteral("货号")) == QStringLiteral("Y001") ? 0 : 1;
    QCOMPARE(screen.dataset()->value(first, QStringLiteral("差额")).toDouble(), 150 - y001);
    screen.print();
    QCOMPARE(printing.last().report, QStringLiteral("库存报警表"));

    // Without a selected row nothing opens.
    {
        DialogScript none;
        screen.grid()->clearSelection();
        screen.batchReceipt();
        QVERIFY(none.ran().isEmpty());
    }

    DialogScript script;
    script.add([](QDialog *dialog) {
        auto *receipt = static_cast<PurchaseDialog *>(dialog);
        QCOMPARE(receipt->lines()->recordCount(), 2);
        QCOMPARE(receipt->combo(QStringLiteral("仓库"))->currentText(), QStringLiteral("主仓库"));
        click(dialog, "BtnSelFirst");
        receipt->combo(QStringLiteral("供应商"))->setCurrentText(QStringLiteral("华彩化工"));
        click(dialog, "BtnOk");
    });
    screen.grid()->selectAll();
    screen.batchReceipt();
    QVERIFY(waitForSteps(script));
    QVERIFY(messages.texts().isEmpty());
    QCOMPARE(stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y001")), 150.0);
    QCOMPARE(stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y002")), 150.0);
    QCOMPARE(screen.dataset()->recordCount(), 0);
}

namespace {

// A database without suppliers, with the warehouse 主仓库 and one raw material A015 priced 0.15
// that was never received (stock 0 at a stock price of 0) and should hold 100.
struct NoSupplierSession : Session
{};

bool seedWithoutSupplier(const QString &connection)
{
    return seedWarehouseAndUnits(connection)
           && exec(connection, QStringLiteral("DELETE FROM 供应商"))
           && exec(connection,
                   QStringLiteral("INSERT INTO 物料仓库主表 (物料编号, 货号, 颜色, 类型, 货价, "
                                  "最小库存) VALUES (1, 'A015', '蓝', '原材料', 0.15, 100)"))
           && exec(connection,
                   QStringLiteral("INSERT INTO 物料仓库明细 (仓库, 物料编号, 仓存量, 单价) "
                                  "VALUES ('主仓库', 1, 0, 0)"));
}

} // namespace

// A batch receipt while no supplier is on file: the supplier's refusal offers the new-supplier
// dialog, which starts with the name that was typed and whose supplier is then chosen, and the
// lines stay. The line's price is the material's
// own 0.15 (it has no stock price yet), in the line, in the price box and after 修改.
void WarehouseQueriesTest::batchReceiptWithoutSupplier()
{
    QFETCH(QString, kind);
    NoSupplierSession *session = Fixture::use<NoSupplierSession>(kind, seedWithoutSupplier);
    QVERIFY(session);
    EntryRegistry::add(EntryRegistry::NewSupplier, newSupplier, SupplierModel::FunctionCode);
    MessageRecorder messages;
    clientState().defaultStorge = QStringLiteral("主仓库");
    StockAlarmScreen screen;
    QVERIFY(shown(&screen));
    QCOMPARE(screen.dataset()->recordCount(), 1);

    DialogScript script;
    script.add([&messages](QDialog *dialog) {
        auto *receipt = static_cast<PurchaseDialog *>(dialog);
        QCOMPARE(receipt->lines()->recordCount(), 1);
        QCOMPARE(receipt->lines()->value(0, QStringLiteral("单价")).toDouble(), 0.15);
        QCOMPARE(receipt->combo(QStringLiteral("供应商"))->count(), 0);
        click(dialog, "BtnSelFirst");
        receipt->combo(QStringLiteral("供应商"))->setEditText(QStringLiteral("新华彩"));
        click(dialog, "BtnOk"); // the supplier is added in the next step
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("供应商名称不正确！是否新增？")});
        QVERIFY(dialog->isVisible());
        QCOMPARE(receipt->lines()->recordCount(), 1);
        QCOMPARE(receipt->combo(QStringLiteral("供应商"))->currentText(), QStringLiteral("新华彩"));
        receipt->linesGrid()->selectRow(0);
        receipt->lineSelected();
        receipt->proposePrice(); // leaving the article box
        QCOMPARE(receipt->priceEdit()->text(), QStringLiteral("0.15"));
        click(dialog, "BtnEdit");
        QCOMPARE(receipt->lines()->value(0, QStringLiteral("单价")).toDouble(), 0.15);
        click(dialog, "BtnOk");
    });
    script.add([](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("新建供应商"));
        QCOMPARE(child<QLineEdit>(dialog, "Edit_Name")->text(), QStringLiteral("新华彩"));
        click(dialog, "BtnOk");
    });
    screen.grid()->selectAll();
    screen.batchReceipt();
    QVERIFY(waitForSteps(script));
    QCOMPARE(messages.texts().size(), 1);
    QCOMPARE(scalar(session->connection,
                    QStringLiteral("SELECT b.名称 FROM 物料进仓主表 a JOIN 供应商 b ON "
                                   "b.编号 = a.供应商")),
             QVariant(QStringLiteral("新华彩")));
    QCOMPARE(
        scalar(session->connection, QStringLiteral("SELECT 单价 FROM 物料进仓明细")).toDouble(),
        0.15);
    QCOMPARE(stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("A015")), 100.0);
}

QTEST_MAIN(WarehouseQueriesTest)
#include "tst_warehousequeries.moc"
