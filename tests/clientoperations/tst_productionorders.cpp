// Production orders and deliveries against a real server on a fresh database of each kind:
// formula numbers as long as the numbering makes them, a printout of several orders with each
// order's own lines, an edit that keeps the order's lines and weighings, and the net weight of a
// delivery line by its quantity's unit.
#include "clientapp.h"
#include "datasetmodel.h"
#include "deliverydialog.h"
#include "dialogrunner.h"
#include "forms/basicform.h"
#include "forms/shareddata.h"
#include "formulascreens.h"
#include "messages.h"
#include "models/productionmodel.h"
#include "operationsfixture.h"
#include "paramdoc.h"
#include "productiondialog.h"
#include "productionscreen.h"
#include "requirement.h"
#include "screens/listscreen.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

using namespace Common;
using namespace Client;

namespace {

// Formulas beside SF-1: SF-2 of T only (product 10010), and two numbered ones whose numbers
// differ in the last digit only (products 10011 and 10012).
enum { F2 = 10010, Long = 10011, Short = 10012 };

bool seedFormulas(OperationsServer &server)
{
    OperationsServer::Statements statements;
    const struct
    {
        int product;
        const char *number;
        const char *colour;
    } formulas[]
        = {{F2, "SF-2", "白"}, {Long, "PF20261214001", "蓝"}, {Short, "PF2026121400", "黄"}};
    for (const auto &f : formulas) {
        const QString number = QString::fromLatin1(f.number);
        statements.append({QStringLiteral("insert into 物料仓库主表(物料编号,货号,类型,颜色,原货号,"
                                          "分类,适用范围,环保,货价,最小库存) "
                                          "values(?,?,'配方','红','','色粉','通用','',1,0)"),
                           {f.product, number}});
        statements.append({QStringLiteral("insert into 物料仓库明细(仓库,物料编号,仓存量,单价,"
                                          "初始库存) values('主仓库',?,0,2,0)"),
                           {f.product}});
        statements.append({QStringLiteral("insert into 配方主表(物料编号,色粉编号,颜色,用料,客户,"
                                          "份重,分类,备注) values(?,?,?,'PP',1,500,'色粉','')"),
                           {f.product, number, QString::fromUtf8(f.colour)}});
        statements.append({QStringLiteral("insert into 配方明细(序号,物料编号,重量,方式,说明,行号) "
                                          "values(?,?,500,'代料','',1)"),
                           {f.product, int(OperationsServer::T)}});
    }
    return server.sql(statements);
}

} // namespace

class ProductionOrdersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void longFormulaNumber_data() { Fixture::kinds(); }
    void longFormulaNumber();
    void printEachOrderWithItsLines_data() { Fixture::kinds(); }
    void printEachOrderWithItsLines();
    void editKeepsLinesAndWeighings_data() { Fixture::kinds(); }
    void editKeepsLinesAndWeighings();
    void editKeepsUnchangedValues_data() { Fixture::kinds(); }
    void editKeepsUnchangedValues();
    void pickedFormulaLoads_data() { Fixture::kinds(); }
    void pickedFormulaLoads();
    void deliveryNetWeight_data();
    void deliveryNetWeight();

private:
    static OperationsServer *use()
    {
        QFETCH(QString, kind);
        OperationsServer *server = useOperations(kind);
        if (server
            && !server
                    ->scalar(QStringLiteral("select count(*) from 配方主表 where "
                                            "色粉编号='SF-2'"))
                    .toInt()
            && !seedFormulas(*server)) {
            return nullptr;
        }
        return server;
    }
};

void ProductionOrdersTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    TINTORA_REQUIRE(Fixture::serverBuilt(), "corvesta");
    ClientApp::startUp(QCoreApplication::applicationFilePath());
}

// A formula number of 13 characters stays whole in the order's formula box and loads that
// formula, not the one whose number is its first 12 characters.
void ProductionOrdersTest::longFormulaNumber()
{
    QVERIFY(use());
    MessageRecorder messages;
    ProductionDialog dialog(QStringLiteral("新增生产单"));
    dialog.initControls();
    dialog.applyTemplate(QString());
    dialog.formulaEdit()->setText(QStringLiteral("PF20261214001"));
    QCOMPARE(dialog.formulaEdit()->text(), QStringLiteral("PF20261214001"));
    dialog.loadFormula();
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("Edit_Color"))->text(),
             QStringLiteral("蓝"));
    QCOMPARE(dialog.lines()->recordCount(), 1);
    // The formula's figures are read-only, yet enabled and drawn dark on light grey, not grey
    // on grey.
    for (const char *name : {"Edit_Color", "Edit_Use", "Edit_fQt", "Edit_sQt", "Edit_zQt"}) {
        const auto *figure = dialog.findChild<QLineEdit *>(QString::fromLatin1(name));
        QVERIFY2(figure->isEnabled() && figure->isReadOnly(), name);
        QCOMPARE(figure->palette().color(QPalette::Base), BasicForm::figureColour());
    }
}

// Two selected orders printed together: each page lists its own order's lines, whichever order
// is current in the list.
void ProductionOrdersTest::printEachOrderWithItsLines()
{
    TINTORA_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                    "pdftotext");
    OperationsServer *server = use();
    QVERIFY(server);
    QVERIFY(server->addOrder(QStringLiteral("SC-A")));
    QVERIFY(server->addOrder(QStringLiteral("SC-B"), F2, QStringLiteral("SF-2")));
    MessageRecorder messages;
    SharedData::instance();
    ProductionScreen screen;
    QVERIFY(Fixture::shown(&screen));
    const int a
        = Fixture::findRow(screen.dataset(), QStringLiteral("生产单号"), QStringLiteral("SC-A"));
    const int b
        = Fixture::findRow(screen.dataset(), QStringLiteral("生产单号"), QStringLiteral("SC-B"));
    QVERIFY(a >= 0 && b >= 0);
    screen.grid()->selectRow(b);
    screen.grid()->selectionModel()->select(screen.grid()->model()->index(a, 0),
                                            QItemSelectionModel::Select
                                                | QItemSelectionModel::Rows);
    screen.grid()->selectionModel()->setCurrentIndex(screen.grid()->model()->index(a, 0),
                                                     QItemSelectionModel::NoUpdate);
    screen.loadDetails();
    QCOMPARE(screen.lines()->recordCount(), 2); // SC-A's lines are the current ones

    const QString path = server->server.folder() + QStringLiteral("/orders.pdf");
    QVERIFY(Fixture::printsPdf([&] { screen.printSelected(0); }, path));
    QVERIFY(messages.texts().isEmpty());
    const QStringList pages = pdfText(path).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), 2);
    for (const QString &page : pages) {
        const bool first = page.contains(QStringLiteral("SC-A"));
        QVERIFY(first != page.contains(QStringLiteral("SC-B")));
        QCOMPARE(page.contains(QStringLiteral("P-1")), first);
        QVERIFY(page.contains(QStringLiteral("T-1")));
    }
}

// An order whose pigment was weighed is edited: leaving the warehouse box keeps the stored lines,
// and the changed order keeps the weighing.
void ProductionOrdersTest::editKeepsLinesAndWeighings()
{
    OperationsServer *server = use();
    QVERIFY(server);
    QVERIFY(server->addOrder(QStringLiteral("SC-E")));
    QString weighing;
    ParamDoc::setParam(weighing, QStringLiteral("生产单号"), QStringLiteral("SC-E"));
    ParamDoc::setParam(weighing, QStringLiteral("物料编号"), int(OperationsServer::P));
    ParamDoc::setParam(weighing, QStringLiteral("称重"), 12.5);
    QString reply;
    QVERIFY2(
        ProductionModel().send(Common::Protocol::ProductionOp::RecordWeighing, weighing, reply),
        qPrintable(reply));
    const auto weighed = [&] {
        return server
            ->scalar(QStringLiteral("select 称重 from 生产明细 where 生产单号='SC-E' and "
                                    "物料编号=?"),
                     {int(OperationsServer::P)})
            .toDouble();
    };
    QCOMPARE(weighed(), 12.5);

    MessageRecorder messages;
    ProductionScreen screen;
    QVERIFY(Fixture::shown(&screen));
    QVERIFY(Fixture::selectRowOf(&screen, QStringLiteral("生产单号"), QStringLiteral("SC-E")));
    DialogScript script;
    script.add([](QDialog *d) {
        auto *dialog = static_cast<ProductionDialog *>(d);
        QCOMPARE(weighedOn(dialog->lines(), QStringLiteral("P-1")), QStringLiteral("12.5"));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(dialog->warehouseCombo(), &out);
        QCOMPARE(dialog->lines()->recordCount(), 2);
        QCOMPARE(weighedOn(dialog->lines(), QStringLiteral("P-1")), QStringLiteral("12.5"));
        dialog->findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
    });
    screen.editRecord();
    QVERIFY(Fixture::waitForSteps(script));
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u',')));
    QCOMPARE(weighed(), 12.5);
}

// 修改 and 确定 without a change store the order as it was: its remark, unit, weights and price
// are its own, not the formula's (whose remark is empty and whose 色粉 would make the unit 份).
void ProductionOrdersTest::editKeepsUnchangedValues()
{
    OperationsServer *server = use();
    QVERIFY(server);
    QVERIFY(server->addOrder(QStringLiteral("SC-R")));
    QVERIFY(server->sql({{QStringLiteral("update 生产主表 set 备注='加急', 单位='公斤', 数量=2, "
                                         "净重=2000, 单价=3.5 where 生产单号='SC-R'"),
                          {}}}));
    const auto stored = [server] {
        QStringList values;
        for (const char *column : {"备注", "单位", "数量", "净重", "单价", "打粉次数", "客户"})
            values.append(server
                              ->scalar(QStringLiteral("select %1 from 生产主表 where "
                                                      "生产单号='SC-R'")
                                           .arg(QString::fromUtf8(column)))
                              .toString());
        return values;
    };
    const QStringList before = stored();
    QCOMPARE(before.value(0), QStringLiteral("加急"));

    MessageRecorder messages;
    ProductionScreen screen;
    QVERIFY(Fixture::shown(&screen));
    QVERIFY(Fixture::selectRowOf(&screen, QStringLiteral("生产单号"), QStringLiteral("SC-R")));
    DialogScript script;
    script.add([](QDialog *d) {
        auto *dialog = static_cast<ProductionDialog *>(d);
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("Edit_ReMark"))->text(),
                 QStringLiteral("加急"));
        QCOMPARE(dialog->unitCombo()->currentText(), QStringLiteral("公斤"));
        dialog->findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
    });
    screen.editRecord();
    QVERIFY(Fixture::waitForSteps(script));
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u',')));
    QCOMPARE(stored(), before);
}

// The formula picked in the "*" picker (a double click on its row) is loaded at once, as Enter
// in the box loads it: its data and its lines.
void ProductionOrdersTest::pickedFormulaLoads()
{
    QVERIFY(use());
    MessageRecorder messages;
    registerFormulaScreens();
    ProductionDialog dialog(QStringLiteral("新增生产单"));
    dialog.initControls();
    dialog.applyTemplate(QString());
    QVERIFY(Fixture::shown(&dialog));
    DialogScript script;
    script.add([](QDialog *dialog) {
        auto *picker = qobject_cast<ListScreen *>(dialog);
        QVERIFY(picker);
        int row = 0;
        while (row < picker->dataset()->recordCount()
               && picker->dataset()->text(row, QStringLiteral("色粉编号"))
                      != QStringLiteral("SF-2"))
            ++row;
        QVERIFY(row < picker->dataset()->recordCount());
        QTableView *grid = picker->grid();
        int column = 0;
        while (grid->isColumnHidden(column))
            ++column;
        const QModelIndex cell = grid->model()->index(row, column);
        grid->scrollTo(cell);
        const QPoint centre = grid->visualRect(cell).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
    });
    dialog.findChild<QPushButton *>(QStringLiteral("BtnFind"))->click();
    QCOMPARE(script.ran(), QStringList{QStringLiteral("Client::FormulaPicker")});
    QCOMPARE(dialog.formulaEdit()->text(), QStringLiteral("SF-2"));
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("Edit_Color"))->text(),
             QStringLiteral("白"));
    QCOMPARE(dialog.lines()->recordCount(), 1);
    QCOMPARE(dialog.lines()->text(0, QStringLiteral("物料编号")),
             QString::number(OperationsServer::T));
    // The picker, shown apart from the dialog here, may keep the activation: the dialog's own
    // focus is what the user comes back to.
    QCOMPARE(dialog.focusWidget(), dialog.quantityEdit());
    QVERIFY(messages.texts().isEmpty());
}

// The net weight converts the quantity by its own unit, the price factor (Price) the price by
// its unit: a raw material priced per 份 counts the price per base unit.
void ProductionOrdersTest::deliveryNetWeight_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("priceUnit");
    QTest::addColumn<double>("net");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("storedPriceUnit");
    for (const QString &kind : TestDatabases::kinds()) {
        Fixture::kindRow(kind, "kilograms priced per 份") << "2"
                                                          << "公斤"
                                                          << "份" << 2000.0 << 1.0 << "克";
        Fixture::kindRow(kind, "grams priced per kilogram") << "500"
                                                            << "克"
                                                            << "公斤" << 500.0 << 1000.0 << "公斤";
        Fixture::kindRow(kind, "portions priced per kilogram") << "3"
                                                               << "份"
                                                               << "公斤" << 3.0 << 1000.0 << "公斤";
    }
}

void ProductionOrdersTest::deliveryNetWeight()
{
    QVERIFY(use());
    QFETCH(QString, quantity);
    QFETCH(QString, unit);
    QFETCH(QString, priceUnit);
    MessageRecorder messages;
    DeliveryDialog dialog(QStringLiteral("新增送货单"));
    dialog.loadLines(QStringLiteral("-1"));
    dialog.articleEdit()->setText(QStringLiteral("T-1"));
    dialog.quantityEdit()->setText(quantity);
    dialog.unitCombo()->setCurrentText(unit);
    dialog.priceUnitCombo()->setCurrentText(priceUnit);
    dialog.priceEdit()->setText(QStringLiteral("3"));
    dialog.addLine(false);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u',')));
    QCOMPARE(dialog.lines()->recordCount(), 1);
    QTEST(dialog.lines()->value(0, QStringLiteral("净重")).toDouble(), "net");
    QTEST(dialog.lines()->value(0, QStringLiteral("Price")).toDouble(), "factor");
    QTEST(dialog.lines()->text(0, QStringLiteral("报价单位")), "storedPriceUnit");
}

QTEST_MAIN(ProductionOrdersTest)
#include "tst_productionorders.moc"
