// The warehouse document screens against a real server on a fresh database of each kind: each
// document from entry through the list, editing and deletion, with the dialogs' refusals.
// Skipped when the server program has not been built.
#include "clientstate.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "messages.h"
#include "paramdoc.h"
#include "purchasedialog.h"
#include "receiptlinepicker.h"
#include "requirement.h"
#include "screens/screenregistry.h"
#include "shiftmovedialog.h"
#include "shiftmovescreen.h"
#include "storagelossdialog.h"
#include "storagelossscreen.h"
#include "storeuntreaddialog.h"
#include "storeuntreadscreen.h"
#include "supplierquotedialog.h"
#include "supplierquotepicker.h"
#include "supplierquotequeryscreen.h"
#include "supplierquotescreen.h"
#include "testdatabase.h"
#include "warehousefixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace Common;
using namespace Client;

using namespace Fixture;

// Each private slot is a test function that Qt Test calls in the order declared; a slot ending in
// _data runs first and supplies the rows for the slot of the same name. The tests of whole
// documents repeat per database kind through a "kind" column that use() reads. The last two look
// at widget order and geometry alone and carry no rows.
class WarehouseScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void screensRegistered_data();
    void screensRegistered();
    void stockLineRefusals_data();
    void stockLineRefusals();
    void stockDocuments_data();
    void stockDocuments();
    // kinds() has to supply the "kind" column here, because the test body starts with use(), which
    // fetches it.
    void transferPricesAndWarehouses_data() { kinds(); }
    void transferPricesAndWarehouses();
    void supplierReturn_data() { kinds(); }
    void supplierReturn();
    void supplierQuote_data() { kinds(); }
    void supplierQuote();
    void tabOrder();
    void lineCommandsLayout();

private:
    // The server of the row's database.
    static Session *use()
    {
        // QFETCH reads from the current data row, so use() works only in a test whose _data slot
        // defines "kind". tabOrder() and lineCommandsLayout() have no such slot and call
        // Fixture::use() with a fixed kind instead.
        QFETCH(QString, kind);
        return Fixture::use(kind);
    }
};

void WarehouseScreensTest::initTestCase()
{
    // This check has to come before startClient(). When initTestCase() skips or fails, Qt Test
    // runs none of the test functions, so no later test has to ask for the server again.
    TINTORA_REQUIRE(Fixture::serverBuilt(), "corvesta");
    startClient();
}

// The main window's warehouse menu opens these screens by their tags; receipts, transfers and
// write-offs have no print button.
void WarehouseScreensTest::screensRegistered_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("prints");
    // The position in this array is the screen's tag: frmPurchase is 0 and frmSupplierQuote is 8.
    // Inserting an entry in the middle shifts the tags of all that follow.
    const struct
    {
        const char *form;
        bool prints;
    } screens[] = {{"frmPurchase", false},
                   {"frmSemifinishedMake", true},
                   {"frmStorageLoss", false},
                   {"frmShiftMove", false},
                   {"frmStorage", true},
                   {"frmInventory", true},
                   {"frmWarning", true},
                   {"frmStoreUntread", true},
                   {"frmSupplierQuote", true}};
    // The bound repeats the number of entries above, so it has to change together with the array;
    // a tenth entry would otherwise go untested.
    for (int tag = 0; tag < 9; ++tag) {
        QTest::newRow(screens[tag].form)
            << tag << QString::fromLatin1(screens[tag].form) << screens[tag].prints;
    }
}

void WarehouseScreensTest::screensRegistered()
{
    QFETCH(int, tag);
    QFETCH(QString, form);
    QFETCH(bool, prints);
    // The registry is asked by group and tag, the same pair for which the row names the expected
    // form. The factory is checked before it is called, so an unregistered tag fails the row
    // instead of calling an empty factory.
    const ScreenRegistry::Factory make = ScreenRegistry::factory({ScreenRegistry::Storage, tag});
    QVERIFY(make);
    std::unique_ptr<QWidget> screen(make());
    QCOMPARE(screen->objectName(), form);
    // Both directions are checked: a print button missing from a printing screen fails, and so
    // does one appearing on a screen that should have none.
    QCOMPARE(screen->findChild<QPushButton *>(QStringLiteral("BtnPrint")) != nullptr, prints);
}

// The line editor of transfers and write-offs refuses a line with its message and keeps the
// lines as they were.
void WarehouseScreensTest::stockLineRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("article");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("message");
    const QString incomplete = QStringLiteral("资料录入不完整！");
    for (const QString &kind : TestDatabases::kinds()) {
        // The article is a single blank, not an empty text, so the row also requires that blanks
        // count as nothing entered.
        kindRow(kind, "no article") << QStringLiteral(" ") << QStringLiteral("1") << incomplete;
        kindRow(kind, "no quantity") << QStringLiteral("Y001") << QString() << incomplete;
        kindRow(kind, "zero") << QStringLiteral("Y001") << QStringLiteral("0") << incomplete;
        kindRow(kind, "negative") << QStringLiteral("Y001") << QStringLiteral("-1") << incomplete;
        kindRow(kind, "not a number")
            << QStringLiteral("Y001") << QStringLiteral("abc") << incomplete;
        kindRow(kind, "unknown") << QStringLiteral("Y999") << QStringLiteral("1")
                                 << QStringLiteral("货号[Y999]不存在！");
        // Y002 is the article the test itself enters first. The quantity 3 differs from the first
        // line's 1, so a refusal that still overwrote the line would show in the final quantity
        // check.
        kindRow(kind, "duplicate") << QStringLiteral("Y002") << QStringLiteral("3")
                                   << QStringLiteral("明细资料有重复更新不成功！");
    }
}

void WarehouseScreensTest::stockLineRefusals()
{
    QVERIFY(use());
    QFETCH(QString, article);
    QFETCH(QString, quantity);
    QFETCH(QString, message);
    MessageRecorder messages;
    StorageLossDialog dialog(QStringLiteral("新增物料报损单"));
    // Loading the lines of "-1" is expected to give an empty document: after one added line the
    // test counts exactly one.
    dialog.loadLines(QStringLiteral("-1"));
    dialog.articleEdit()->setText(QStringLiteral("Y002"));
    dialog.quantityEdit()->setText(QStringLiteral("1"));
    // addLine(false) appends a line from the editor, while addLine(true) changes the selected one,
    // as transferPricesAndWarehouses() shows. The silent first add proves that the later message
    // belongs to the refused line.
    dialog.addLine(false);
    QVERIFY(messages.texts().isEmpty());

    dialog.articleEdit()->setText(article);
    dialog.quantityEdit()->setText(quantity);
    dialog.addLine(false);
    // The whole list is compared, so a second message after the expected one fails the row too.
    QCOMPARE(messages.texts(), QStringList{message});
    QCOMPARE(dialog.lines()->recordCount(), 1);
    QCOMPARE(dialog.lines()->value(0, QStringLiteral("数量")).toDouble(), 1.0);
}

void WarehouseScreensTest::stockDocuments_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("transfer");
    for (const QString &kind : TestDatabases::kinds()) {
        // newRow() copies the name, so the temporary text behind qPrintable() need only live to
        // the end of this statement.
        QTest::newRow(qPrintable(kind + QStringLiteral("/transfer"))) << kind << true;
        QTest::newRow(qPrintable(kind + QStringLiteral("/write-off"))) << kind << false;
    }
}

// A transfer or write-off from its dialog's checks through the list, editing and deletion; a save
// the server refuses keeps the dialog with its lines; the server moves the stock by the lines' net
// weights and takes it back on delete.
void WarehouseScreensTest::stockDocuments()
{
    Session *session = use();
    QVERIFY(session);
    QFETCH(bool, transfer);
    const QString numberElement
        = transfer ? QStringLiteral("转移单号") : QStringLiteral("报损单号");
    MessageRecorder messages;
    // Both screens are driven through their common base, so the one test body covers transfers and
    // write-offs; the few differences hang on the transfer flag.
    std::unique_ptr<DocumentScreen> screen;
    if (transfer)
        screen = std::make_unique<ShiftMoveScreen>();
    else
        screen = std::make_unique<StorageLossScreen>();
    QVERIFY(shown(screen.get()));
    QVERIFY(screen->dataset()->hasField(numberElement));
    // The count is taken before anything is entered, because the later checks compare with before
    // + 1 and, after deletion, with before itself.
    const int before = screen->dataset()->recordCount();

    QString number;
    // A script holds one step for each dialog expected, in the order they open, and is filled
    // before the call that opens the first. The steps capture locals by reference, so those locals
    // must outlive waitForSteps().
    DialogScript script;
    script.add([&](QDialog *dialog) {
        // The cast is unchecked and relies on addRecord() opening a dialog derived from
        // StockLinesDialog, which serves both documents.
        auto *entry = static_cast<StockLinesDialog *>(dialog);
        click(dialog, "BtnOk");
        // The recorder keeps adding to one list, so the index counts every message since the test
        // began. value() yields an empty text past the end, so a missing message fails the
        // comparison instead of reading out of range. A failed check here leaves only this step,
        // not the whole test function.
        QCOMPARE(messages.texts().value(0), numberElement + QStringLiteral("不能为空！"));
        click(dialog, "BtnSelFirst");
        // The number is kept outside the step, since the clashing row inserted below and the
        // checks on the list afterwards both need it.
        number = child<QLineEdit>(dialog, "Edit_No")->text();
        QVERIFY(!number.isEmpty());
        click(dialog, "BtnOk");
        QCOMPARE(messages.texts().value(1), QStringLiteral("明细不能为空！"));

        entry->articleEdit()->setText(QStringLiteral("Y001"));
        entry->quantityEdit()->setText(QStringLiteral("2.5"));
        entry->unitCombo()->setCurrentText(QStringLiteral("公斤"));
        click(dialog, "BtnAdd");
        entry->articleEdit()->setText(QStringLiteral("Y002"));
        entry->quantityEdit()->setText(QStringLiteral("10"));
        entry->unitCombo()->setCurrentText(QStringLiteral("克"));
        click(dialog, "BtnAdd");
        QCOMPARE(entry->lines()->recordCount(), 2);
        // Net weight is kept in grams: 2.5 公斤 becomes 2500. The prices were not typed; they come
        // with the article, 0.02 for Y001 and 0.04 for Y002.
        QCOMPARE(entry->lines()->value(0, QStringLiteral("净重")).toDouble(), 2500.0);
        QCOMPARE(entry->lines()->value(0, QStringLiteral("单价")).toDouble(), 0.02);
        QCOMPARE(entry->lines()->value(1, QStringLiteral("单价")).toDouble(), 0.04);
        if (transfer) {
            // The source warehouse was left at its default, 主仓库, so choosing the same name as
            // target provokes the refusal. 副仓库 then lets the save go on.
            entry->combo(QStringLiteral("目标仓库"))->setCurrentText(QStringLiteral("主仓库"));
            click(dialog, "BtnOk");
            QCOMPARE(messages.texts().value(2), QStringLiteral("原仓库不能和目标仓库相同！"));
            entry->combo(QStringLiteral("目标仓库"))->setCurrentText(QStringLiteral("副仓库"));
        }
        // Another user stored the number meanwhile: the refusal keeps the dialog and its lines;
        // once that document is gone the same dialog saves.
        const QString header
            = transfer ? QStringLiteral("物料转移主表") : QStringLiteral("物料报损主表");
        // The row goes straight into the database, past the dialog, under the number this dialog
        // already holds. Table and column names are put in with arg() because SQL cannot bind
        // them; the values are bound.
        QVERIFY(exec(session->connection,
                     QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                         .arg(header, numberElement, QStringLiteral("备注")),
                     {number, QStringLiteral("他人")}));
        click(dialog, "BtnOk");
        QCOMPARE(messages.texts().last(), QStringLiteral("记录已经存在!"));
        QVERIFY(dialog->isVisible());
        // Lines and number must survive the refusal, because the next click on BtnOk saves this
        // same dialog without entering anything again.
        QCOMPARE(entry->lines()->recordCount(), 2);
        QCOMPARE(entry->edit(numberElement)->text(), number);
        QVERIFY(exec(session->connection,
                     QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(header, numberElement),
                     {number}));
        click(dialog, "BtnOk");
    });
    // Saving opens the next document at once; cancelling it ends the run.
    script.add([](QDialog *dialog) { click(dialog, "BtnCancel"); });
    // The script must be complete before this call, as the dialogs it answers open from here.
    screen->addRecord();
    QVERIFY(waitForSteps(script));
    // The messages are the missing number, the missing lines and the number already stored, with
    // equal warehouses as the fourth for a transfer. The count also shows that cancelling the
    // untouched second dialog asks nothing.
    QCOMPARE(messages.texts().size(), transfer ? 4 : 3);
    // 100 grams of Y002 at the start less the 10 of the second line leave 90. For a transfer the
    // same 10 must turn up in the target warehouse.
    QCOMPARE(stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y002")), 90.0);
    if (transfer)
        QCOMPARE(stock(session->connection, QStringLiteral("副仓库"), QStringLiteral("Y002")),
                 10.0);

    QCOMPARE(screen->dataset()->recordCount(), before + 1);
    // The new document is expected in the first row, and the steps below rely on row 0 being the
    // one just saved.
    QCOMPARE(screen->dataset()->text(0, numberElement), number);
    // loadDetails() follows the grid's current row, so that row is set first.
    screen->grid()->setCurrentIndex(screen->grid()->model()->index(0, 0));
    screen->loadDetails();
    QCOMPARE(screen->lines()->recordCount(), 2);
    QVERIFY(!screen->lines()->isFieldVisible(QStringLiteral("物料编号")));

    // Edited: number and warehouses stay fixed, a line's quantity and the remark change.
    DialogScript edit;
    edit.add([&](QDialog *dialog) {
        auto *entry = static_cast<StockLinesDialog *>(dialog);
        QVERIFY(!entry->edit(numberElement)->isEnabled());
        QVERIFY(!child<QComboBox>(dialog, "Edit_StoreHouse")->isEnabled());
        if (transfer)
            QVERIFY(!child<QComboBox>(dialog, "Edit_ToStoreHouse")->isEnabled());
        QCOMPARE(entry->lines()->recordCount(), 2);
        // The order in which stored lines come back is not assumed; the row holding Y002 is looked
        // up, so the edit cannot hit Y001 by mistake.
        const int y002
            = entry->lines()->text(0, QStringLiteral("货号")) == QStringLiteral("Y002") ? 0 : 1;
        // The row is selected before the editor is filled, since BtnEdit changes the selected
        // line. The unit is not set again, and a net weight of 4.0 for a quantity of 4 requires 克
        // to be in the unit box at that point.
        entry->linesGrid()->selectRow(y002);
        entry->articleEdit()->setText(QStringLiteral("Y002"));
        entry->quantityEdit()->setText(QStringLiteral("4"));
        click(dialog, "BtnEdit");
        QCOMPARE(entry->lines()->recordCount(), 2);
        QCOMPARE(entry->lines()->value(y002, QStringLiteral("净重")).toDouble(), 4.0);
        // The angle brackets check that markup characters in a remark come back unchanged after
        // saving and reloading.
        type(dialog, "Edit_ReMark", QStringLiteral("<破损>"));
        click(dialog, "BtnOk");
    });
    // Clearing first leaves row 0 as the only selected row, whatever the steps before had
    // selected.
    screen->grid()->clearSelection();
    screen->grid()->selectRow(0);
    screen->editRecord();
    QVERIFY(waitForSteps(edit));
    QCOMPARE(screen->dataset()->text(0, QStringLiteral("备注")), QStringLiteral("<破损>"));
    // An edit gives back the old 10 and takes the new 4, so 100 becomes 96. Taking the 4 on top of
    // the 10 would show 86.
    QCOMPARE(stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y002")), 96.0);

    // Deleted after its question: the stock comes back.
    messages.clear();
    // The answer has to be queued before deleteRecords(), because the question comes up inside
    // that call.
    messages.queueAnswer(QMessageBox::Yes);
    screen->grid()->clearSelection();
    screen->grid()->selectRow(0);
    screen->deleteRecords();
    QCOMPARE(messages.texts(),
             QStringList{QStringLiteral("确定要删除[ ") + number
                         + QStringLiteral(" ]这条记录吗？或者取消删除过程？")});
    QCOMPARE(screen->dataset()->recordCount(), before);
    QCOMPARE(stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y002")), 100.0);
}

// A transfer's lines are priced in the source warehouse and re-priced when it changes; a
// material without stock there keeps its price. A cancelled write-off leaves the default
// warehouse as it was.
void WarehouseScreensTest::transferPricesAndWarehouses()
{
    QVERIFY(use());
    MessageRecorder messages;
    {
        ShiftMoveDialog dialog(QStringLiteral("新增物料转移单"));
        dialog.loadLines(QStringLiteral("-1"));
        QCOMPARE(dialog.combo(QStringLiteral("原仓库"))->currentText(), QStringLiteral("主仓库"));
        // Two materials are entered that behave differently later: 副仓库 has a price of its own for
        // Y001 and no stock of Y002.
        for (const char *article : {"Y001", "Y002"}) {
            dialog.articleEdit()->setText(QString::fromLatin1(article));
            dialog.quantityEdit()->setText(QStringLiteral("1"));
            dialog.addLine(false);
        }
        // Enter in the quantity adds the line, as 添加明细 does.
        dialog.articleEdit()->setText(QStringLiteral("P001"));
        dialog.quantityEdit()->setText(QStringLiteral("2"));
        QTest::keyClick(dialog.quantityEdit(), Qt::Key_Return);
        QCOMPARE(dialog.lines()->recordCount(), 3);
        // The third line, P001, is taken out again. Otherwise giving the first line that article
        // further down would be a duplicate and not a change.
        dialog.linesGrid()->selectRow(2);
        click(&dialog, "BtnDel");
        QCOMPARE(dialog.lines()->recordCount(), 2);
        dialog.combo(QStringLiteral("原仓库"))->setCurrentText(QStringLiteral("副仓库"));
        // Row 0 is Y001, re-priced to 0.05, and row 1 is Y002, still at 0.04. Both rows are needed
        // to tell re-pricing from clearing.
        QCOMPARE(dialog.lines()->value(0, QStringLiteral("单价")).toDouble(), 0.05);
        QCOMPARE(dialog.lines()->value(1, QStringLiteral("单价")).toDouble(), 0.04);
        // Changing the first line's article to one it does not hold changes that line.
        dialog.linesGrid()->selectRow(0);
        dialog.articleEdit()->setText(QStringLiteral("P001"));
        // Row 1 must stay Y002: the change replaces the selected line in place and adds no new
        // one.
        dialog.addLine(true);
        QCOMPARE(dialog.lines()->text(0, QStringLiteral("货号")), QStringLiteral("P001"));
        QCOMPARE(dialog.lines()->text(1, QStringLiteral("货号")), QStringLiteral("Y002"));
        QVERIFY(messages.texts().isEmpty());
    }
    // The default is set to a known value first, and the step then picks the other warehouse. With
    // the same warehouse on both sides, a default changed on cancel would go unseen.
    clientState().defaultStorge = QStringLiteral("主仓库");
    DialogScript script;
    script.add([](QDialog *dialog) {
        child<QComboBox>(dialog, "Edit_StoreHouse")->setCurrentText(QStringLiteral("副仓库"));
        click(dialog, "BtnCancel");
    });
    QString document;
    // A cancelled dialog makes the function return false.
    QVERIFY(!newStorageLoss(document));
    QVERIFY(waitForSteps(script));
    // Cancel changes no default.
    QCOMPARE(clientState().defaultStorge, QStringLiteral("主仓库"));
}

// A return to a supplier: lines picked from receipt lines, each receipt line on one return only
// and each material once; listed by supplier, printed, edited and deleted.
void WarehouseScreensTest::supplierReturn()
{
    Session *session = use();
    QVERIFY(session);
    if (!seedReceipts(session->connection))
        QFAIL("receipts not seeded");
    // Read after the receipts are seeded, so it is the base that all later stock checks in this
    // test count from.
    const double stockBefore
        = stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y001"));
    MessageRecorder messages;
    StoreUntreadScreen screen;
    QVERIFY(shown(&screen));
    QVERIFY(screen.dataset()->hasField(QStringLiteral("退货单号")));
    QCOMPARE(screen.supplierCombo()->itemText(0), QStringLiteral("全部供应商"));
    QCOMPARE(screen.dataset()->recordCount(), 0);
    {
        // A long supplier name shows whole once chosen.
        QComboBox *supplier = screen.supplierCombo();
        QVERIFY(showsChosenWhole(supplier, QStringLiteral("东莞市长安镇华彩颜料化工有限公司")));
        // The long name, left at the end of the list, is removed and the first entry chosen again,
        // so the list goes on showing 全部供应商.
        supplier->removeItem(supplier->count() - 1);
        supplier->setCurrentIndex(0);
    }

    QString number;
    DialogScript script;
    // This step stays open across the second one: BtnFind opens the picker, the next queued step
    // answers it, and then this step goes on. The third step meets the dialog that opens after the
    // save.
    script.add([&](QDialog *dialog) {
        auto *entry = static_cast<PartyDocumentDialog *>(dialog);
        click(dialog, "BtnOk");
        QCOMPARE(messages.texts().value(0), QStringLiteral("退货单号不能为空！"));
        click(dialog, "BtnSelFirst");
        number = child<QLineEdit>(dialog, "Edit_No")->text();
        QVERIFY(!number.isEmpty());
        click(dialog, "BtnOk");
        QCOMPARE(messages.texts().value(1), QStringLiteral("明细不能为空！"));

        // Typed by hand before any pick: no receipt names the article yet.
        entry->articleEdit()->setText(QStringLiteral("Y001"));
        entry->lineEdit(QStringLiteral("数量"))->setText(QStringLiteral("2"));
        // The source number is still empty here, and the line is refused as an unknown article
        // although Y001 exists as a material.
        click(dialog, "BtnAdd");
        QCOMPARE(messages.texts().value(2), QStringLiteral("货号[Y001]不存在！"));

        // Picked: the next queued step chooses JH-R1's line of Y001.
        click(dialog, "BtnFind");
        QCOMPARE(entry->articleEdit()->text(), QStringLiteral("Y001"));
        QCOMPARE(entry->sourceNumber(), QStringLiteral("JH-R1"));
        entry->lineEdit(QStringLiteral("数量"))->setText(QStringLiteral("2"));
        entry->unitCombo()->setCurrentText(QStringLiteral("公斤"));
        click(dialog, "BtnAdd");
        QCOMPARE(entry->lines()->recordCount(), 1);
        QCOMPARE(entry->lines()->text(0, QStringLiteral("仓库")), QStringLiteral("主仓库"));
        QCOMPARE(entry->lines()->text(0, QStringLiteral("进仓单号")), QStringLiteral("JH-R1"));
        // Nobody typed the price; 0.03 arrives with the picked receipt line. The net weight is 2
        // 公斤 in grams.
        QCOMPARE(entry->lines()->value(0, QStringLiteral("单价")).toDouble(), 0.03);
        QCOMPARE(entry->lines()->value(0, QStringLiteral("净重")).toDouble(), 2000.0);
        screenshot(dialog, "supplier-return-dialog");

        // The same material from another receipt.
        entry->setSourceNumber(QStringLiteral("JH-R2"));
        // Only the source number changed; article, quantity and unit still stand in the editor
        // from the line just added. The refusal shows that a material counts as repeated even when
        // it comes from a different receipt.
        click(dialog, "BtnAdd");
        QCOMPARE(messages.texts().value(3), QStringLiteral("明细资料有重复更新不成功！"));

        // A name outside the list can be set only while the combo box is editable, so this check
        // needs it to stay so.
        entry->combo(QStringLiteral("供应商"))->setCurrentText(QStringLiteral("无名"));
        click(dialog, "BtnOk");
        QCOMPARE(messages.texts().value(4), QStringLiteral("供应商名称不正确！"));
        entry->combo(QStringLiteral("供应商"))->setCurrentText(QStringLiteral("华彩化工"));
        click(dialog, "BtnOk");
    });
    script.add([](QDialog *dialog) {
        auto *picker = static_cast<DocumentLinePicker *>(dialog);
        // Before a key is entered, the picker lists the lines of more than one receipt; the query
        // then narrows them to JH-R1.
        QVERIFY(picker->dataset()->recordCount() >= 3);
        picker->keyEdit()->setText(QStringLiteral("JH-R1"));
        picker->query();
        QVERIFY(!picker->dataset()->isFieldVisible(QStringLiteral("物料编号")));
        QVERIFY(selectRowOf(picker, QStringLiteral("货号"), QStringLiteral("Y001")));
        picker->choose();
    });
    // The next return may not take the receipt line the first one holds.
    script.add([&](QDialog *dialog) {
        auto *entry = static_cast<PartyDocumentDialog *>(dialog);
        click(dialog, "BtnSelFirst");
        entry->setSourceNumber(QStringLiteral("JH-R1"));
        entry->articleEdit()->setText(QStringLiteral("Y001"));
        entry->lineEdit(QStringLiteral("数量"))->setText(QStringLiteral("1"));
        click(dialog, "BtnAdd");
        QCOMPARE(messages.texts().value(5),
                 QStringLiteral("明细资料已经存在于其它退货单更新不成功！"));
        // The refused line must not have entered the list; its text remains in the editor, and
        // that is what the cancel question below is about.
        QCOMPARE(entry->lines()->recordCount(), 0);
        click(dialog, "BtnCancel");
    });
    screen.addRecord();
    QVERIFY(waitForSteps(script));
    // The last: 取消 on the return with its line typed asks before throwing it away.
    QCOMPARE(messages.texts().size(), 7);
    QCOMPARE(messages.texts().last(), QStringLiteral("输入的资料尚未保存，确定要放弃吗？"));
    // The first return took 2 公斤, which is 2000 grams. The refused and cancelled second one must
    // not touch the stock.
    QCOMPARE(stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y001")),
             stockBefore - 2000);

    QCOMPARE(screen.dataset()->recordCount(), 1);
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("退货单号")), number);
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("供应商名称")), QStringLiteral("华彩化工"));
    // Filtered by another supplier, also one typed in that the list does not hold.
    for (const char *supplier : {"远东颜料", "无名"}) {
        screen.supplierCombo()->setCurrentText(QString::fromUtf8(supplier));
        screen.query();
        QCOMPARE(screen.dataset()->recordCount(), 0);
    }
    // Index 0 is 全部供应商, which lifts the filter, so the single return has to reappear.
    screen.supplierCombo()->setCurrentIndex(0);
    screen.query();
    QCOMPARE(screen.dataset()->recordCount(), 1);

    // Printed with the lines of the current return.
    screen.grid()->setCurrentIndex(screen.grid()->model()->index(0, 0));
    screen.loadDetails();
    QCOMPARE(screen.lines()->recordCount(), 1);
    QVERIFY(!screen.lines()->isFieldVisible(QStringLiteral("进仓单号")));
    QVERIFY(printsPdf([&] { screen.print(); },
                      session->server.folder() + QStringLiteral("/return.pdf")));

    // Edited: the number stays, the supplier may change, its own receipt line is accepted.
    DialogScript edit;
    edit.add([&](QDialog *dialog) {
        auto *entry = static_cast<PartyDocumentDialog *>(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("修改退货单"));
        QVERIFY(!entry->edit(QStringLiteral("退货单号"))->isEnabled());
        QVERIFY(entry->combo(QStringLiteral("供应商"))->isEnabled());
        QCOMPARE(entry->combo(QStringLiteral("供应商"))->currentText(), QStringLiteral("华彩化工"));
        QCOMPARE(entry->lines()->recordCount(), 1);
        entry->linesGrid()->selectRow(0);
        // Called directly so that the editor, source number included, is filled from the selected
        // line before the change.
        entry->lineSelected();
        QCOMPARE(entry->sourceNumber(), QStringLiteral("JH-R1"));
        entry->lineEdit(QStringLiteral("数量"))->setText(QStringLiteral("500"));
        entry->unitCombo()->setCurrentText(QStringLiteral("克"));
        click(dialog, "BtnEdit");
        QCOMPARE(entry->lines()->value(0, QStringLiteral("净重")).toDouble(), 500.0);
        type(dialog, "Edit_ReMark", QStringLiteral("色差"));
        click(dialog, "BtnOk");
    });
    screen.grid()->clearSelection();
    screen.grid()->selectRow(0);
    screen.editRecord();
    QVERIFY(waitForSteps(edit));
    // The count is still seven: a stored return may keep its own receipt line, although the same
    // line was refused for another return.
    QCOMPARE(messages.texts().size(), 7);
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("备注")), QStringLiteral("色差"));
    // The edit replaces the 2000 grams with 500 and does not add to them, so 500 is missing in
    // total.
    QCOMPARE(stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y001")),
             stockBefore - 500);

    // A return naming a supplier that is gone opens with an empty supplier, which OK refuses.
    DialogScript gone;
    gone.add([&](QDialog *dialog) {
        auto *entry = static_cast<PartyDocumentDialog *>(dialog);
        QVERIFY(entry->combo(QStringLiteral("供应商"))->currentText().isEmpty());
        QCOMPARE(entry->lines()->recordCount(), 1);
        click(dialog, "BtnOk");
    });
    QString document;
    // The document is put together by hand from the list's row, as far as the dialog needs it, and
    // the supplier name is then swapped for one that does not exist.
    for (const char *field : {"退货单号", "备注", "退货日期"}) {
        const QString name = QString::fromUtf8(field);
        ParamDoc::setParam(document, name, screen.dataset()->text(0, name));
    }
    ParamDoc::setParam(document, QStringLiteral("供应商名称"), QStringLiteral("已删供应商"));
    QVERIFY(!editStoreUntread(document));
    QVERIFY(waitForSteps(gone));
    QCOMPARE(messages.texts().value(7), QStringLiteral("供应商名称不正确！"));

    messages.queueAnswer(QMessageBox::Yes);
    screen.selectAll();
    screen.deleteRecords();
    QCOMPARE(screen.dataset()->recordCount(), 0);
    // Deleting gives back the 500 grams of the edited line, not the 2000 first entered, which
    // brings the stock to its starting value.
    QCOMPARE(stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y001")),
             stockBefore);
}

// A supplier quote: attn and remark from the chosen supplier, quoted lines of raw materials, the
// price the receipt dialog then proposes and picks, the quote query, editing and deletion.
void WarehouseScreensTest::supplierQuote()
{
    Session *session = use();
    QVERIFY(session);
    // The supplier's contact and terms are stored before the screen and its dialog exist, so they
    // are in place whenever those read them. The attn and remark checks below expect these very
    // values.
    QVERIFY(exec(session->connection,
                 QStringLiteral("UPDATE 供应商 SET 联系人 = ?, 付款 = ?, 发票 = ?, 币别 = ? "
                                "WHERE 编号 = 1"),
                 {QStringLiteral("王五"),
                  QStringLiteral("月结"),
                  QStringLiteral("增值税"),
                  QStringLiteral("RMB")}));
    MessageRecorder messages;
    SupplierQuoteScreen screen;
    QVERIFY(shown(&screen));
    QVERIFY(screen.dataset()->hasField(QStringLiteral("报价单号")));
    QCOMPARE(screen.supplierCombo()->objectName(), QStringLiteral("frmComboBox"));
    QCOMPARE(screen.dataset()->recordCount(), 0);

    QString number;
    DialogScript script;
    script.add([&](QDialog *dialog) {
        auto *entry = static_cast<PartyDocumentDialog *>(dialog);
        QCOMPARE(entry->edit(QStringLiteral("fm"))->text(), clientState().lastUser);
        QVERIFY(entry->edit(QStringLiteral("attn"))->text().isEmpty());
        click(dialog, "BtnOk");
        QCOMPARE(messages.texts().value(0), QStringLiteral("报价单号不能为空！"));
        click(dialog, "BtnAuto");
        number = entry->edit(QStringLiteral("报价单号"))->text();
        QVERIFY(!number.isEmpty());
        QComboBox *supplier = entry->combo(QStringLiteral("供应商"));
        const int index = supplier->findText(QStringLiteral("华彩化工"));
        supplier->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which Qt reserves for a user's choice, so
        // the test emits it to have attn and remark filled in.
        emit supplier->activated(index);
        QCOMPARE(entry->edit(QStringLiteral("attn"))->text(), QStringLiteral("王五"));
        QCOMPARE(entry->edit(QStringLiteral("备注"))->text(),
                 QStringLiteral("付款:月结 发票:增值税 币别:RMB"));

        entry->articleEdit()->setText(QStringLiteral("Y001"));
        // The price is still empty, so the line is refused as incomplete.
        click(dialog, "BtnAdd");
        QCOMPARE(messages.texts().value(1), QStringLiteral("资料录入不完整！"));
        entry->lineEdit(QStringLiteral("单价"))->setText(QStringLiteral("30"));
        entry->unitCombo()->setCurrentText(QStringLiteral("公斤"));
        click(dialog, "BtnAdd");
        // The second click repeats the line just added, because article and price are still in the
        // editor, and so provokes the duplicate message.
        click(dialog, "BtnAdd");
        QCOMPARE(messages.texts().value(2), QStringLiteral("明细资料有重复更新不成功！"));
        // A premix is not quoted by suppliers.
        entry->articleEdit()->setText(QStringLiteral("P001"));
        click(dialog, "BtnAdd");
        QCOMPARE(messages.texts().value(3), QStringLiteral("货号[P001]不存在！"));
        entry->articleEdit()->setText(QStringLiteral("Y002"));
        // Text that is not a number is taken as a price of 0, unlike the empty price above, which
        // is refused. The quote therefore has two lines.
        entry->lineEdit(QStringLiteral("单价"))->setText(QStringLiteral("abc"));
        click(dialog, "BtnAdd");
        QCOMPARE(entry->lines()->recordCount(), 2);
        QCOMPARE(entry->lines()->value(1, QStringLiteral("单价")).toDouble(), 0.0);
        QVERIFY(!entry->lines()->isFieldVisible(QStringLiteral("物料编号")));
        screenshot(dialog, "supplier-quote-dialog");
        click(dialog, "BtnOk");
    });
    script.add([](QDialog *dialog) { click(dialog, "BtnCancel"); });
    screen.addRecord();
    QVERIFY(waitForSteps(script));
    // The four refusals are all there is: cancelling the untouched next quote asks nothing.
    QCOMPARE(messages.texts().size(), 4);
    QCOMPARE(screen.dataset()->recordCount(), 1);
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("供应商名称")), QStringLiteral("华彩化工"));
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("attn")), QStringLiteral("王五"));
    screen.grid()->setCurrentIndex(screen.grid()->model()->index(0, 0));
    screen.loadDetails();
    QCOMPARE(screen.lines()->recordCount(), 2);
    QVERIFY(printsPdf([&] { screen.print(); },
                      session->server.folder() + QStringLiteral("/quote.pdf")));

    // The receipt dialog proposes the quoted price per gram and picks it from the quote list.
    {
        PurchaseDialog receipt(QStringLiteral("新增进仓单"));
        receipt.loadLines(QStringLiteral("-1"));
        receipt.combo(QStringLiteral("供应商"))->setCurrentText(QStringLiteral("华彩化工"));
        receipt.unitCombo()->setCurrentText(QStringLiteral("公斤"));
        receipt.articleEdit()->setText(QStringLiteral("Y001"));
        // Supplier and article must be set first, since the proposal depends on both. The quote
        // was 30 per 公斤, so 30 / 1000 gives 0.03 per gram, and it stays per gram although the
        // receipt's unit is 公斤.
        receipt.proposePrice();
        QCOMPARE(receipt.priceEdit()->text(), QStringLiteral("0.03"));
        // Emptied so that the value checked after picking can only come from the picker.
        receipt.priceEdit()->clear();
        DialogScript pick;
        pick.add([&](QDialog *dialog) {
            auto *picker = static_cast<DocumentLinePicker *>(dialog);
            // One row is expected although the quote holds two lines.
            QCOMPARE(picker->dataset()->recordCount(), 1);
            QCOMPARE(picker->dataset()->text(0, QStringLiteral("报价单号")), number);
            picker->grid()->selectRow(0);
            picker->choose();
        });
        receipt.pickQuote();
        QVERIFY(waitForSteps(pick));
        QCOMPARE(receipt.priceEdit()->text(), QStringLiteral("0.03"));
    }

    // The query lists the quote's lines.
    screen.showQuery();
    // The query screen is checked before use, since the lines below follow the pointer without
    // asking again.
    QVERIFY(screen.queryScreen());
    QCOMPARE(screen.queryScreen()->dataset()->recordCount(), 2);
    QCOMPARE(screen.queryScreen()->statusText(), QStringLiteral("记录总数：2"));
    QVERIFY(printsPdf([&] { screen.queryScreen()->print(); },
                      session->server.folder() + QStringLiteral("/quotes.pdf")));
    // The quote belongs to 华彩化工, so another supplier's name must leave nothing.
    screen.queryScreen()->supplierCombo()->setCurrentText(QStringLiteral("远东颜料"));
    screen.queryScreen()->runQuery();
    QCOMPARE(screen.queryScreen()->dataset()->recordCount(), 0);
    // A long supplier name shows whole once chosen.
    QVERIFY(showsChosenWhole(screen.queryScreen()->supplierCombo(),
                             QStringLiteral("东莞市长安镇华彩颜料化工有限公司")));
    screen.queryScreen()->hide();

    // Edited: number and supplier stay; attn and the lines change.
    DialogScript edit;
    edit.add([](QDialog *dialog) {
        auto *entry = static_cast<PartyDocumentDialog *>(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("修改报价单"));
        QVERIFY(!entry->edit(QStringLiteral("报价单号"))->isEnabled());
        QVERIFY(!entry->combo(QStringLiteral("供应商"))->isEnabled());
        QCOMPARE(entry->combo(QStringLiteral("供应商"))->currentText(), QStringLiteral("华彩化工"));
        QCOMPARE(entry->lines()->recordCount(), 2);
        entry->edit(QStringLiteral("attn"))->setText(QStringLiteral("赵六"));
        // Both lines are removed first, so adding Y002 again is not a duplicate and the saved
        // quote ends with one line.
        entry->linesGrid()->selectAll();
        click(dialog, "BtnDel");
        entry->articleEdit()->setText(QStringLiteral("Y002"));
        entry->lineEdit(QStringLiteral("单价"))->setText(QStringLiteral("45"));
        click(dialog, "BtnAdd");
        click(dialog, "BtnOk");
    });
    screen.grid()->clearSelection();
    screen.grid()->selectRow(0);
    screen.editRecord();
    QVERIFY(waitForSteps(edit));
    // Still four messages: neither removing the lines nor saving the edit says anything.
    QCOMPARE(messages.texts().size(), 4);
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("attn")), QStringLiteral("赵六"));
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("报价单号")), number);
    screen.grid()->setCurrentIndex(screen.grid()->model()->index(0, 0));
    screen.loadDetails();
    QCOMPARE(screen.lines()->recordCount(), 1);

    messages.queueAnswer(QMessageBox::Yes);
    screen.selectAll();
    screen.deleteRecords();
    QCOMPARE(screen.dataset()->recordCount(), 0);
}

// Tab walks a document dialog top to bottom: the header, the lines, the line editor under them,
// then 确定 and 取消; a dialog of a party document alike.
void WarehouseScreensTest::tabOrder()
{
    QVERIFY(Fixture::use(QStringLiteral("sqlite")));
    MessageRecorder messages;
    // From the date on: the lines, the line editor under them, then the two buttons.
    const QStringList linesAndButtons{"qt_spinbox_lineedit",
                                      "frmDBGrid",
                                      "Edit_Number",
                                      "Edit_Quantity",
                                      "Edit_Unit",
                                      "BtnFind",
                                      "BtnAdd",
                                      "BtnEdit",
                                      "BtnDel",
                                      "BtnOk",
                                      "BtnCancel"};
    {
        ShiftMoveDialog dialog(QStringLiteral("新增物料转移单"));
        dialog.loadLines(QStringLiteral("-1"));
        QVERIFY(shown(&dialog));
        // The transfer's chain is compared in full, header included, because its own header fields
        // are known here.
        QCOMPARE(tabChain(&dialog),
                 QStringList({"Edit_No",
                              "BtnSelFirst",
                              "Edit_StoreHouse",
                              "Edit_ToStoreHouse",
                              "Edit_ReMark",
                              "frmDateTime"})
                     + linesAndButtons);
    }
    QStringList chain;
    DialogScript script;
    script.add([&chain](QDialog *dialog) {
        // The chain is read while the dialog is open and compared after the run, since
        // newStoreUntread() owns the dialog.
        chain = tabChain(dialog);
        click(dialog, "BtnCancel");
    });
    QString document;
    QVERIFY(!newStoreUntread(document));
    QVERIFY(waitForSteps(script));
    // A return has other header fields than a transfer, so the comparison starts at the date, from
    // where the two dialogs must agree.
    QCOMPARE(chain.mid(chain.indexOf("qt_spinbox_lineedit")), linesAndButtons);
}

// The line commands keep their own width under the line editor: 修改 as wide as 添加明细, and the
// label 数量： beside its box; they shared grid columns with the quantity box and its label, so 修改
// stretched to the box's width and pushed the box away from its label.
static void checkLineCommands(QWidget *dialog)
{
    auto *add = dialog->findChild<QPushButton *>(QStringLiteral("BtnAdd"));
    auto *change = dialog->findChild<QPushButton *>(QStringLiteral("BtnEdit"));
    auto *quantity = dialog->findChild<QLineEdit *>(QStringLiteral("Edit_Quantity"));
    QVERIFY(add && change && quantity);
    // A quarter more than the width of BtnAdd is allowed: with 80 pixels there, BtnEdit may have
    // up to 100.
    QVERIFY2(change->width() <= add->width() * 5 / 4,
             qPrintable(QStringLiteral("%1 against %2").arg(change->width()).arg(add->width())));
    QLabel *label = nullptr;
    for (QLabel *l : dialog->findChildren<QLabel *>()) {
        // The label has no object name to go by here, so it is found by its text, which must match
        // exactly, full-width colon included.
        if (l->text() == QStringLiteral("数量："))
            label = l;
    }
    QVERIFY(label);
    // Both positions are taken relative to the dialog, so differing parents do not matter. The
    // label's end is reckoned from its size hint because a label may be stretched beyond its text:
    // at x 200 with a hint of 40 and the box at 250, the gap is 10.
    const int gap = quantity->mapTo(dialog, QPoint(0, 0)).x()
                    - (label->mapTo(dialog, QPoint(0, 0)).x() + label->sizeHint().width());
    QVERIFY2(gap < 20, qPrintable(QString::number(gap)));
}

void WarehouseScreensTest::lineCommandsLayout()
{
    QVERIFY(Fixture::use(QStringLiteral("sqlite")));
    MessageRecorder messages;
    {
        ShiftMoveDialog dialog(QStringLiteral("新增物料转移单"));
        dialog.loadLines(QStringLiteral("-1"));
        // The dialog has to be shown before measuring, because the layouts give the widgets their
        // final sizes only then.
        QVERIFY(shown(&dialog));
        checkLineCommands(&dialog);
    }
    {
        StorageLossDialog dialog(QStringLiteral("新增物料报损单"));
        dialog.loadLines(QStringLiteral("-1"));
        QVERIFY(shown(&dialog));
        checkLineCommands(&dialog);
    }
    DialogScript script;
    // The return's dialog is created inside newStoreUntread(), so it is measured from a step while
    // it is open, then cancelled.
    script.add([](QDialog *dialog) {
        checkLineCommands(dialog);
        click(dialog, "BtnCancel");
    });
    QString document;
    QVERIFY(!newStoreUntread(document));
    QVERIFY(waitForSteps(script));
}

// Creates the application object and runs the slots above. The .moc include has to follow because
// a class with Q_OBJECT is defined in this source file itself.
QTEST_MAIN(WarehouseScreensTest)
#include "tst_warehousedocuments.moc"
