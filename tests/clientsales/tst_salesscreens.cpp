// The delivery and finance screens against a real server on a fresh database of each kind:
// deliveries with their lines and received state, customer returns from delivery lines, receipts
// and payments spread over open lines, and a delivery statistic. Skipped when the server program
// has not been built.
#include "clientstate.h"
#include "customerreturndialog.h"
#include "customerreturnscreen.h"
#include "datasetmodel.h"
#include "deliverydialog.h"
#include "deliverylinepicker.h"
#include "deliveryscreen.h"
#include "deliverystatisticsscreen.h"
#include "dialogrunner.h"
#include "financedateprompt.h"
#include "financedialog.h"
#include "financescreen.h"
#include "financestatisticsscreen.h"
#include "financesummaryscreen.h"
#include "forms/gridmodel.h"
#include "messages.h"
#include "paymentsupplierpicker.h"
#include "requirement.h"
#include "salesfixture.h"
#include "screens/pickers.h"
#include "testdatabase.h"
#include "testfiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace Client;

using namespace Fixture;

class SalesScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void printList();
    void deliveryWithLines_data() { kinds(); }
    void deliveryWithLines();
    void filledDeliveryAsksBeforeDiscarding();
    void customerReturn_data() { kinds(); }
    void customerReturn();
    void receiptOverTwoDeliveries_data() { kinds(); }
    void receiptOverTwoDeliveries();
    void receiptOfFractionOverWholeLines_data() { kinds(); }
    void receiptOfFractionOverWholeLines();
    void receiptSpreadAsTyped_data() { kinds(); }
    void receiptSpreadAsTyped();
    void refusedReceiptKeepsDialog_data() { kinds(); }
    void refusedReceiptKeepsDialog();
    void supplierPayment_data() { kinds(); }
    void supplierPayment();
    void financeTabOrder();
    void deliveryStatistic_data() { kinds(); }
    void deliveryStatistic();
    void datePresets_data();
    void datePresets();
    void receivables_data() { kinds(); }
    void receivables();

private:
    static Session *use()
    {
        QFETCH(QString, kind);
        return Fixture::use(kind);
    }
};

namespace {

// A delivery note of one line, stored directly: the open amount of the line is amount.
bool seedDelivery(const QString &connection,
                  const QString &number,
                  int customer,
                  const QDate &date,
                  int article,
                  double amount)
{
    return exec(connection,
                QStringLiteral("INSERT INTO 送货主表 (送货单号, 仓库, 客户, 送货日期, 收款) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {number, QStringLiteral("主仓库"), customer, date, QStringLiteral("未收款")})
           && exec(
               connection,
               QStringLiteral("INSERT INTO 送货明细 (送货单号, 物料编号, 报价单位, 报价, Price, "
                              "单价, 数量, 单位, 净重, 返利价, 金额, 已收金额) "
                              "VALUES (?, ?, ?, ?, 1, 0.02, 100, ?, 100, 0, ?, 0)"),
               {number, article, QStringLiteral("克"), amount / 100, QStringLiteral("克"), amount});
}

// A step of a dialog script: the picker selects the first row whose field reads value and
// chooses it.
template <typename Picker> DialogScript::Step choose(const QString &field, const QString &value)
{
    return [=](QDialog *dialog) {
        auto *picker = static_cast<Picker *>(dialog);
        QVERIFY(selectRowOf(picker, field, value));
        picker->choose();
    };
}

// Types the start of a party's name into a finance entry and searches: the picker opens.
void searchParty(FinanceDialog *entry, const QString &text)
{
    entry->partyEdit()->setText(text);
    QTest::keyClick(entry->partyEdit(), Qt::Key_Return);
}

// Enters one finance document on the screen: fill works the entry dialog and saves it, the picker
// its party search opens chooses party, and the next entry, which saving opens at once, is
// cancelled. True when every dialog came.
template <typename Picker>
bool enterFinanceDocument(FinanceScreen &screen,
                          const QString &party,
                          const std::function<void(FinanceDialog *)> &fill)
{
    DialogScript script;
    script.add([&](QDialog *dialog) { fill(static_cast<FinanceDialog *>(dialog)); });
    script.add(choose<Picker>(QStringLiteral("名称"), party));
    script.add([](QDialog *dialog) { click(dialog, "BtnCancel"); });
    screen.addDocument();
    return waitForSteps(script);
}

// What is received on the lines of a delivery note, and the note's received state.
double received(const Session *session, const char *note)
{
    return scalar(session->connection,
                  QStringLiteral("SELECT 已收金额 FROM 送货明细 WHERE 送货单号 = ?"),
                  {QString::fromLatin1(note)})
        .toDouble();
}
QString receivedState(const Session *session, const char *note)
{
    return scalar(session->connection,
                  QStringLiteral("SELECT 收款 FROM 送货主表 WHERE 送货单号 = ?"),
                  {QString::fromLatin1(note)})
        .toString();
}

} // namespace

void SalesScreensTest::initTestCase()
{
    TINTORA_REQUIRE(Fixture::serverBuilt(), "corvesta");
    startClient();
}

// Without a list file the printouts read 送货单, 纸箱标签, 快递单; a file keeps its own order and
// only the names it lacks are put on top.
void SalesScreensTest::printList()
{
    QCOMPARE(DeliveryScreen::printNames(QStringLiteral("/nonexistent/送货.txt")),
             (QStringList{
                 QStringLiteral("送货单"), QStringLiteral("纸箱标签"), QStringLiteral("快递单")}));
    QTemporaryDir dir;
    const QString list = TestFiles::writeIn(dir, QStringLiteral("送货.txt"), "发票\n纸箱标签\n");
    QCOMPARE(DeliveryScreen::printNames(list),
             (QStringList{QStringLiteral("送货单"),
                          QStringLiteral("快递单"),
                          QStringLiteral("发票"),
                          QStringLiteral("纸箱标签")}));
}

// A delivery note through the dialog's checks and line rules: a quantity unit with its ratio, a
// raw material priced per "份" at the base unit; the stock goes out, the server prices the lines,
// and the received-state command marks the note.
void SalesScreensTest::deliveryWithLines()
{
    Session *session = use();
    QVERIFY(session);
    MessageRecorder messages;
    DeliveryScreen screen;
    QVERIFY(shown(&screen));
    const double y001
        = stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y001"));
    const double y002
        = stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y002"));

    QString number;
    DialogScript script;
    script.add([&](QDialog *dialog) {
        auto *entry = static_cast<DeliveryDialog *>(dialog);
        QCOMPARE(entry->windowTitle(), QStringLiteral("新增送货单"));
        QCOMPARE(entry->unitCombo()->itemText(0), QStringLiteral("份"));
        click(dialog, "BtnOk");
        click(dialog, "BtnSelFirst");
        number = entry->edit(QStringLiteral("送货单号"))->text();
        QComboBox *customer = entry->combo(QStringLiteral("客户"));
        customer->setEditText(QStringLiteral("无此客户"));
        click(dialog, "BtnOk");
        customer->setCurrentIndex(customer->findText(QStringLiteral("蓝天涂料")));
        click(dialog, "BtnOk");

        entry->articleEdit()->setText(QStringLiteral("Z999"));
        entry->quantityEdit()->setText(QStringLiteral("1"));
        click(dialog, "BtnAdd");
        entry->articleEdit()->setText(QStringLiteral("Y001"));
        entry->quantityEdit()->setText(QStringLiteral("0"));
        click(dialog, "BtnAdd");

        entry->quantityEdit()->setText(QStringLiteral("2"));
        entry->unitCombo()->setCurrentText(QStringLiteral("公斤"));
        entry->priceEdit()->setText(QStringLiteral("30"));
        entry->priceUnitCombo()->setCurrentText(QStringLiteral("公斤"));
        click(dialog, "BtnAdd");
        entry->articleEdit()->setText(QStringLiteral("Y002"));
        entry->quantityEdit()->setText(QStringLiteral("3"));
        entry->unitCombo()->setCurrentText(QStringLiteral("克"));
        entry->priceEdit()->setText(QStringLiteral("5"));
        entry->priceUnitCombo()->setCurrentText(QStringLiteral("份"));
        click(dialog, "BtnAdd");
        click(dialog, "BtnAdd");
        QCOMPARE(entry->lines()->recordCount(), 2);
        QCOMPARE(entry->lines()->value(0, QStringLiteral("Price")).toDouble(), 1000.0);
        QCOMPARE(entry->lines()->value(0, QStringLiteral("净重")).toDouble(), 2000.0);
        QCOMPARE(entry->lines()->text(1, QStringLiteral("报价单位")), QStringLiteral("克"));
        QCOMPARE(entry->lines()->value(1, QStringLiteral("Price")).toDouble(), 1.0);
        QCOMPARE(entry->lines()->value(1, QStringLiteral("净重")).toDouble(), 3.0);
        entry->edit(QStringLiteral("PoNo"))->setText(QStringLiteral("PO-7"));
        click(dialog, "BtnOk");
    });
    // Saving opens the next note at once, prefilled from this one; cancelling it ends the run.
    script.add([](QDialog *dialog) {
        auto *entry = static_cast<DeliveryDialog *>(dialog);
        QCOMPARE(entry->combo(QStringLiteral("客户"))->currentText(), QStringLiteral("蓝天涂料"));
        QCOMPARE(entry->edit(QStringLiteral("PoNo"))->text(), QStringLiteral("PO-7"));
        // The price proposal: the last delivery of the article to the customer, else "0" on "份".
        entry->articleEdit()->setText(QStringLiteral("Y001"));
        entry->proposePrice();
        QCOMPARE(entry->priceEdit()->text(), QStringLiteral("30"));
        QCOMPARE(entry->priceUnitCombo()->currentText(), QStringLiteral("公斤"));
        QCOMPARE(entry->unitCombo()->currentText(), QStringLiteral("公斤"));
        QComboBox *customer = entry->combo(QStringLiteral("客户"));
        customer->setCurrentIndex(customer->findText(QStringLiteral("星河塑料")));
        entry->proposePrice();
        QCOMPARE(entry->priceEdit()->text(), QStringLiteral("0"));
        QCOMPARE(entry->priceUnitCombo()->currentText(), QStringLiteral("份"));
        QCOMPARE(entry->unitCombo()->currentText(), QStringLiteral("份"));
        click(dialog, "BtnCancel");
    });
    screen.addRecord();
    QVERIFY(waitForSteps(script));
    QCOMPARE(messages.texts(),
             (QStringList{QStringLiteral("送货单号不能为空！"),
                          QStringLiteral("客户资料不正确！"),
                          QStringLiteral("没有送货明细！"),
                          QStringLiteral("货号[Z999]不存在！"),
                          QStringLiteral("资料录入不完整！"),
                          QStringLiteral("明细资料有重复更新不成功！"),
                          // 取消 on the next note, whose customer was changed
                          QStringLiteral("输入的资料尚未保存，确定要放弃吗？")}));
    QVERIFY(!number.isEmpty());
    QCOMPARE(stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y001")),
             y001 - 2000);
    QCOMPARE(stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y002")),
             y002 - 3);
    // 30 per 公斤 for 2 公斤 and 5 per 克 for 3 克.
    QCOMPARE(scalar(session->connection,
                    QStringLiteral("SELECT SUM(金额) FROM 送货明细 WHERE 送货单号 = ?"),
                    {number})
                 .toDouble(),
             75.0);

    QVERIFY(selectRowOf(&screen, QStringLiteral("送货单号"), number));
    screen.loadDetails();
    QCOMPARE(screen.lines()->recordCount(), 2);
    QVERIFY(!screen.lines()->isFieldVisible(QStringLiteral("Price")));
    for (int index = 0; index < screen.printCombo()->count(); ++index) {
        screen.printCombo()->setCurrentIndex(index);
        QVERIFY2(printsPdf([&] { screen.printSelected(); },
                           session->server.folder() + QStringLiteral("/note%1.pdf").arg(index)),
                 qPrintable(screen.printCombo()->currentText()));
    }
    messages.clear();
    screen.setPaid(0);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("确定要将当前选中的记录设为已收款吗？")});
    QVERIFY(selectRowOf(&screen, QStringLiteral("送货单号"), number));
    QCOMPARE(screen.dataset()->text(screen.grid()->currentIndex().row(), QStringLiteral("收款")),
             QStringLiteral("已收款"));

    // Edited: number and warehouse stay, the customer is selected by name, the remark changes.
    DialogScript edit;
    edit.add([](QDialog *dialog) {
        auto *entry = static_cast<DeliveryDialog *>(dialog);
        QCOMPARE(entry->windowTitle(), QStringLiteral("修改送货单"));
        QVERIFY(!entry->edit(QStringLiteral("送货单号"))->isEnabled());
        QVERIFY(!entry->combo(QStringLiteral("仓库"))->isEnabled());
        QCOMPARE(entry->combo(QStringLiteral("客户"))->currentText(), QStringLiteral("蓝天涂料"));
        QCOMPARE(entry->edit(QStringLiteral("PoNo"))->text(), QStringLiteral("PO-7"));
        QCOMPARE(entry->lines()->recordCount(), 2);
        entry->edit(QStringLiteral("备注"))->setText(QStringLiteral("加急"));
        click(dialog, "BtnOk");
    });
    screen.grid()->clearSelection();
    QVERIFY(selectRowOf(&screen, QStringLiteral("送货单号"), number));
    screen.editRecord();
    QVERIFY(waitForSteps(edit));
    QVERIFY(selectRowOf(&screen, QStringLiteral("送货单号"), number));
    QCOMPARE(screen.dataset()->text(screen.grid()->currentIndex().row(), QStringLiteral("备注")),
             QStringLiteral("加急"));

    // Deleted after its question: the stock comes back.
    messages.clear();
    messages.queueAnswer(QMessageBox::Yes);
    screen.grid()->clearSelection();
    QVERIFY(selectRowOf(&screen, QStringLiteral("送货单号"), number));
    screen.deleteRecords();
    QCOMPARE(messages.texts(),
             QStringList{QStringLiteral("确定要删除[ ") + number
                         + QStringLiteral(" ]这条记录吗？或者取消删除过程？")});
    QCOMPARE(stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y001")), y001);
}

// A return takes a line of a delivery through the picker; back into stock it raises the stock,
// the same article twice is refused, and another return cannot take the same delivery line.
// A new delivery note with a line is not thrown away by one Escape: the question comes, No keeps
// the note and its line, Yes closes it; nothing is stored.
void SalesScreensTest::filledDeliveryAsksBeforeDiscarding()
{
    Session *session = Fixture::use(QStringLiteral("sqlite"));
    QVERIFY(session);
    const auto notes = [session] {
        return scalar(session->connection, QStringLiteral("SELECT COUNT(*) FROM 送货主表")).toInt();
    };
    const int before = notes();
    MessageRecorder messages;
    DeliveryScreen screen;
    QVERIFY(shown(&screen));
    DialogScript script;
    script.add([&](QDialog *dialog) {
        auto *entry = static_cast<DeliveryDialog *>(dialog);
        entry->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(entry));
        QTest::keyClicks(entry->articleEdit(), QStringLiteral("Y001"));
        QTest::keyClicks(entry->quantityEdit(), QStringLiteral("2"));
        QTest::keyClicks(entry->priceEdit(), QStringLiteral("30"));
        QTest::mouseClick(child<QPushButton>(entry, "BtnAdd"), Qt::LeftButton);
        QCOMPARE(entry->lines()->recordCount(), 1);
        messages.queueAnswer(QMessageBox::No);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(entry->isVisible());
        QCOMPARE(entry->lines()->recordCount(), 1);
        messages.queueAnswer(QMessageBox::Yes);
        QTest::mouseClick(child<QPushButton>(entry, "BtnCancel"), Qt::LeftButton);
        QVERIFY(!entry->isVisible());
    });
    screen.addRecord();
    QVERIFY(waitForSteps(script));
    QCOMPARE(messages.texts(),
             QStringList(2, QStringLiteral("输入的资料尚未保存，确定要放弃吗？")));
    QCOMPARE(notes(), before);
}

void SalesScreensTest::customerReturn()
{
    Session *session = use();
    QVERIFY(session);
    QVERIFY(
        seedDelivery(session->connection, QStringLiteral("SH-R1"), 1, QDate(2026, 1, 5), 2, 100));
    const double before
        = stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y002"));
    MessageRecorder messages;
    CustomerReturnScreen screen;
    QVERIFY(shown(&screen));
    {
        // A long customer name shows whole once chosen, and the search box keeps its room.
        QComboBox *customer = screen.customerCombo();
        QVERIFY(showsChosenWhole(customer, QStringLiteral("深圳市宝安区恒彩塑胶制品有限公司")));
        QCOMPARE(Fixture::cutTexts(&screen), QStringList());
        customer->removeItem(customer->count() - 1);
        customer->setCurrentIndex(0);
    }

    const auto pick
        = choose<DocumentLinePicker>(QStringLiteral("送货单号"), QStringLiteral("SH-R1"));
    QString number;
    DialogScript script;
    script.add([&](QDialog *dialog) {
        auto *entry = static_cast<PartyDocumentDialog *>(dialog);
        click(dialog, "BtnSelFirst");
        number = entry->edit(QStringLiteral("退货单号"))->text();
        QComboBox *customer = entry->combo(QStringLiteral("客户"));
        customer->setCurrentIndex(customer->findText(QStringLiteral("蓝天涂料")));
        // Typed without a delivery line: incomplete.
        entry->articleEdit()->setText(QStringLiteral("Y002"));
        entry->lineEdit(QStringLiteral("数量"))->setText(QStringLiteral("40"));
        click(dialog, "BtnAdd");
        click(dialog, "BtnFind");
        QCOMPARE(entry->lineEdit(QStringLiteral("送货单号"))->text(), QStringLiteral("SH-R1"));
        QCOMPARE(entry->articleEdit()->text(), QStringLiteral("Y002"));
        entry->lineEdit(QStringLiteral("数量"))->setText(QStringLiteral("40"));
        entry->unitCombo()->setCurrentText(QStringLiteral("克"));
        entry->lineCombo(QStringLiteral("操作"))->setCurrentText(QStringLiteral("退回仓库"));
        click(dialog, "BtnAdd");
        click(dialog, "BtnAdd");
        QCOMPARE(entry->lines()->recordCount(), 1);
        QCOMPARE(entry->lines()->value(0, QStringLiteral("净重")).toDouble(), 40.0);
        QCOMPARE(entry->lines()->text(0, QStringLiteral("仓库")), QStringLiteral("主仓库"));
        screenshot(dialog, "customer-return-dialog");
        click(dialog, "BtnOk");
    });
    script.add(pick);
    // The next return: the same delivery line is already returned.
    script.add([&](QDialog *dialog) {
        auto *entry = static_cast<PartyDocumentDialog *>(dialog);
        click(dialog, "BtnSelFirst");
        click(dialog, "BtnFind");
        entry->lineEdit(QStringLiteral("数量"))->setText(QStringLiteral("1"));
        click(dialog, "BtnAdd");
        QCOMPARE(entry->lines()->recordCount(), 0);
        click(dialog, "BtnCancel");
    });
    script.add(pick);
    screen.addRecord();
    QVERIFY(waitForSteps(script));
    QCOMPARE(messages.texts(),
             (QStringList{QStringLiteral("资料录入不完整！"),
                          QStringLiteral("明细资料有重复更新不成功！"),
                          QStringLiteral("明细资料已经存在于其它退货单更新不成功！"),
                          // 取消 on the next return, with its line typed
                          QStringLiteral("输入的资料尚未保存，确定要放弃吗？")}));
    QCOMPARE(stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y002")),
             before + 40);
    QVERIFY(selectRowOf(&screen, QStringLiteral("退货单号"), number));
    QCOMPARE(
        screen.dataset()->text(screen.grid()->currentIndex().row(), QStringLiteral("客户名称")),
        QStringLiteral("蓝天涂料"));
}

// 100 received from a customer with two open notes of 60 and 40 pays both in full; a manual
// share above a line's open amount is ignored; the notes become received.
void SalesScreensTest::receiptOverTwoDeliveries()
{
    Session *session = use();
    QVERIFY(session);
    QVERIFY(
        seedDelivery(session->connection, QStringLiteral("SH-A1"), 2, QDate(2026, 2, 1), 1, 60));
    QVERIFY(
        seedDelivery(session->connection, QStringLiteral("SH-A2"), 2, QDate(2026, 2, 2), 2, 40));
    MessageRecorder messages;
    FinanceScreen screen(receiptSide());
    QVERIFY(shown(&screen));

    QString number;
    const auto fill = [&](FinanceDialog *entry) {
        QVERIFY(!entry->amountEdit()->isEnabled());
        click(entry, "BtnOk");
        click(entry, "BtnSelFirst");
        number = entry->numberEdit()->text();
        click(entry, "BtnOk");
        searchParty(entry, QStringLiteral("星河"));
        QCOMPARE(entry->partyEdit()->text(), QStringLiteral("星河塑料"));
        QCOMPARE(entry->partyEdit()->cursorPosition(), 0); // a long name shows its start
        QVERIFY(entry->amountEdit()->isEnabled());
        QCOMPARE(entry->lines()->recordCount(), 2);
        QCOMPARE(entry->lines()->text(0, QStringLiteral("送货单号")), QStringLiteral("SH-A1"));

        // The pick leaves the cursor in the amount, whose 0.00 the first key replaces; leaving
        // it spreads the amount.
        QCOMPARE(entry->focusWidget(), entry->amountEdit());
        entry->activateWindow();
        QTRY_VERIFY(entry->amountEdit()->hasFocus());
        QTest::keyClicks(entry->amountEdit(), QStringLiteral("100"));
        QTest::keyClick(entry->amountEdit(), Qt::Key_Tab);
        QCOMPARE(entry->lines()->value(0, QStringLiteral("金额")).toDouble(), 60.0);
        QCOMPARE(entry->lines()->value(1, QStringLiteral("金额")).toDouble(), 40.0);
        QCOMPARE(entry->totalLabel()->text(), QStringLiteral("未收金额合计：0.00"));
        QCOMPARE(entry->amountEdit()->text(), QStringLiteral("100.00"));

        entry->linesGrid()->selectRow(1);
        entry->moneyEdit()->setText(QStringLiteral("50"));
        click(entry, "BtnEdit");
        QCOMPARE(entry->lines()->value(1, QStringLiteral("金额")).toDouble(), 40.0);
        entry->moneyEdit()->setText(QStringLiteral("30"));
        click(entry, "BtnEdit");
        QCOMPARE(entry->totalLabel()->text(), QStringLiteral("未收金额合计：10.00"));
        QCOMPARE(entry->amountEdit()->text(), QStringLiteral("90.00"));

        // Sorted by the open amount, the smaller note is filled first.
        auto *grid = static_cast<GridModel *>(entry->linesGrid()->model());
        grid->sortByColumn(entry->lines()->columnOfField(QStringLiteral("未收金额")));
        entry->amountEdit()->setText(QStringLiteral("50"));
        entry->allocate();
        QCOMPARE(entry->lines()->value(1, QStringLiteral("金额")).toDouble(), 40.0);
        QCOMPARE(entry->lines()->value(0, QStringLiteral("金额")).toDouble(), 10.0);
        grid->clearSort();

        // An amount above everything open is cut to the open total.
        entry->amountEdit()->setText(QStringLiteral("500"));
        entry->allocate();
        QCOMPARE(entry->amountEdit()->text(), QStringLiteral("100.00"));
        click(entry, "BtnOk");
    };
    QVERIFY(enterFinanceDocument<CustomerPicker>(screen, QStringLiteral("星河塑料"), fill));
    QCOMPARE(
        messages.texts(),
        (QStringList{QStringLiteral("收款单号不能为空！"), QStringLiteral("金额必需有意义！")}));
    QCOMPARE(received(session, "SH-A1"), 60.0);
    QCOMPARE(received(session, "SH-A2"), 40.0);
    QCOMPARE(receivedState(session, "SH-A1"), QStringLiteral("已收款"));
    QCOMPARE(receivedState(session, "SH-A2"), QStringLiteral("已收款"));
    screen.partyEdit()->setText(QStringLiteral("星河塑料"));
    screen.loadPage(1);
    QVERIFY(selectRowOf(&screen, QStringLiteral("收款编号"), number));

    // Edited down to 70: the receipt's own lines offer their shares again, the second note is
    // left 10 received and open again.
    DialogScript edit;
    edit.add([](QDialog *dialog) {
        auto *entry = static_cast<FinanceDialog *>(dialog);
        QCOMPARE(entry->windowTitle(), QStringLiteral("修改收款单"));
        QVERIFY(!entry->numberEdit()->isEnabled());
        QCOMPARE(entry->partyEdit()->text(), QStringLiteral("星河塑料"));
        QCOMPARE(entry->lines()->recordCount(), 2);
        QCOMPARE(entry->amountEdit()->text(), QStringLiteral("100.00"));
        entry->amountEdit()->setText(QStringLiteral("70"));
        entry->allocate();
        click(dialog, "BtnOk");
    });
    screen.editRecord();
    QVERIFY(waitForSteps(edit));
    QCOMPARE(received(session, "SH-A2"), 10.0);
    QCOMPARE(receivedState(session, "SH-A1"), QStringLiteral("已收款"));
    QCOMPARE(receivedState(session, "SH-A2"), QStringLiteral("未收款"));

    // Deleted: both notes are open again.
    messages.clear();
    messages.queueAnswer(QMessageBox::Yes);
    QVERIFY(selectRowOf(&screen, QStringLiteral("收款编号"), number));
    screen.deleteRecords();
    QCOMPARE(received(session, "SH-A1"), 0.0);
    QCOMPARE(receivedState(session, "SH-A1"), QStringLiteral("未收款"));
}

// 50.5 received over open lines of 100 and 30, amounts that are whole: the share columns take the
// fraction, so the first line gets 50.5 and the second nothing.
void SalesScreensTest::receiptOfFractionOverWholeLines()
{
    Session *session = use();
    QVERIFY(session);
    QVERIFY(exec(session->connection,
                 QStringLiteral("INSERT INTO 客户资料 (编号, 名称) VALUES (3, ?)"),
                 {QStringLiteral("晨光化工")}));
    QVERIFY(
        seedDelivery(session->connection, QStringLiteral("SH-F1"), 3, QDate(2026, 2, 1), 1, 100));
    QVERIFY(
        seedDelivery(session->connection, QStringLiteral("SH-F2"), 3, QDate(2026, 2, 2), 2, 30));
    MessageRecorder messages;
    FinanceScreen screen(receiptSide());
    QVERIFY(shown(&screen));

    const auto fill = [](FinanceDialog *entry) {
        click(entry, "BtnSelFirst");
        searchParty(entry, QStringLiteral("晨光"));
        QCOMPARE(entry->lines()->recordCount(), 2);
        entry->amountEdit()->setText(QStringLiteral("50.5"));
        entry->allocate();
        QCOMPARE(entry->lines()->value(0, QStringLiteral("金额")).toDouble(), 50.5);
        QCOMPARE(entry->lines()->value(1, QStringLiteral("金额")).toDouble(), 0.0);
        QCOMPARE(entry->amountEdit()->text(), QStringLiteral("50.50"));
        QCOMPARE(entry->totalLabel()->text(), QStringLiteral("未收金额合计：79.50"));
        click(entry, "BtnOk");
    };
    QVERIFY(enterFinanceDocument<CustomerPicker>(screen, QStringLiteral("晨光化工"), fill));
    QVERIFY(messages.texts().isEmpty());
    QCOMPARE(received(session, "SH-F1"), 50.5);
    QCOMPARE(received(session, "SH-F2"), 0.0);
}

// The amount is spread over the lines as it is typed, whether or not its box ever gets or loses
// the focus (the customer picker leaves the cursor there without a focus event), and 确定 spreads
// an amount the lines do not hold yet: what is stored is what the dialog shows.
void SalesScreensTest::receiptSpreadAsTyped()
{
    Session *session = use();
    QVERIFY(session);
    QVERIFY(exec(session->connection,
                 QStringLiteral("INSERT INTO 客户资料 (编号, 名称) VALUES (5, ?)"),
                 {QStringLiteral("远山色母")}));
    QVERIFY(
        seedDelivery(session->connection, QStringLiteral("SH-T1"), 5, QDate(2026, 2, 1), 1, 60));
    QVERIFY(
        seedDelivery(session->connection, QStringLiteral("SH-T2"), 5, QDate(2026, 2, 2), 2, 40));
    MessageRecorder messages;
    FinanceScreen screen(receiptSide());
    QVERIFY(shown(&screen));

    QString number;
    const auto fill = [&](FinanceDialog *entry) {
        click(entry, "BtnSelFirst");
        number = entry->numberEdit()->text();
        searchParty(entry, QStringLiteral("远山"));
        QCOMPARE(entry->lines()->recordCount(), 2);
        QTest::keyClicks(entry->amountEdit(), QStringLiteral("7"));
        QCOMPARE(entry->lines()->value(0, QStringLiteral("金额")).toDouble(), 7.0);
        QTest::keyClicks(entry->amountEdit(), QStringLiteral("0"));
        QCOMPARE(entry->amountEdit()->text(), QStringLiteral("70"));
        QCOMPARE(entry->lines()->value(0, QStringLiteral("金额")).toDouble(), 60.0);
        QCOMPARE(entry->lines()->value(1, QStringLiteral("金额")).toDouble(), 10.0);
        QCOMPARE(entry->totalLabel()->text(), QStringLiteral("未收金额合计：30.00"));
        QTest::mouseClick(child<QPushButton>(entry, "BtnOk"), Qt::LeftButton);
    };
    QVERIFY(enterFinanceDocument<CustomerPicker>(screen, QStringLiteral("远山色母"), fill));
    QVERIFY(messages.texts().isEmpty());
    QCOMPARE(received(session, "SH-T1"), 60.0);
    QCOMPARE(received(session, "SH-T2"), 10.0);

    // An amount put into the box without a key or a focus change is spread by 确定.
    screen.partyEdit()->setText(QStringLiteral("远山色母"));
    screen.loadPage(1);
    QVERIFY(selectRowOf(&screen, QStringLiteral("收款编号"), number));
    DialogScript edit;
    edit.add([](QDialog *dialog) {
        auto *entry = static_cast<FinanceDialog *>(dialog);
        entry->amountEdit()->setText(QStringLiteral("95"));
        QTest::mouseClick(child<QPushButton>(entry, "BtnOk"), Qt::LeftButton);
        QVERIFY(entry->accepted());
        QCOMPARE(entry->lines()->value(1, QStringLiteral("金额")).toDouble(), 35.0);
    });
    screen.editRecord();
    QVERIFY(waitForSteps(edit));
    QCOMPARE(received(session, "SH-T1"), 60.0);
    QCOMPARE(received(session, "SH-T2"), 35.0);
}

// Another user stored a receipt under the same number while the dialog was open: the server's
// refusal is shown and the dialog keeps its lines and shares; once that receipt is gone the same
// dialog saves.
void SalesScreensTest::refusedReceiptKeepsDialog()
{
    Session *session = use();
    QVERIFY(session);
    QVERIFY(exec(session->connection,
                 QStringLiteral("INSERT INTO 客户资料 (编号, 名称) VALUES (4, ?)"),
                 {QStringLiteral("海风塑胶")}));
    QVERIFY(
        seedDelivery(session->connection, QStringLiteral("SH-K1"), 4, QDate(2026, 2, 1), 1, 80));
    MessageRecorder messages;
    FinanceScreen screen(receiptSide());
    QVERIFY(shown(&screen));

    const auto fill = [&](FinanceDialog *entry) {
        click(entry, "BtnSelFirst");
        const QString number = entry->numberEdit()->text();
        searchParty(entry, QStringLiteral("海风"));
        QCOMPARE(entry->lines()->recordCount(), 1);
        entry->amountEdit()->setText(QStringLiteral("80"));
        entry->allocate();
        QVERIFY(
            exec(session->connection,
                 QStringLiteral("INSERT INTO 收款主表 (收款编号, 客户, 收款金额) VALUES (?, 1, 5)"),
                 {number}));
        click(entry, "BtnOk");
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("记录已经存在!")});
        QVERIFY(entry->isVisible());
        QVERIFY(!entry->accepted());
        QCOMPARE(entry->numberEdit()->text(), number);
        QCOMPARE(entry->partyEdit()->text(), QStringLiteral("海风塑胶"));
        QCOMPARE(entry->lines()->recordCount(), 1);
        QCOMPARE(entry->lines()->value(0, QStringLiteral("金额")).toDouble(), 80.0);
        QCOMPARE(entry->amountEdit()->text(), QStringLiteral("80.00"));

        QVERIFY(exec(session->connection,
                     QStringLiteral("DELETE FROM 收款主表 WHERE 收款编号 = ?"),
                     {number}));
        click(entry, "BtnOk");
        QVERIFY(entry->accepted());
    };
    QVERIFY(enterFinanceDocument<CustomerPicker>(screen, QStringLiteral("海风塑胶"), fill));
    QCOMPARE(messages.texts().size(), 1);
    QCOMPARE(received(session, "SH-K1"), 80.0);
}

// A payment of 4.29 over a supplier's receipt lines of 3 and 2.71 pays the first in full and 1.29
// of the second, to the fen.
void SalesScreensTest::supplierPayment()
{
    Session *session = use();
    QVERIFY(session);
    QVERIFY(exec(session->connection,
                 QStringLiteral("INSERT INTO 物料进仓主表 (进仓单号, 仓库, 供应商, 进仓日期, 收款) "
                                "VALUES ('JH-P1', ?, 1, ?, ?)"),
                 {QStringLiteral("主仓库"), QDate(2026, 3, 1), QStringLiteral("未付款")}));
    QVERIFY(
        exec(session->connection,
             QStringLiteral("INSERT INTO 物料进仓明细 (进仓单号, 物料编号, 单价, 数量, 单位, "
                            "净重, 金额, 已付金额) VALUES ('JH-P1', 1, 0.03, 100, ?, 100, 3, 0), "
                            "('JH-P1', 2, 0.0542, 50, ?, 50, 2.71, 0)"),
             {QStringLiteral("克"), QStringLiteral("克")}));
    MessageRecorder messages;
    FinanceScreen screen(paymentSide());
    QVERIFY(shown(&screen));

    const auto fill = [](FinanceDialog *entry) {
        QCOMPARE(entry->windowTitle(), QStringLiteral("新增付款单"));
        click(entry, "BtnSelFirst");
        searchParty(entry, QStringLiteral("华彩"));
        QCOMPARE(entry->lines()->recordCount(), 2);
        entry->amountEdit()->setText(QStringLiteral("4.29"));
        entry->allocate();
        QCOMPARE(entry->totalLabel()->text(), QStringLiteral("未付金额合计：1.42"));
        click(entry, "BtnOk");
    };
    QVERIFY(enterFinanceDocument<PaymentSupplierPicker>(screen, QStringLiteral("华彩化工"), fill));
    QVERIFY(messages.texts().isEmpty());
    QCOMPARE(scalar(session->connection,
                    QStringLiteral("SELECT 已付金额 FROM 物料进仓明细 WHERE 进仓单号 = 'JH-P1' "
                                   "AND 物料编号 = 1"))
                 .toDouble(),
             3.0);
    QCOMPARE(scalar(session->connection,
                    QStringLiteral("SELECT 已付金额 FROM 物料进仓明细 WHERE 进仓单号 = 'JH-P1' "
                                   "AND 物料编号 = 2"))
                 .toDouble(),
             1.29);
    QCOMPARE(scalar(session->connection,
                    QStringLiteral("SELECT 收款 FROM 物料进仓主表 WHERE 进仓单号 = 'JH-P1'"))
                 .toString(),
             QStringLiteral("未付款"));

    // The summary of what is still owed prints the supplier's row as the server sends it.
    FinanceSummaryScreen summary;
    QVERIFY(shown(&summary));
    summary.modeCombo()->setCurrentIndex(1);
    summary.query();
    QCOMPARE(summary.reportName(), QStringLiteral("应付款汇总"));
    QCOMPARE(summary.dataset()->recordCount(), 1);
    const QString pdf = session->server.folder() + QStringLiteral("/payables.pdf");
    QVERIFY(printsPdf([&] { summary.print(); }, pdf));
    QVERIFY(pdfText(pdf).contains(QStringLiteral("华彩化工")));
}

// Tab walks a receipt or payment dialog top to bottom: the header, the lines, the line editor
// under them, then 确定 and 取消; the dialog opens on its number.
void SalesScreensTest::financeTabOrder()
{
    QVERIFY(Fixture::use(QStringLiteral("sqlite")));
    for (const FinanceSide &side : {receiptSide(), paymentSide()}) {
        FinanceDialog dialog(side, QStringLiteral("新增"));
        dialog.amountEdit()->setEnabled(true);
        QVERIFY(shown(&dialog));
        QCOMPARE(tabChain(&dialog),
                 QStringList({"Edit_No",
                              "BtnSelFirst",
                              "frmDateTime",
                              "qt_spinbox_lineedit",
                              "Edit_Custmer",
                              "Edit_Billing",
                              "Edit_TMoney",
                              "Edit_ReMark",
                              "frmDBGrid",
                              "Edit_Money",
                              "Edit_Text",
                              "BtnEdit",
                              "BtnOk",
                              "BtnCancel"}));
        QCOMPARE(dialog.focusWidget(), dialog.numberEdit());
    }
}

// The per-customer summary runs as soon as it is chosen and counts its rows in the status line;
// every kind prints, the customer statement with its period.
void SalesScreensTest::deliveryStatistic()
{
    Session *session = use();
    QVERIFY(session);
    QVERIFY(
        seedDelivery(session->connection, QStringLiteral("SH-S1"), 1, QDate::currentDate(), 1, 10));
    DeliveryStatisticsScreen screen;
    QVERIFY(shown(&screen));
    QCOMPARE(screen.reportName(), QStringLiteral("对帐单"));
    // A long customer name shows whole once chosen.
    QVERIFY(showsChosenWhole(screen.customerCombo(),
                             QStringLiteral("深圳市宝安区恒彩塑胶制品有限公司")));
    screen.customerCombo()->setCurrentIndex(0);
    screen.kindCombo()->setCurrentIndex(3);
    emit screen.kindCombo()->activated(3);
    QCOMPARE(screen.reportName(), QStringLiteral("汇总表"));
    const QDate today = QDate::currentDate();
    screen.firstDate()->setDate(today.addDays(-30));
    screen.secondDate()->setDate(today);
    for (int index = 0; index < screen.kindCombo()->count(); ++index) {
        screen.kindCombo()->setCurrentIndex(index);
        screen.query();
        QVERIFY2(printsPdf([&] { screen.print(); },
                           session->server.folder() + QStringLiteral("/kind%1.pdf").arg(index)),
                 qPrintable(screen.reportName()));
    }
    // The customer statement names the period the user asked for.
    const QString statement = pdfText(session->server.folder() + QStringLiteral("/kind0.pdf"));
    QVERIFY2(statement.contains(
                 QStringLiteral("对帐期间：%1至%2")
                     .arg(today.addDays(-30).toString(Qt::ISODate), today.toString(Qt::ISODate))),
             qPrintable(statement));
    screen.kindCombo()->setCurrentIndex(3);
    screen.query();
    QVERIFY(screen.dataset()->isActive());
    QVERIFY(screen.dataset()->hasField(QStringLiteral("总利润")));
    QCOMPARE(screen.statusBar()->currentMessage(),
             QStringLiteral("记录总数：%1").arg(screen.dataset()->recordCount()));
    bool found = false;
    for (int row = 0; row < screen.dataset()->recordCount(); ++row)
        found = found
                || screen.dataset()->text(row, QStringLiteral("客户名称"))
                       == QStringLiteral("蓝天涂料");
    QVERIFY(found);
    // A closed screen lets its rows go: its next showing asks for them anew.
    screen.close();
    QVERIFY(!screen.dataset()->isActive());
}

void SalesScreensTest::datePresets_data()
{
    QTest::addColumn<bool>("coming");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("second");
    QTest::addColumn<bool>("checked");
    const QDate kept(2020, 6, 1);
    QTest::newRow("上月 in a leap year") << false << QStringLiteral("上月") << QDate(2028, 3, 15)
                                         << QDate(2028, 2, 1) << QDate(2028, 2, 29) << true;
    QTest::newRow("上月 in January") << false << QStringLiteral("上月") << QDate(2027, 1, 10)
                                     << QDate(2026, 12, 1) << QDate(2026, 12, 31) << true;
    QTest::newRow("前天") << false << QStringLiteral("前天") << QDate(2027, 3, 1)
                          << QDate(2027, 2, 27) << QDate(2027, 2, 27) << true;
    QTest::newRow("全部 looking back") << false << QStringLiteral("全部") << QDate(2027, 3, 1)
                                       << QDate(2000, 1, 1) << QDate(2027, 3, 1) << false;
    QTest::newRow("一周 moves only the second date")
        << true << QStringLiteral("一周") << QDate(2027, 3, 1) << kept << QDate(2027, 3, 8) << true;
    QTest::newRow("后天") << true << QStringLiteral("后天") << QDate(2027, 2, 27)
                          << QDate(2027, 3, 1) << QDate(2027, 3, 1) << true;
    QTest::newRow("全部 looking ahead keeps the first date")
        << true << QStringLiteral("全部") << QDate(2027, 3, 1) << kept << QDate(2027, 3, 1)
        << false;
}

void SalesScreensTest::datePresets()
{
    QFETCH(bool, coming);
    QFETCH(QString, item);
    QFETCH(QDate, today);
    QFETCH(QDate, first);
    QFETCH(QDate, second);
    QFETCH(bool, checked);
    QCheckBox check;
    QDateEdit from(QDate(2020, 6, 1));
    QDateEdit to(QDate(2020, 6, 1));
    if (coming)
        applyComingPreset(item, today, &check, &from, &to);
    else
        applyPastPreset(item, today, &check, &from, &to);
    QCOMPARE(from.date(), first);
    QCOMPARE(to.date(), second);
    QCOMPARE(check.isChecked(), checked);
}

// The receivables: open notes with their sums; a receipt created from rows of two customers offers
// the open lines of both; the statement day is stored with the note, which then shows the days it
// is overdue. The summary lists the customers still owing.
void SalesScreensTest::receivables()
{
    Session *session = use();
    QVERIFY(session);
    // Due the day after tomorrow, which the look-ahead preset 后天 covers alone.
    const QDate due = QDate::currentDate().addDays(2);
    QVERIFY(seedDelivery(session->connection, QStringLiteral("SH-Q1"), 1, due, 1, 12.5));
    QVERIFY(seedDelivery(session->connection, QStringLiteral("SH-Q2"), 2, due, 2, 7.25));
    MessageRecorder messages;
    FinanceStatisticsScreen screen(receiptSide());
    QVERIFY(shown(&screen));
    QCOMPARE(screen.timeCombo()->currentText(), QStringLiteral("今天"));
    QVERIFY(screen.dateCheck()->isChecked());
    screen.timeCombo()->setCurrentText(QStringLiteral("后天"));
    screen.applyPreset();
    QCOMPARE(screen.firstDate()->date(), due);
    screen.query();
    const DataSetModel *rows = screen.dataset();
    QCOMPARE(rows->recordCount(), 2);
    QCOMPARE(screen.statusBar()->currentMessage(),
             QStringLiteral("合计应收款：19.75、合计已收金额：0.00、合计未收金额：19.75"));

    QStringList notes;
    DialogScript script;
    script.add([&](QDialog *dialog) {
        auto *entry = static_cast<FinanceDialog *>(dialog);
        QVERIFY(entry->amountEdit()->isEnabled());
        for (int row = 0; row < entry->lines()->recordCount(); ++row)
            notes << entry->lines()->text(row, QStringLiteral("送货单号"));
        click(dialog, "BtnCancel");
    });
    screen.grid()->selectAll();
    screen.createDocument();
    QVERIFY(waitForSteps(script));
    QVERIFY(notes.contains(QStringLiteral("SH-Q1")));
    QVERIFY(notes.contains(QStringLiteral("SH-Q2")));

    QVERIFY(selectRowOf(&screen, QStringLiteral("送货单号"), QStringLiteral("SH-Q1")));
    DialogScript prompt;
    prompt.add([](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("设置结帐日"));
        auto *date = static_cast<FinanceDatePrompt *>(dialog);
        date->picker()->setDate(QDate::currentDate().addDays(10));
        click(dialog, "BtnOk");
    });
    screen.setCheckDay();
    QVERIFY(waitForSteps(prompt));
    QVERIFY(messages.texts().isEmpty());
    // Ten days from today is eight after the delivery date; the note is ten days from being due.
    QCOMPARE(scalar(session->connection,
                    QStringLiteral("SELECT 结帐日 FROM 送货主表 WHERE 送货单号 = 'SH-Q1'"))
                 .toInt(),
             8);
    QVERIFY(selectRowOf(&screen, QStringLiteral("送货单号"), QStringLiteral("SH-Q1")));
    QCOMPARE(screen.dataset()
                 ->value(screen.grid()->currentIndex().row(), QStringLiteral("超期天数"))
                 .toInt(),
             -10);

    FinanceSummaryScreen summary;
    QVERIFY(shown(&summary));
    QCOMPARE(summary.reportName(), QStringLiteral("应收款汇总"));
    QVERIFY(summary.dataset()->hasField(QStringLiteral("客户名称")));
    QVERIFY(!summary.dataset()->isFieldVisible(QStringLiteral("金额")));
    QVERIFY(summary.statusBar()->currentMessage().startsWith(QStringLiteral("合计应收款：")));
    QVERIFY(printsPdf([&] { summary.print(); },
                      session->server.folder() + QStringLiteral("/receivables.pdf")));
    // Closed screens let their rows go: their next showing asks for them anew.
    QVERIFY(rows->isActive());
    screen.close();
    summary.close();
    QVERIFY(!rows->isActive());
    QVERIFY(!summary.dataset()->isActive());
}

QTEST_MAIN(SalesScreensTest)
#include "tst_salesscreens.moc"
