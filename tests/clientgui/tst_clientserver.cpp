// The client against a real server on a fresh database of each kind: login, the main window, the
// customers screen, the pickers and a material receipt from entry to printout. Skipped when the
// server program has not been built.
#include "basicscreens.h"
#include "clientapp.h"
#include "clientsession.h"
#include "clientstate.h"
#include "customerscreen.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "forms/gridmodel.h"
#include "messages.h"
#include "paramdoc.h"
#include "purchasedialog.h"
#include "purchasescreen.h"
#include "requirement.h"
#include "screens/entryregistry.h"
#include "screens/logindialog.h"
#include "screens/mainwindow.h"
#include "screens/pickers.h"
#include "warehousescreens.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

using namespace Common;
using namespace Client;

using namespace Fixture;

class ClientServerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loginDialog_data() { kinds(); }
    void loginDialog();
    void mainWindowOpensEachScreen_data() { kinds(); }
    void mainWindowOpensEachScreen();
    void customersAddPageSearchEditDelete_data() { kinds(); }
    void customersAddPageSearchEditDelete();
    void pickers_data() { kinds(); }
    void pickers();
    void materialReceipt_data() { kinds(); }
    void materialReceipt();
    void serverGoneAway_data() { kinds(); }
    void serverGoneAway();

private:
    // The server of the row's database, kept for the whole run so the cases build on each
    // other, started and seeded on first use, with a logged-in session of "system".
    static Session *use();
};

namespace {

// Basic data the receipt needs: the company's name (a set-up system: no first-run dialog), a
// supplier, the units and two raw materials in the main warehouse; Y002 is below its minimum
// stock until the receipt arrives.
bool seed(const QString &connection)
{
    bool ok = seedWarehouseAndUnits(connection)
              && exec(connection,
                      QStringLiteral("INSERT INTO Company (ValName, ValText) VALUES ('Name', ?)"),
                      {QStringLiteral("华彩颜料厂")})
              && exec(connection,
                      QStringLiteral("INSERT INTO 供应商 (编号, 名称) VALUES (1, ?)"),
                      {QStringLiteral("华彩化工")});
    int number = 1;
    for (const char *article : {"Y001", "Y002"}) {
        ok = ok
             && exec(
                 connection,
                 QStringLiteral("INSERT INTO 物料仓库主表 (物料编号, 货号, 颜色, 类型, "
                                "货价, 最小库存) VALUES (?, ?, ?, '原材料', 0.02, ?)"),
                 {number, QString::fromLatin1(article), QStringLiteral("红"), number == 2 ? 10 : 0})
             && exec(connection,
                     QStringLiteral("INSERT INTO 物料仓库明细 (仓库, 物料编号, 仓存量, 单价) "
                                    "VALUES ('主仓库', ?, 0, 0.02)"),
                     {number});
        ++number;
    }
    return ok;
}

} // namespace

void ClientServerTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    TINTORA_REQUIRE(Fixture::serverBuilt(), "corvesta");
    // The program folder is the test's own, where the report templates are copied.
    ClientApp::startUp(QCoreApplication::applicationFilePath());
    registerBasicScreens();
    registerWarehouseScreens();
}

Session *ClientServerTest::use()
{
    QFETCH(QString, kind);
    return Fixture::use(kind, seed);
}

void ClientServerTest::loginDialog()
{
    Session *session = use();
    QVERIFY(session);
    MessageRecorder messages;
    clientState().lastUser = QStringLiteral("nobody");
    clientState().loginOK = false;
    clientState().initialPasswordWarned = false; // as at the start of a run
    LoginDialog dialog;
    QVERIFY(shown(&dialog));
    QVERIFY(dialog.accounts()->findText(QStringLiteral("system")) >= 0);
    // The last user is not an account: the first account is proposed.
    QCOMPARE(dialog.accounts()->currentIndex(), 0);
    dialog.accounts()->setCurrentIndex(dialog.accounts()->findText(QStringLiteral("system")));
    screenshot(&dialog, "login");

    dialog.login(); // empty password: nothing happens
    QVERIFY(messages.texts().isEmpty());

    dialog.password()->setText(QStringLiteral("wrong"));
    QTest::keyClick(dialog.password(), Qt::Key_Return);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("帐号不存在或密码错误！")});
    QVERIFY(dialog.password()->text().isEmpty());
    QVERIFY(dialog.isVisible());

    // Escape (meant for the refusal, already closed) and the close box ask before the program
    // ends; No keeps the login open.
    messages.clear();
    messages.queueAnswer(QMessageBox::No);
    QTest::keyClick(dialog.password(), Qt::Key_Escape);
    messages.queueAnswer(QMessageBox::No);
    dialog.close();
    QCOMPARE(
        messages.texts(),
        (QStringList{QStringLiteral("确定要退出系统吗？"), QStringLiteral("确定要退出系统吗？")}));
    QVERIFY(dialog.isVisible());
    messages.clear();

    dialog.password()->setText(QStringLiteral("system"));
    dialog.login();
    // system still has its initial password: the user is told to change it, once.
    QCOMPARE(
        messages.texts(),
        QStringList{QStringLiteral("帐号 system 仍在使用初始密码，请立即在“修改密码”中修改！")});
    QVERIFY(clientState().loginOK);
    QCOMPARE(clientState().lastUser, QStringLiteral("system"));
    QCOMPARE(clientState().sessionToken.size(), 32);
    QVERIFY(clientState().priceRight);
    QVERIFY(!dialog.isVisible());

    // A new login in the same run (after a lost connection) does not warn again.
    messages.clear();
    LoginDialog again;
    QVERIFY(shown(&again));
    again.accounts()->setCurrentIndex(again.accounts()->findText(QStringLiteral("system")));
    again.password()->setText(QStringLiteral("system"));
    again.login();
    QVERIFY(messages.texts().isEmpty());
    QVERIFY(!again.isVisible());
}

void ClientServerTest::mainWindowOpensEachScreen()
{
    Session *session = use();
    QVERIFY(session);
    MessageRecorder messages;
    MainWindow window;
    QVERIFY(shown(&window));
    QCOMPARE(window.operationText(), QStringLiteral("当前操作：基本资料"));
    QVERIFY(window.stockAlarmLabel()->isVisible());
    QCOMPARE(window.stockAlarmLabel()->text(), QStringLiteral("1 种物料报警"));
    QCOMPARE(window.statusText(3), QStringLiteral("system"));
    screenshot(&window, "main-window");
    QWidget *customers = window.openScreen(ScreenRegistry::Customers);
    QVERIFY(qobject_cast<CustomerScreen *>(customers));
    QWidget *receipts = window.openScreen(ScreenRegistry::Purchases);
    QVERIFY(qobject_cast<PurchaseScreen *>(receipts));
    QCOMPARE(window.openScreen(ScreenRegistry::Customers), customers);
    QCOMPARE(static_cast<CustomerScreen *>(customers)->statusText(),
             QStringLiteral(" 总记录：0 条  当前页/总页数：0/0"));
}

void ClientServerTest::customersAddPageSearchEditDelete()
{
    Session *session = use();
    QVERIFY(session);
    MessageRecorder messages;
    CustomerScreen screen;
    QVERIFY(shown(&screen));
    const int before = screen.dataset()->recordCount();

    // Continuous entry: two customers, then the third dialog is cancelled; the required name is
    // checked first.
    {
        DialogScript script;
        script.add([&messages](QDialog *dialog) {
            click(dialog, "BtnOk");
            QCOMPARE(messages.texts().value(0), QStringLiteral("名称不能为空！"));
            QVERIFY(dialog->isVisible());
            type(dialog, "Edit_Name", QStringLiteral("甲客户"));
            type(dialog, "Edit_Tel", QStringLiteral("0755-1"));
            type(dialog, "Edit_Pay", QStringLiteral("x"));
            click(dialog, "BtnOk");
        });
        script.add([](QDialog *dialog) {
            type(dialog, "Edit_Name", QStringLiteral("乙客户<b>"));
            click(dialog, "BtnOk");
        });
        script.add([](QDialog *dialog) { click(dialog, "BtnCancel"); });
        screen.addRecord();
        QVERIFY(waitForSteps(script));
        QCOMPARE(screen.dataset()->recordCount(), before + 2);
    }
    messages.clear();

    // A name that exists is refused with the server's text and no further dialog opens.
    {
        DialogScript script;
        script.add([](QDialog *dialog) {
            type(dialog, "Edit_Name", QStringLiteral("甲客户"));
            click(dialog, "BtnOk");
        });
        screen.addRecord();
        Fixture::settle();
        QCOMPARE(script.ran().size(), 1);
        QCOMPARE(messages.texts().size(), 1);
        QCOMPARE(screen.dataset()->recordCount(), before + 2);
    }

    // 49 customers: three pages, the last with one row; "下一页" on it stays there.
    CustomerModel model;
    for (int i = before + 2; i < 49; ++i) {
        QString customer;
        ParamDoc::setParam(customer,
                           QStringLiteral("名称"),
                           QStringLiteral("客户%1").arg(i, 2, 10, QLatin1Char('0')));
        QString reply;
        QVERIFY2(model.add(customer, reply), qPrintable(reply));
    }
    screen.loadPage(1);
    QCOMPARE(screen.dataset()->recordCount(), 24);
    QVERIFY(!screen.dataset()->isFieldVisible(QStringLiteral("编号")));
    screenshot(&screen, "customers");
    // The database cuts the page: while pages are full the screen says only what it knows.
    QCOMPARE(screen.statusText(), QStringLiteral(" 总记录：24 条以上  当前页：1"));
    screen.pageButton(3);
    QCOMPARE(screen.currentPage(), 2);
    QCOMPARE(screen.statusText(), QStringLiteral(" 总记录：48 条以上  当前页：2"));
    screen.pageButton(3);
    QCOMPARE(screen.currentPage(), 3);
    QCOMPARE(screen.dataset()->recordCount(), 1);
    QCOMPARE(screen.statusText(), QStringLiteral(" 总记录：49 条  当前页/总页数：3/3"));
    screen.pageEdit()->setText(QStringLiteral("2"));
    screen.pageButton(4);
    QCOMPARE(screen.currentPage(), 2);
    QCOMPARE(screen.dataset()->recordCount(), 24);

    // Search, then edit the found customer.
    screen.keyEdit()->setText(QStringLiteral("甲"));
    screen.query();
    QCOMPARE(screen.dataset()->recordCount(), 1);
    QCOMPARE(screen.statusText(), QStringLiteral(" 总记录：1 条  当前页/总页数：1/1"));
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("付款日")), QStringLiteral("1"));
    screen.grid()->setCurrentIndex(screen.grid()->model()->index(0, 0));
    {
        DialogScript script;
        script.add([](QDialog *dialog) {
            QCOMPARE(child<QLineEdit>(dialog, "Edit_Tel")->text(), QStringLiteral("0755-1"));
            type(dialog, "Edit_Tel", QStringLiteral("0755-2"));
            click(dialog, "BtnOk");
        });
        screen.editRecord();
        QCOMPARE(script.pendingSteps(), 0);
    }
    screen.keyEdit()->setText(QStringLiteral("甲"));
    screen.query();
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("电话")), QStringLiteral("0755-2"));

    // Delete two selected rows, answering Yes and then No: one is gone.
    screen.keyEdit()->setText(QStringLiteral("客户0"));
    screen.query();
    const int listed = screen.dataset()->recordCount();
    QCOMPARE(listed, 8);
    messages.clear();
    messages.queueAnswer(QMessageBox::Yes);
    messages.queueAnswer(QMessageBox::No);
    screen.grid()->setSelectionMode(QAbstractItemView::MultiSelection);
    screen.grid()->selectRow(0);
    screen.grid()->selectRow(1);
    screen.deleteRecords();
    QCOMPARE(messages.messages().size(), 2);
    QVERIFY(messages.texts().at(0).startsWith(QStringLiteral("确定要删除[ ")));
    QCOMPARE(screen.dataset()->recordCount(), listed - 1);
    QVERIFY(screen.grid()->selectionModel()->selectedRows().isEmpty());

    // Nothing selected: only the notice.
    messages.clear();
    screen.deleteRecords();
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("未选定要删除的记录！")});
}

void ClientServerTest::pickers()
{
    Session *session = use();
    QVERIFY(session);
    MessageRecorder messages;
    // The customer picker searches as the key is set and again on show; Enter in the grid
    // chooses; a cancel still hands back the current row.
    {
        DialogScript script;
        script.add([](QDialog *dialog) {
            auto *picker = static_cast<CustomerPicker *>(dialog);
            QCOMPARE(picker->dataset()->recordCount(), 1);
            QVERIFY(!picker->dataset()->isFieldVisible(QStringLiteral("编号")));
            picker->grid()->setFocus();
            picker->grid()->setCurrentIndex(picker->grid()->model()->index(0, 0));
            QTest::keyClick(picker->grid(), Qt::Key_Return);
        });
        QString customer;
        QVERIFY(selectCustomer(customer, QStringLiteral("甲")));
        QCOMPARE(ParamDoc::getParam(customer, QStringLiteral("名称")), QStringLiteral("甲客户"));
        QVERIFY(!ParamDoc::getParam(customer, QStringLiteral("编号")).isEmpty());
    }
    {
        DialogScript script;
        script.add([](QDialog *dialog) {
            auto *picker = static_cast<CustomerPicker *>(dialog);
            picker->grid()->setCurrentIndex(picker->grid()->model()->index(0, 0));
            dialog->reject();
        });
        QString customer;
        QVERIFY(!selectCustomer(customer, QStringLiteral("甲")));
        QCOMPARE(ParamDoc::getParam(customer, QStringLiteral("名称")), QStringLiteral("甲客户"));
    }

    // The material picker opens on the kind of the last pick, hides the internal number and
    // the cost, and its add button opens the kind's dialog.
    clientState().materielPickRaw = true;
    {
        DialogScript script;
        script.add([](QDialog *dialog) {
            auto *picker = static_cast<MaterialPicker *>(dialog);
            QCOMPARE(picker->kind(), MaterialPicker::Raw);
            QVERIFY(picker->isKindOffered(MaterialPicker::Premix));
            QVERIFY(!picker->isKindOffered(MaterialPicker::Formula));
            QCOMPARE(picker->warehouseCombo()->currentText(), QStringLiteral("主仓库"));
            QCOMPARE(picker->dataset()->recordCount(), 2);
            QVERIFY(!picker->dataset()->isFieldVisible(QStringLiteral("物料编号")));
            QVERIFY(!picker->dataset()->isFieldVisible(QStringLiteral("成本")));
            QVERIFY(picker->addRecordButton()->isEnabled());
            QCOMPARE(picker->addRecordButton()->text(), QStringLiteral("新增物料"));
            picker->setKind(MaterialPicker::Premix);
            QCOMPARE(picker->dataset()->recordCount(), 0);
            picker->setKind(MaterialPicker::Raw);
            picker->grid()->setCurrentIndex(picker->grid()->model()->index(1, 0));
            // Once the kind's entry routine is registered, the button opens it and sends what it
            // returns with the kind's add command; a refusal is shown and the page reloads.
            int entries = 0;
            const EntryRegistry::Entry registered = EntryRegistry::find(EntryRegistry::NewMateriel);
            EntryRegistry::add(
                EntryRegistry::NewMateriel,
                [&entries](QString &, DocumentSave *) { return ++entries > 0; },
                100007);
            picker->setKind(MaterialPicker::Raw);
            QVERIFY(picker->addRecordButton()->isEnabled());
            QCOMPARE(picker->addRecordButton()->text(), QStringLiteral("新增物料"));
            picker->addRecordButton()->click();
            QCOMPARE(entries, 1);
            EntryRegistry::add(
                EntryRegistry::NewMateriel, registered.routine, registered.functionCode);
            picker->grid()->setCurrentIndex(picker->grid()->model()->index(1, 0));
            emit picker->grid()->doubleClicked(picker->grid()->currentIndex());
        });
        QString materiel;
        QVERIFY(selectMateriel(materiel, 2, false));
        QCOMPARE(ParamDoc::getParam(materiel, QStringLiteral("类型")), QStringLiteral("原材料"));
        QVERIFY(clientState().materielPickRaw);
    }
    // The empty material document was refused by the server, and the refusal was shown.
    QCOMPARE(messages.texts().size(), 1);
}

void ClientServerTest::materialReceipt()
{
    Session *session = use();
    QVERIFY(session);
    MessageRecorder messages;
    PurchaseScreen screen;
    QVERIFY(shown(&screen));
    QVERIFY2(screen.dataset()->hasField(QStringLiteral("进仓单号")),
             "the receipt list has no column 进仓单号");
    QCOMPARE(screen.dataset()->recordCount(), 0);

    QString number;
    DialogScript script;
    script.add([&](QDialog *dialog) {
        auto *receipt = static_cast<PurchaseDialog *>(dialog);
        click(dialog, "BtnOk");
        QCOMPARE(messages.texts().value(0), QStringLiteral("进仓单号不能为空！"));
        click(dialog, "BtnSelFirst");
        number = child<QLineEdit>(dialog, "Edit_No")->text();
        QVERIFY(number.startsWith(QStringLiteral("JH")));
        receipt->combo(QStringLiteral("供应商"))->setCurrentText(QStringLiteral("华彩化工"));
        click(dialog, "BtnOk");
        QCOMPARE(messages.texts().value(1), QStringLiteral("明细不能为空！"));

        receipt->articleEdit()->setText(QStringLiteral("Y001"));
        receipt->quantityEdit()->setText(QStringLiteral("2.5"));
        receipt->unitCombo()->setCurrentText(QStringLiteral("公斤"));
        receipt->priceEdit()->setText(QStringLiteral("0.03"));
        click(dialog, "BtnAdd");
        receipt->articleEdit()->setText(QStringLiteral("Y002"));
        receipt->quantityEdit()->setText(QStringLiteral("100"));
        receipt->unitCombo()->setCurrentText(QStringLiteral("克"));
        receipt->priceEdit()->setText(QStringLiteral("0.05"));
        click(dialog, "BtnAdd");
        click(dialog, "BtnAdd"); // the same article again
        QCOMPARE(messages.texts().value(2), QStringLiteral("明细资料有重复更新不成功！"));
        receipt->articleEdit()->setText(QStringLiteral("Y999"));
        click(dialog, "BtnAdd");
        QCOMPARE(messages.texts().value(3), QStringLiteral("货号[Y999]不存在！"));
        QCOMPARE(receipt->lines()->recordCount(), 2);
        QCOMPARE(receipt->lines()->value(0, QStringLiteral("净重")).toDouble(), 2500.0);
        screenshot(dialog, "receipt-dialog");
        click(dialog, "BtnOk");
    });
    // The next receipt proposes the price of the last receipt from that supplier, per the unit.
    script.add([](QDialog *dialog) {
        auto *receipt = static_cast<PurchaseDialog *>(dialog);
        receipt->combo(QStringLiteral("供应商"))->setCurrentText(QStringLiteral("华彩化工"));
        receipt->unitCombo()->setCurrentText(QStringLiteral("克"));
        receipt->articleEdit()->setText(QStringLiteral("Y001"));
        receipt->proposePrice();
        QCOMPARE(receipt->priceEdit()->text(), QStringLiteral("0.03"));
        receipt->articleEdit()->setText(QStringLiteral("Y404"));
        receipt->proposePrice();
        QCOMPARE(receipt->priceEdit()->text(), QStringLiteral("0"));
        click(dialog, "BtnCancel");
    });
    screen.addRecord();
    QVERIFY(waitForSteps(script));
    // 取消 on the filled second receipt asks before its input is thrown away.
    QCOMPARE(messages.texts().size(), 5);
    QCOMPARE(messages.texts().value(4), QStringLiteral("输入的资料尚未保存，确定要放弃吗？"));

    // Listed with its lines.
    QCOMPARE(screen.dataset()->recordCount(), 1);
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("进仓单号")), number);
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("收款")), QStringLiteral("未付款"));
    screen.grid()->setCurrentIndex(screen.grid()->model()->index(0, 0));
    screen.loadDetails();
    QCOMPARE(screen.lines()->recordCount(), 2);
    QVERIFY(!screen.lines()->isFieldVisible(QStringLiteral("物料编号")));

    // Marked paid.
    messages.clear();
    messages.queueAnswer(QMessageBox::Yes);
    screen.grid()->selectRow(0);
    screen.setPaid(0);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("确定要将当前选中的记录设为已付款吗？")});
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("收款")), QStringLiteral("已付款"));
    screenshot(&screen, "receipts");

    // A batch receipt from stock-alarm rows: one line per known raw material, in the base unit.
    {
        DataSetModel alarm;
        DataPacket rows;
        rows.addField(QStringLiteral("货号"), DataPacket::FieldType::String, 24);
        rows.addField(QStringLiteral("差额"), DataPacket::FieldType::Double);
        rows.appendRow({QStringLiteral("Y001"), 7.5});
        rows.appendRow({QStringLiteral("Y404"), 1.0});
        rows.appendRow({QStringLiteral("Y002"), 3.0});
        alarm.setPacket(rows);
        DialogScript batch;
        batch.add([](QDialog *dialog) {
            auto *receipt = static_cast<PurchaseDialog *>(dialog);
            QCOMPARE(receipt->lines()->recordCount(), 2);
            QCOMPARE(receipt->lines()->value(0, QStringLiteral("净重")).toDouble(), 7.5);
            QCOMPARE(receipt->lines()->text(1, QStringLiteral("单位")), QStringLiteral("克"));
            QVERIFY(!receipt->combo(QStringLiteral("仓库"))->isEnabled());
        });
        QString warehouse = QStringLiteral("主仓库");
        QVERIFY(!newPurchaseBatch(alarm, {0, 1, 2}, warehouse));
        QVERIFY(waitForSteps(batch));
    }

    // The receipt list prints nothing: it has no print button.
    QVERIFY(!screen.findChild<QPushButton *>(QStringLiteral("BtnPrint")));

    // Edited: number and warehouse stay, the stored lines come back, the remark changes.
    {
        DialogScript edit;
        edit.add([](QDialog *dialog) {
            auto *receipt = static_cast<PurchaseDialog *>(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("修改进仓单"));
            QVERIFY(!receipt->edit(QStringLiteral("进仓单号"))->isEnabled());
            QVERIFY(!receipt->combo(QStringLiteral("仓库"))->isEnabled());
            QCOMPARE(receipt->lines()->recordCount(), 2);
            QCOMPARE(receipt->combo(QStringLiteral("供应商"))->currentText(),
                     QStringLiteral("华彩化工"));
            receipt->fetchNumber(); // does nothing on a stored receipt
            type(dialog, "Edit_ReMark", QStringLiteral("<急>"));
            click(dialog, "BtnOk");
        });
        screen.grid()->clearSelection();
        screen.grid()->selectRow(0);
        screen.editRecord();
        QVERIFY(waitForSteps(edit));
    }
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("备注")), QStringLiteral("<急>"));
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("进仓单号")), number);

    // Deleted after its question.
    messages.clear();
    messages.queueAnswer(QMessageBox::Yes);
    screen.selectAll();
    screen.deleteRecords();
    QCOMPARE(messages.texts(),
             QStringList{QStringLiteral("确定要删除[ ") + number
                         + QStringLiteral(" ]这条记录吗？或者取消删除过程？")});
    QCOMPARE(screen.dataset()->recordCount(), 0);
}

// The server goes away mid-session: a command answers the transport's text, a query stays
// silent, and nothing is thrown at the user.
void ClientServerTest::serverGoneAway()
{
    Session *session = use();
    QVERIFY(session);
    MessageRecorder messages;
    CustomerScreen screen;
    QVERIFY(shown(&screen));
    const int count = screen.recordCount();
    session->server.stop();
    screen.loadPage(1);
    QCOMPARE(screen.recordCount(), count);
    CustomerModel model;
    QString customer;
    ParamDoc::setParam(customer, QStringLiteral("名称"), QStringLiteral("丙"));
    QString reply;
    QVERIFY(!model.add(customer, reply));
    QVERIFY(!reply.isEmpty());
    QVERIFY(messages.texts().isEmpty());
}

QTEST_MAIN(ClientServerTest)
#include "tst_clientserver.moc"
