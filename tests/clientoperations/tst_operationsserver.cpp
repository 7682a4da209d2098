// The production screens against a real server on a fresh database of each kind: orders through
// their dialog and list, the weighing board with a pseudo-terminal standing in for the scale.
// Skipped when the server program has not been built.
#include "clientapp.h"
#include "clientstate.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "forms/gridmodel.h"
#include "forms/shareddata.h"
#include "messages.h"
#include "operationsfixture.h"
#include "paramdoc.h"
#include "portsearchdialog.h"
#include "printrecorder.h"
#include "productiondialog.h"
#include "productionlossdialog.h"
#include "productionlossscreen.h"
#include "productionpicker.h"
#include "productionqueryscreen.h"
#include "productionscreen.h"
#include "ptypair.h"
#include "requirement.h"
#include "scaleport.h"
#include "screens/entryregistry.h"
#include "weighingboard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Common;
using namespace Client;

using Fixture::kindRow;
using Fixture::kinds;
using Fixture::printsPdf;
using Fixture::screenshot;
using Fixture::selectRowOf;
using Fixture::shown;
using Fixture::waitForSteps;

class OperationsServerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { ScalePortTable::setConfiguredPaths({}); }
    // Runs first: the later cases replace the printing with their own.
    void printouts_data() { kinds(); }
    void printouts();
    void orderDialogChecks_data() { kinds(); }
    void orderDialogChecks();
    void quotePriceOfFormulaCustomer_data() { kinds(); }
    void quotePriceOfFormulaCustomer();
    void orderWeights_data();
    void orderWeights();
    void ordersAddEditPrintDelete_data() { kinds(); }
    void ordersAddEditPrintDelete();
    void printList();
    void writeOffs_data() { kinds(); }
    void writeOffs();
    void queries_data() { kinds(); }
    void queries();
    void weighingBoard_data() { kinds(); }
    void weighingBoard();

private:
    static OperationsServer *use()
    {
        QFETCH(QString, kind);
        return useOperations(kind);
    }
};

void OperationsServerTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    TINTORA_REQUIRE(Fixture::serverBuilt(), "corvesta");
    ClientApp::startUp(QCoreApplication::applicationFilePath());
}

// Fills a new order of SF-1 in an open dialog: number from the server, the formula's lines.
void fillOrder(ProductionDialog *dialog)
{
    dialog->findChild<QPushButton *>(QStringLiteral("BtnSelFirst"))->click();
    dialog->formulaEdit()->setText(QStringLiteral("SF-1"));
    dialog->loadFormula();
}

// Every printout of the production screens and reports renders to PDF through its template.
void OperationsServerTest::printouts()
{
    OperationsServer *server = use();
    QVERIFY(server);
    QVERIFY(server->addOrder(QStringLiteral("SC-P1")));
    // A write-off of the order, so that every report has a row.
    QVERIFY(
        server->sql({{QStringLiteral("insert into 报损主表(报损单号,报损日期) values('BS-P1',?)"),
                      {QDate::currentDate().toString(Qt::ISODate)}},
                     {QStringLiteral("insert into 报损明细(报损单号,生产单号,数量,单位,净重,单价) "
                                     "values('BS-P1','SC-P1',1,'份',1000,2)"),
                      {}}}));
    MessageRecorder messages;
    SharedData::instance();
    const QString folder = server->server.folder() + QLatin1Char('/');

    ProductionScreen orders;
    QVERIFY(shown(&orders));
    QVERIFY(orders.dataset()->recordCount() > 0);
    orders.grid()->selectRow(0);
    QCOMPARE(orders.lines()->recordCount(), 2);
    for (int entry = 0; entry < orders.printCombo()->count(); ++entry) {
        orders.printCombo()->setCurrentIndex(entry);
        QVERIFY2(printsPdf([&] { orders.printSelected(0); },
                           folder + QStringLiteral("order%1.pdf").arg(entry)),
                 qPrintable(orders.printCombo()->currentText()));
    }

    ProductionQueryScreen reports;
    QVERIFY(shown(&reports));
    reports.firstDate()->setDate(QDate::currentDate().addDays(-1));
    reports.secondDate()->setDate(QDate::currentDate().addDays(1));
    for (int kind = 0; kind < 6; ++kind) {
        reports.kindCombo()->setCurrentIndex(kind);
        emit reports.kindCombo()->activated(kind);
        QVERIFY2(
            printsPdf([&] { reports.print(); }, folder + QStringLiteral("report%1.pdf").arg(kind)),
            ProductionQueryScreen::Kinds[kind].reportName);
    }
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u',')));
}

void OperationsServerTest::orderDialogChecks()
{
    QVERIFY(use());
    MessageRecorder messages;
    clientState().lastCustomer = QStringLiteral("华彩");
    ProductionDialog dialog(QStringLiteral("新增生产单"));
    dialog.initControls();
    dialog.applyTemplate(QString());
    QCOMPARE(dialog.promptLabel()->text(), QStringLiteral("注：默认单位为克"));
    QCOMPARE(dialog.unitCombo()->itemText(0), QStringLiteral("份"));
    QCOMPARE(dialog.unitCombo()->currentText(), QStringLiteral("份"));
    QCOMPARE(dialog.customerCombo()->currentText(), QStringLiteral("华彩"));
    QVERIFY(dialog.lines()->isActive());
    QCOMPARE(dialog.lines()->recordCount(), 0);

    // Each check in its order; the dialog stays open until all pass.
    const auto ok = [&](const QString &expected) {
        messages.clear();
        const bool passed = dialog.checkInput();
        return passed ? expected.isEmpty() : messages.texts() == QStringList{expected};
    };
    QVERIFY(ok(QStringLiteral("生产单号不能为空！")));
    dialog.findChild<QPushButton *>(QStringLiteral("BtnSelFirst"))->click();
    QVERIFY(!dialog.edit(QStringLiteral("生产单号"))->text().isEmpty());
    dialog.quantityEdit()->setText(QStringLiteral(" "));
    QVERIFY(ok(QStringLiteral("数量不能为空！")));
    dialog.quantityEdit()->setText(QStringLiteral("1"));
    dialog.batchesEdit()->clear();
    QVERIFY(ok(QStringLiteral("配料次数不能为空！")));
    dialog.batchesEdit()->setText(QStringLiteral("1"));
    QVERIFY(ok(QStringLiteral("配方编号不能为空！")));
    dialog.formulaEdit()->setText(QStringLiteral("NOSUCH"));
    dialog.loadFormula(); // no formula: no lines
    dialog.customerCombo()->setEditText(QStringLiteral("无名"));
    QVERIFY(ok(QStringLiteral("客户名称不正确！")));
    dialog.customerCombo()->setEditText(QStringLiteral("华彩"));
    QVERIFY(ok(QStringLiteral("明细不能为空！")));
    // The "*" takes the formula number of the row the formula picker hands back.
    EntryRegistry::add(QStringLiteral("SelectFinished"), [](QString &row, DocumentSave *) {
        ParamDoc::setParam(row, QStringLiteral("色粉编号"), QStringLiteral("SF-1"));
        return true;
    });
    dialog.findChild<QPushButton *>(QStringLiteral("BtnFind"))->click();
    QCOMPARE(dialog.formulaEdit()->text(), QStringLiteral("SF-1"));
    dialog.loadFormula();
    QCOMPARE(dialog.quoteLabel()->text(), QStringLiteral("配方报价：无"));
    QVERIFY(ok(QString()));

    // With the stock hint on, the product's stock is told in portions of the formula.
    QVERIFY(use()->sql({{QStringLiteral("update 物料仓库明细 set 仓存量=2500 where 物料编号=?"),
                         {int(OperationsServer::F)}}}));
    clientState().showStock = true;
    messages.clear();
    dialog.loadFormula();
    clientState().showStock = false;
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("当前配方尚有库存：2.5份")});
    // Leaving the formula box for a message box does not load the formula again.
    dialog.show();
    dialog.formulaEdit()->setFocus();
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    clientState().showStock = true;
    messages.clear();
    QCoreApplication::sendEvent(dialog.formulaEdit(), &away);
    clientState().showStock = false;
    QVERIFY(messages.texts().isEmpty());

    // The read-back changes no default; confirming keeps the order for the next new one.
    clientState().productionTemplate.clear();
    const QString order = dialog.readDocument();
    QCOMPARE(ParamDoc::getParam(order, QStringLiteral("物料编号")),
             QString::number(OperationsServer::F));
    QCOMPARE(ParamDoc::getParam(order, QStringLiteral("客户")), QStringLiteral("1"));
    QVERIFY(clientState().productionTemplate.isEmpty());
    dialog.confirm();
    QVERIFY(dialog.accepted());
    QCOMPARE(clientState().productionTemplate, order);
    QCOMPARE(clientState().defaultStorge, QStringLiteral("主仓库"));
}

// The price quoted to a customer for the formula is looked up for the customer the formula
// brings, not the one chosen before it came.
void OperationsServerTest::quotePriceOfFormulaCustomer()
{
    OperationsServer *server = use();
    QVERIFY(server);
    // The product's article number is the formula's number, as the formula model keeps it.
    QVERIFY(server->sql(
        {{QStringLiteral("update 物料仓库主表 set 货号='SF-1' where 物料编号=?"),
          {int(OperationsServer::F)}},
         {QStringLiteral("insert into 报价主表(报价单号,客户,报价日期) values('BJ-Q1',1,?)"),
          {QDate::currentDate()}},
         {QStringLiteral(
              "insert into 报价明细(报价单号,物料编号,单价,单位) values('BJ-Q1',?,88,?)"),
          {int(OperationsServer::F), QStringLiteral("份")}}}));
    MessageRecorder messages;
    clientState().lastCustomer.clear();
    ProductionDialog dialog(QStringLiteral("新增生产单"));
    dialog.initControls();
    dialog.applyTemplate(QString());
    QCOMPARE(dialog.customerCombo()->currentText(), QString());
    dialog.formulaEdit()->setText(QStringLiteral("SF-1"));
    dialog.loadFormula();
    QCOMPARE(dialog.customerCombo()->currentText(), QStringLiteral("华彩"));
    QCOMPARE(dialog.quoteLabel()->text(), QStringLiteral("配方报价：88/份"));
    QVERIFY(server->sql({{QStringLiteral("delete from 报价明细 where 报价单号='BJ-Q1'"), {}},
                         {QStringLiteral("delete from 报价主表 where 报价单号='BJ-Q1'"), {}},
                         {QStringLiteral("update 物料仓库主表 set 货号='F-1' where 物料编号=?"),
                          {int(OperationsServer::F)}}}));
}

void OperationsServerTest::orderWeights_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("batches");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("single");
    QTest::addColumn<double>("pigmentNet");
    QTest::addColumn<double>("fillerNet");
    for (const QString &kind : TestDatabases::kinds()) {
        kindRow(kind, "one portion") << "份"
                                     << "1"
                                     << "1"
                                     << "1000"
                                     << "1000" << 12.5 << 500.0;
        kindRow(kind, "kilograms in batches") << "公斤"
                                              << "2"
                                              << "4"
                                              << "2000"
                                              << "500" << 6.25 << 250.0;
        kindRow(kind, "quantity 0 becomes 1") << "份"
                                              << "0"
                                              << "0"
                                              << "1000"
                                              << "1000" << 12.5 << 500.0;
        kindRow(kind, "unknown unit") << "磅"
                                      << "3"
                                      << "1"
                                      << "0"
                                      << "0" << 0.0 << 0.0;
    }
}

void OperationsServerTest::orderWeights()
{
    QFETCH(QString, kind);
    QFETCH(QString, unit);
    QFETCH(QString, quantity);
    QFETCH(QString, batches);
    QVERIFY(useOperations(kind));
    MessageRecorder messages;
    ProductionDialog dialog(QStringLiteral("新增生产单"));
    dialog.initControls();
    dialog.applyTemplate(QString());
    dialog.formulaEdit()->setText(QStringLiteral("SF-1"));
    dialog.loadFormula();
    QCOMPARE(dialog.portionEdit()->text(), QStringLiteral("1000"));
    QCOMPARE(dialog.lines()->recordCount(), 2);
    if (dialog.unitCombo()->findText(unit) < 0)
        dialog.unitCombo()->addItem(unit);
    dialog.unitCombo()->setCurrentIndex(dialog.unitCombo()->findText(unit));
    dialog.quantityEdit()->setText(quantity);
    dialog.batchesEdit()->setText(batches);
    dialog.quantityExit();
    dialog.batchesExit();
    QTEST(dialog.totalEdit()->text(), "total");
    QTEST(dialog.singleEdit()->text(), "single");
    QTEST(dialog.lines()->value(0, QStringLiteral("净重")).toDouble(), "pigmentNet");
    QTEST(dialog.lines()->value(1, QStringLiteral("净重")).toDouble(), "fillerNet");
    // Cost per gram of the formula: (12.5 + 500) × 2 / 1000.
    QCOMPARE(dialog.price(), 1.025);
}

void OperationsServerTest::ordersAddEditPrintDelete()
{
    OperationsServer *server = use();
    QVERIFY(server);
    MessageRecorder messages;
    SharedData::instance(); // the data module installs its own print handler when first made
    PrintRecorder printing;
    const auto stock = [&](int item) {
        return server
            ->scalar(QStringLiteral("select 仓存量 from 物料仓库明细 where 物料编号=? and "
                                    "仓库='主仓库'"),
                     {item})
            .toDouble();
    };
    const double fillerBefore = stock(OperationsServer::T);
    const double productBefore = stock(OperationsServer::F);

    ProductionScreen screen;
    QVERIFY(shown(&screen));
    QString number;
    {
        DialogScript script;
        script.add([&](QDialog *d) {
            auto *dialog = static_cast<ProductionDialog *>(d);
            fillOrder(dialog);
            dialog->batchesEdit()->setText(QStringLiteral("2"));
            dialog->batchesExit();
            // Step mark on the filler line.
            dialog->linesGrid()->selectRow(1);
            dialog->findChild<QPushButton *>(QStringLiteral("Button2"))->click();
            number = dialog->edit(QStringLiteral("生产单号"))->text();
            screenshot(dialog, "production-dialog");
            dialog->findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
        });
        script.add([](QDialog *) {}); // the next new order is cancelled
        screen.addRecord();
        QVERIFY(waitForSteps(script));
    }
    QVERIFY(messages.texts().isEmpty());
    QCOMPARE(
        server->scalar(QStringLiteral("select 打粉次数 from 生产主表 where 生产单号=?"), {number})
            .toInt(),
        2);
    // The filler goes out by batches × net per batch, the product comes in.
    QCOMPARE(stock(OperationsServer::T), fillerBefore - 500);
    QCOMPARE(stock(OperationsServer::F), productBefore + 1000);
    QCOMPARE(server
                 ->scalar(QStringLiteral("select 说明 from 配方明细 where 物料编号=?"),
                          {int(OperationsServer::T)})
                 .toString(),
             QStringLiteral("2"));

    // Edit: the order's own lines and number stay; quantity 2 portions in one batch.
    QVERIFY(selectRowOf(&screen, QStringLiteral("生产单号"), number));
    {
        DialogScript script;
        script.add([&](QDialog *d) {
            auto *dialog = static_cast<ProductionDialog *>(d);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("修改生产单"));
            QVERIFY(!dialog->formulaEdit()->isEnabled());
            QCOMPARE(dialog->edit(QStringLiteral("生产单号"))->text(), number);
            QCOMPARE(dialog->customerCombo()->currentText(), QStringLiteral("华彩"));
            QCOMPARE(dialog->lines()->recordCount(), 2);
            dialog->quantityEdit()->setText(QStringLiteral("2"));
            dialog->batchesEdit()->setText(QStringLiteral("1"));
            dialog->quantityExit();
            dialog->batchesExit();
            dialog->findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
        });
        screen.editRecord();
        QVERIFY(waitForSteps(script));
    }
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u',')));
    QCOMPARE(server->scalar(QStringLiteral("select 净重 from 生产主表 where 生产单号=?"), {number})
                 .toDouble(),
             2000.0);
    QCOMPARE(stock(OperationsServer::F), productBefore + 2000);

    // Print: nothing selected, then the selected order only.
    screen.grid()->clearSelection();
    screen.printSelected(0);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("未选定要打印的记录！")});
    QVERIFY(selectRowOf(&screen, QStringLiteral("生产单号"), number));
    screen.printSelected(0);
    QCOMPARE(printing.last().report, QStringLiteral("生产单"));
    QCOMPARE(printing.last().filter, QStringLiteral("生产单号='%1'").arg(number));

    // Delete after the question; the stock goes back.
    messages.clear();
    screen.deleteRecords();
    QCOMPARE(messages.messages().first().text,
             QStringLiteral("确定要删除[ %1 ]这条记录吗？或者取消删除过程？").arg(number));
    QCOMPARE(
        server->scalar(QStringLiteral("select count(*) from 生产主表 where 生产单号=?"), {number})
            .toInt(),
        0);
    QCOMPARE(stock(OperationsServer::F), productBefore);
    QCOMPARE(stock(OperationsServer::T), fillerBefore);
}

void OperationsServerTest::printList()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QCOMPARE(ProductionScreen::printNames(folder),
             (QStringList{"生产单", "产品标签", "纸箱标签A"}));
    QFile file(folder + QStringLiteral("生产.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("出库单\n生产单\n");
    file.close();
    // A name the file already holds keeps its place; the missing fixed names go on top.
    QCOMPARE(ProductionScreen::printNames(folder),
             (QStringList{"产品标签", "纸箱标签A", "出库单", "生产单"}));
}

void OperationsServerTest::writeOffs()
{
    OperationsServer *server = use();
    QVERIFY(server);
    QVERIFY(server->addOrder(QStringLiteral("SC-L1")));
    MessageRecorder messages;
    const auto productStock = [&] {
        return server
            ->scalar(QStringLiteral("select 仓存量 from 物料仓库明细 where 物料编号=? and "
                                    "仓库='主仓库'"),
                     {int(OperationsServer::F)})
            .toDouble();
    };
    const double before = productStock();

    ProductionLossScreen screen;
    QVERIFY(shown(&screen));
    QString number;
    {
        DialogScript script;
        script.add([&](QDialog *d) {
            auto *dialog = static_cast<ProductionLossDialog *>(d);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("新增生产报损单"));
            QCOMPARE(dialog->unitCombo()->currentText(), QStringLiteral("份"));
            messages.clear();
            dialog->findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
            dialog->findChild<QPushButton *>(QStringLiteral("BtnSelFirst"))->click();
            number = dialog->edit(QStringLiteral("报损单号"))->text();
            dialog->findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
            // Refused lines, each with its message; the lines stay as they were.
            for (const auto &[order, quantity] : {std::pair{"SC-L1", "0"},
                                                  {"SC-L1", "-1"},
                                                  {"SC-L1", "x"},
                                                  {"", "1"},
                                                  {"NOPE", "1"}}) {
                dialog->orderEdit()->setText(QString::fromUtf8(order));
                dialog->quantityEdit()->setText(QString::fromUtf8(quantity));
                dialog->addLine(false);
            }
            // 2 portions of 份重 1000.
            dialog->orderEdit()->setText(QStringLiteral("SC-L1"));
            dialog->quantityEdit()->setText(QStringLiteral("2"));
            QTest::keyClick(dialog->unitCombo(), Qt::Key_Return);
            QCOMPARE(dialog->lines()->recordCount(), 1);
            QCOMPARE(dialog->lines()->value(0, QStringLiteral("净重")).toDouble(), 2000.0);
            dialog->addLine(false); // the same product again
            QCOMPARE(dialog->lines()->recordCount(), 1);
            // Editing the line keeps its product: 1 公斤 = 1000 g.
            dialog->linesGrid()->selectRow(0);
            dialog->quantityEdit()->setText(QStringLiteral("1"));
            dialog->unitCombo()->setCurrentIndex(
                dialog->unitCombo()->findText(QStringLiteral("公斤")));
            dialog->addLine(true);
            QCOMPARE(dialog->lines()->recordCount(), 1);
            QCOMPARE(dialog->lines()->value(0, QStringLiteral("净重")).toDouble(), 1000.0);
            QCOMPARE(dialog->lines()->text(0, QStringLiteral("仓库")), QStringLiteral("主仓库"));
            dialog->findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
        });
        script.add([](QDialog *) {});
        screen.addRecord();
        QVERIFY(waitForSteps(script));
    }
    QCOMPARE(messages.texts(),
             (QStringList{"报损单号不能为空！", "明细不能为空！"} << "资料录入不完整！"
                                                                  << "资料录入不完整！"
                                                                  << "资料录入不完整！"
                                                                  << "资料录入不完整！"
                                                                  << "生产单号[NOPE]不存在！"
                                                                  << "明细资料有重复更新不成功！"));
    QCOMPARE(productStock(), before - 1000);

    // The write-off in the list, with its lines; deleting it returns the stock.
    QVERIFY(selectRowOf(&screen, QStringLiteral("报损单号"), number));
    QCOMPARE(screen.lines()->recordCount(), 1);
    QCOMPARE(screen.lines()->text(0, QStringLiteral("生产单号")), QStringLiteral("SC-L1"));
    messages.clear();
    screen.deleteRecords();
    QCOMPARE(productStock(), before);

    // The picker: only a double click chooses; closing it otherwise chooses nothing.
    ProductionPicker picker;
    QVERIFY(shown(&picker));
    picker.keyEdit()->setText(QStringLiteral("F-1"));
    picker.query();
    QVERIFY(picker.dataset()->recordCount() >= 1);
    picker.grid()->selectRow(0);
    QVERIFY(!ParamDoc::getParam(picker.readRow(), QStringLiteral("生产单号")).isEmpty());
    QVERIFY(!picker.chosen());
}

void OperationsServerTest::queries()
{
    OperationsServer *server = use();
    QVERIFY(server);
    QVERIFY(server->addOrder(QStringLiteral("SC-Q1")));
    MessageRecorder messages;
    SharedData::instance();
    PrintRecorder printing;
    ProductionQueryScreen screen;
    QVERIFY(shown(&screen));
    QCOMPARE(screen.kindCombo()->count(), 6);
    QCOMPARE(screen.customerCombo()->itemText(0), QStringLiteral("全部客户"));
    QCOMPARE(screen.warehouseCombo()->currentText(), QStringLiteral("主仓库"));
    // A long customer name shows whole once chosen.
    QVERIFY(Fixture::showsChosenWhole(screen.customerCombo(),
                                      QStringLiteral("深圳市宝安区恒彩塑胶制品有限公司")));
    screen.customerCombo()->setCurrentIndex(0);
    screen.firstDate()->setDate(QDate::currentDate().addDays(-1));
    screen.secondDate()->setDate(QDate::currentDate().addDays(1));

    // Every kind answers with its own report; each prints under its report name.
    for (int kind = 0; kind < 6; ++kind) {
        screen.kindCombo()->setCurrentIndex(kind);
        emit screen.kindCombo()->activated(kind);
        QVERIFY2(screen.dataset()->isActive(), ProductionQueryScreen::Kinds[kind].name);
        screen.print();
    }
    QVERIFY(printing.masterOnly());
    QCOMPARE(printing.reports(),
             (QStringList{"生产用料查询表",
                          "生产用料汇总",
                          "生产成品查询表",
                          "成品仓库查询表",
                          "生产报损查询表",
                          "生产成本查询表"}));

    // The material report by key: contains-pattern, or the exact text when ticked.
    screen.kindCombo()->setCurrentIndex(0);
    const auto rowsFor = [&](const QString &key, bool exact) {
        screen.keyEdit()->setText(key);
        screen.exactBox()->setChecked(exact);
        screen.query();
        return screen.dataset()->recordCount();
    };
    QVERIFY(rowsFor(QStringLiteral("SF"), false) > 0);
    QCOMPARE(rowsFor(QStringLiteral("SF"), true), 0);
    QVERIFY(rowsFor(QStringLiteral("SF-1"), true) > 0);
    QVERIFY(rowsFor(QString(), true) > 0);
    QVERIFY(messages.texts().isEmpty());
}

void OperationsServerTest::weighingBoard()
{
    OperationsServer *server = use();
    QVERIFY(server);
    QVERIFY(
        server->addOrder(QStringLiteral("SC-W1"), OperationsServer::F, QStringLiteral("SF-1"), 2));
    const QString longName = QStringLiteral("深圳市宝安区恒彩塑胶制品有限公司");
    QVERIFY(
        server->sql({{QStringLiteral("insert into 客户资料(编号,名称) values(2,?)"), {longName}},
                     {QStringLiteral("update 生产主表 set 客户=2 where 生产单号='SC-W1'"), {}}}));
    MessageRecorder messages;
    // The scale is COM2; COM3, tried first, is a serial device that sends nothing. While the
    // search runs, the empty scale sends its zero readings.
    PtyPair scale;
    PtyPair silent;
    QVERIFY(!scale.slavePath.isEmpty() && !silent.slavePath.isEmpty());
    ScalePortTable::setConfiguredPaths({scale.slavePath, silent.slavePath});
    QTimer emptyScale;
    connect(&emptyScale, &QTimer::timeout, &emptyScale, [&scale] {
        scale.write("ST,NT,+  0.000kg\r\n");
    });
    emptyScale.start(100);

    DialogScript script;
    script.add([](QDialog *dialog) { static_cast<PortSearchDialog *>(dialog)->searchPorts(); });
    WeighingBoard board;
    // Readings stay fresh for as long as a save may take on a loaded machine.
    board.setReadingLifetime(30000);
    QVERIFY(shown(&board));
    QCOMPARE(script.ran(), QStringList{QStringLiteral("Client::PortSearchDialog")});
    QCOMPARE(board.openPortCount(), 1);
    emptyScale.stop();

    QVERIFY(selectRowOf(&board, QStringLiteral("生产单号"), QStringLiteral("SC-W1")));
    // A long name shows whole, from its start.
    QLineEdit *customer = board.field("Edit_customer");
    QCOMPARE(customer->text(), longName);
    QVERIFY(customer->fontMetrics().horizontalAdvance(longName) + 8 <= customer->width());
    QCOMPARE(customer->cursorPosition(), 0);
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
    QTRY_COMPARE(weighedOn(board.lines(), QStringLiteral("P-1")), QStringLiteral("12.55"));
    QCOMPARE(board.field("Edit_log")->text(), QStringLiteral("色粉12.55，皮重39.6 ，合计52.15 "));
    screenshot(&board, "weighing-board");
    // Kilograms on the filler line (500 ± 20); the pigment total is unchanged.
    QVERIFY(scale.write("ST,NT,+  0.515kg\r\n"));
    QTRY_COMPARE(weighedOn(board.lines(), QStringLiteral("T-1")), QStringLiteral("515"));
    QCOMPARE(board.field("Edit_log")->text(), QStringLiteral("色粉12.55，皮重39.6 ，合计52.15 "));
    // Out of every tolerance, or not a stable net frame: nothing changes once the board has
    // had all three frames.
    auto *port = board.findChild<ScalePort *>();
    QVERIFY(port);
    QSignalSpy frames(port, &ScalePort::frameReceived);
    QVERIFY(scale.write("ST,NT,+  12.65g\r\nUS,NT,+  12.50g\r\nST,NT,-  12.50g\r\n"));
    QTRY_COMPARE(frames.size(), 3);
    QCOMPARE(weighedOn(board.lines(), QStringLiteral("P-1")), QStringLiteral("12.55"));
    QCOMPARE(server
                 ->scalar(QStringLiteral("select 称重 from 生产明细 where 生产单号=? and "
                                         "物料编号=?"),
                          {QStringLiteral("SC-W1"), int(OperationsServer::P)})
                 .toDouble(),
             12.55);

    // While another window is active, frames wait ...
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(scale.write("ST,NT,+  12.45g\r\n"));
    QTRY_COMPARE(frames.size(), 4);
    QCOMPARE(weighedOn(board.lines(), QStringLiteral("P-1")), QStringLiteral("12.55"));
    QCOMPARE(board.pendingReadingCount(), 1);
    // ... and kept for the board, which weighs them once it is active again.
    board.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&board));
    QTRY_COMPARE(weighedOn(board.lines(), QStringLiteral("P-1")), QStringLiteral("12.45"));
    QCOMPARE(board.pendingReadingCount(), 0);
    QVERIFY(messages.texts().isEmpty());

    board.closePorts();
    QCOMPARE(board.openPortCount(), 0);
}

QTEST_MAIN(OperationsServerTest)
#include "tst_operationsserver.moc"
