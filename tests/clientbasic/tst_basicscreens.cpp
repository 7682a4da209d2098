// The basic-data screens against a real server on a fresh database of each kind: suppliers,
// warehouses, units, materials and premixes, each through its list and its dialog.
#include "basicscreens.h"
#include "clientapp.h"
#include "clientstate.h"
#include "customerscreen.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "dutyscreen.h"
#include "materielscreen.h"
#include "messages.h"
#include "models/materielmodel.h"
#include "paramdoc.h"
#include "printrecorder.h"
#include "registerfields.h"
#include "requirement.h"
#include "screens/entryregistry.h"
#include "screentest.h"
#include "semifinishedscreen.h"
#include "storehousescreen.h"
#include "supplierscreen.h"
#include "testdatabase.h"
#include "unitsscreen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

using namespace Common;
using namespace Common::Registers;
using namespace Client;

using namespace ScreenTest;

// Drives the basic-data screens of the client the way a user would, on a server session, and
// checks what the lists, the dialogs and the message boxes show. A typical test takes a session,
// opens a screen, queues steps in a DialogScript, calls the command that opens the dialog and then
// compares the dataset and the recorded messages. The steps have to be queued before that command,
// because they act on the dialog while it is open. Options, templates and cached lookups live in
// the shared clientState(), which init() clears, so a test sets the options it depends on itself.
// Number building and the premix checks run without a session of their own.
class BasicScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this before each test function and again before each of its data rows, so no
    // row starts with the options or templates of the row before.
    void init();
    // Qt Test pairs a slot with the one of the same name plus "_data" and runs the body once for
    // each row that one adds. A new test on the databases therefore needs both slots.
    void suppliers_data() { kinds(); }
    void suppliers();
    void invoiceData_data() { kinds(); }
    void invoiceData();
    void warehouses_data() { kinds(); }
    void warehouses();
    void units_data() { kinds(); }
    void units();
    void materials_data() { kinds(); }
    void materials();
    void leastStockWithoutDefault_data() { kinds(); }
    void leastStockWithoutDefault();
    void premixNumber_data();
    void premixNumber();
    void premixChecks_data();
    void premixChecks();
    void premixDialogLayout_data() { kinds(); }
    void premixDialogLayout();
    void premixes_data() { kinds(); }
    void premixes();
    void longPremixNumber_data() { kinds(); }
    void longPremixNumber();
    void refusedEntryKeepsTheDialog_data();
    void refusedEntryKeepsTheDialog();

private:
    // Returns a pointer so that a body can start with QVERIFY(use()): a null session ends the test
    // there, before a screen is built on it.
    Session *use() { return m_sessions.use(); }

    // Belongs to the test object, which lives for the whole run, and so outlasts the single test
    // functions that ask it for a session.
    Sessions m_sessions;
};

void BasicScreensTest::initTestCase()
{
    // Test mode moves the standard paths to separate test locations, which keeps the run away from
    // the user's own settings. It comes before the client starts, so paths looked up during
    // start-up are already the test ones.
    QStandardPaths::setTestModeEnabled(true);
    TINTORA_REQUIRE(Fixture::serverBuilt(), "corvesta");
    ClientApp::startUp(QCoreApplication::applicationFilePath());
    registerBasicScreens();
}

// Leaves baseUnit alone, which is why the tests that need a base unit set it themselves.
void BasicScreensTest::init()
{
    // The templates carry values from one record to the next, for example the sync mark that
    // materials() finds here after an edit. Left uncleared, they would prefill the first dialog of
    // the next row.
    clientState().materielTemplate.clear();
    clientState().semifinishedTemplate.clear();
    clientState().sysInfo.clear();
    // The next row may run on another database, where values cached from the last one need not
    // exist.
    clientState().lookupCache.clear();
}

// Goes through one supplier list from empty to two records and back to one. The steps build on
// each other, so a changed name or count early on has to be followed through to the deletion.
void BasicScreensTest::suppliers()
{
    QVERIFY(use());
    MessageRecorder messages;
    SupplierScreen screen;
    QVERIFY(shown(&screen));
    QCOMPARE(screen.windowTitle(), QStringLiteral("供应商"));
    // Tab walks the tools left to right after the key, then the grid and the page bar as shown.
    QStringList tabs;
    // The focus chain is a ring. With fewer than twelve matching widgets the walk comes round to
    // the key box and collects names twice, so the comparison below fails and shows the order
    // found.
    for (QWidget *w = screen.keyEdit(); tabs.size() < 12; w = w->nextInFocusChain()) {
        // Unnamed helper widgets, hidden ones and those that Tab does not stop at are also in the
        // chain and are passed over.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && !w->objectName().isEmpty())
            tabs.append(w->objectName());
    }
    // The extra parentheses around the list are needed: the preprocessor does not treat braces as
    // grouping, so the commas inside would split the macro's arguments.
    QCOMPARE(tabs,
             (QStringList{"edKey",
                          "BtnQuery",
                          "BtnAdd",
                          "BtnEdit",
                          "BtnDel",
                          "frmDBGrid",
                          "BtnFirst",
                          "BtnPrevious",
                          "BtnNext",
                          "BtnLast",
                          "EDIT_Page",
                          "BtnJump"}));

    // Continuous entry: the name is required; the second supplier takes the first one's payment
    // term from the values in use; the third dialog is cancelled.
    {
        // The block ends the script's life before the next one is created, so each script deals
        // with the dialogs of its own command.
        DialogScript script;
        // A failed check inside a step returns from the lambda alone. Qt Test records the failure,
        // but the test function around it carries on.
        script.add([&messages](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("新建供应商"));
            QCOMPARE(comboText(dialog, "frmComboBoxEx"), QStringLiteral("RMB"));
            click(dialog, "BtnOk");
            // Comparing the whole list also proves that nothing else was reported. The dialog is
            // still open after the refusal, so the same step can go on typing.
            QCOMPARE(messages.texts(), QStringList{QStringLiteral("名称不能为空！")});
            type(dialog, "Edit_Name", QStringLiteral("华彩化工"));
            child<QComboBox>(dialog, "Edit_fk")->setEditText(QStringLiteral("月结30天"));
            click(dialog, "BtnOk");
        });
        script.add([](QDialog *dialog) {
            QCOMPARE(comboText(dialog, "Edit_fk"), QStringLiteral("月结30天"));
            type(dialog, "Edit_Name", QStringLiteral("宏达颜料"));
            click(dialog, "BtnOk");
        });
        script.add([](QDialog *dialog) { click(dialog, "BtnCancel"); });
        screen.addRecord();
        // The first dialog is handled inside addRecord(), but the ones that follow in continuous
        // entry may open after it has returned, so the test waits until all three steps have run.
        QVERIFY(waitForSteps(script));
    }
    // Two saved and one cancelled: the cancelled dialog leaves no record behind.
    QCOMPARE(screen.dataset()->recordCount(), 2);
    QVERIFY(!screen.dataset()->isFieldVisible(QStringLiteral("编号")));

    // A name in use is refused with the server's text; no further dialog opens.
    messages.clear();
    {
        DialogScript script;
        script.add([](QDialog *dialog) {
            type(dialog, "Edit_Name", QStringLiteral("华彩化工"));
            click(dialog, "BtnOk");
        });
        screen.addRecord();
        // Proving that no second dialog comes takes some time in the event loop; without the wait
        // the count below could be taken too early.
        QTest::qWait(100);
        QCOMPARE(script.ran().size(), 1);
        QCOMPARE(messages.texts().size(), 1);
    }

    // Edit: the row's currency is shown and a changed phone number is stored.
    selectRow(screen.grid(),
              findRow(screen.dataset(), QStringLiteral("名称"), QStringLiteral("宏达颜料")));
    {
        DialogScript script;
        script.add([](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("供应商修改"));
            QCOMPARE(child<QLineEdit>(dialog, "Edit_Name")->text(), QStringLiteral("宏达颜料"));
            type(dialog, "Edit_Tel", QStringLiteral("020-8"));
            click(dialog, "BtnOk");
        });
        screen.editRecord();
        QCOMPARE(script.pendingSteps(), 0);
    }
    // The list may have been loaded again after the edit, so the row is searched once more instead
    // of reusing the old position.
    int row = findRow(screen.dataset(), QStringLiteral("名称"), QStringLiteral("宏达颜料"));
    QCOMPARE(screen.dataset()->text(row, QStringLiteral("电话")), QStringLiteral("020-8"));
    // The currency was not touched in the edit dialog, so this shows that saving a new phone
    // number keeps the other values.
    QCOMPARE(screen.dataset()->text(row, QStringLiteral("币别")), QStringLiteral("RMB"));

    // Delete the selected row after the question naming it.
    messages.clear();
    screen.grid()->selectRow(row);
    screen.deleteRecords();
    // value(0) gives an empty string if no message was recorded, so the comparison fails cleanly
    // instead of reading past the end of the list. No answer was queued here, and the recorder's
    // default one lets the deletion go ahead.
    QCOMPARE(messages.texts().value(0),
             QStringLiteral("确定要删除[ 宏达颜料 ]这条记录吗？或者取消删除过程？"));
    QCOMPARE(screen.dataset()->recordCount(), 1);
}

// Enters one record and a second with the same name in a single continuous entry, then finds,
// edits and deletes the stored one.
void BasicScreensTest::invoiceData()
{
    QVERIFY(use());
    MessageRecorder messages;
    DutyScreen screen;
    QVERIFY(shown(&screen));
    QCOMPARE(screen.windowTitle(), QStringLiteral("开票资料"));
    {
        DialogScript script;
        script.add([&messages](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("新建开票资料"));
            // Two blanks get the same refusal as an empty box, so a name made of spaces does not
            // count as a name.
            type(dialog, "Edit_Name", QStringLiteral("  "));
            click(dialog, "BtnOk");
            QCOMPARE(messages.texts(), QStringList{QStringLiteral("名称不能为空！")});
            type(dialog, "Edit_Name", QStringLiteral("华彩贸易"));
            type(dialog, "Edit_ID", QStringLiteral("91440300X"));
            type(dialog, "Edit_NameEx", QStringLiteral("工商银行"));
            click(dialog, "BtnOk");
        });
        // The same name again: the server's refusal ends the chain.
        script.add([](QDialog *dialog) {
            type(dialog, "Edit_Name", QStringLiteral("华彩贸易"));
            click(dialog, "BtnOk");
        });
        screen.addRecord();
        QVERIFY(waitForSteps(script));
        // Leaves time for a third dialog to appear. The count of two then shows that the refusal
        // stopped the continuous entry.
        QTest::qWait(100);
        QCOMPARE(script.ran().size(), 2);
    }
    // One message for the blank name in the first dialog and one for the name in use in the
    // second.
    QCOMPARE(messages.texts().size(), 2);
    QCOMPARE(screen.dataset()->recordCount(), 1);
    // The number was not typed in the dialog; the first record of an empty list gets 10000.
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("编号")), QStringLiteral("10000"));

    // The search covers the tax number; the edit dialog shows the row's bank.
    screen.keyEdit()->setText(QStringLiteral("440300"));
    screen.query();
    QCOMPARE(screen.dataset()->recordCount(), 1);
    selectRow(screen.grid(), 0);
    {
        DialogScript script;
        script.add([](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("开票资料修改"));
            QCOMPARE(child<QLineEdit>(dialog, "Edit_NameEx")->text(), QStringLiteral("工商银行"));
            type(dialog, "Edit_Tel", QStringLiteral("0755-9"));
            click(dialog, "BtnOk");
        });
        screen.editRecord();
    }
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("电话")), QStringLiteral("0755-9"));
    screen.grid()->selectRow(0);
    screen.deleteRecords();
    QCOMPARE(screen.dataset()->recordCount(), 0);
}

// These screens work on a single record and ask with OK and Cancel, so the answers are queued
// before each deletion.
void BasicScreensTest::warehouses()
{
    QVERIFY(use());
    MessageRecorder messages;
    StoreHouseScreen screen;
    QVERIFY(shown(&screen));
    // A new database already holds one warehouse, the default 主仓库. The later counts include it:
    // two after adding, one again after deleting.
    QCOMPARE(screen.dataset()->recordCount(), 1);
    QVERIFY(!screen.dataset()->isFieldVisible(QStringLiteral("isDefault")));

    // A blank name keeps the dialog open without a message; Enter in the description confirms.
    {
        DialogScript script;
        script.add([&messages](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("新建仓库"));
            QCOMPARE(requiredMarks(dialog), QStringList{QStringLiteral("Edit_Name")});
            // An empty list means that no text in the dialog is cut off at its present size.
            QCOMPARE(Fixture::cutTexts(dialog), QStringList());
            click(dialog, "BtnOk");
            // The supplier dialog reports an empty name with a message; here the sole sign of the
            // refusal is that the dialog stays open.
            QVERIFY(dialog->isVisible());
            QVERIFY(messages.texts().isEmpty());
            type(dialog, "Edit_Name", QStringLiteral("原料仓"));
            auto *remark = child<QLineEdit>(dialog, "Edit_Remark");
            remark->setText(QStringLiteral("一楼"));
            QTest::keyClick(remark, Qt::Key_Return);
        });
        screen.addRecord();
        // Checked without waiting, since this dialog is opened and finished before addRecord()
        // returns.
        QCOMPARE(script.pendingSteps(), 0);
        // No continuous entry: the dialog did not open again.
        Fixture::settle();
        QCOMPARE(script.ran().size(), 1);
    }
    QCOMPARE(screen.dataset()->recordCount(), 2);

    // Edit: the name cannot change, the description can.
    const int row = findRow(screen.dataset(), QStringLiteral("仓库名"), QStringLiteral("原料仓"));
    selectRow(screen.grid(), row);
    {
        DialogScript script;
        script.add([](QDialog *dialog) {
            QVERIFY(!child<QLineEdit>(dialog, "Edit_Name")->isEnabled());
            QCOMPARE(child<QLineEdit>(dialog, "Edit_Remark")->text(), QStringLiteral("一楼"));
            type(dialog, "Edit_Remark", QStringLiteral("二楼"));
            click(dialog, "BtnOk");
        });
        screen.editRecord();
    }
    // Searched again after the edit, because the row number found before it need not hold once the
    // list has been refreshed.
    QCOMPARE(screen.dataset()->text(
                 findRow(screen.dataset(), QStringLiteral("仓库名"), QStringLiteral("原料仓")),
                 QStringLiteral("备注")),
             QStringLiteral("二楼"));

    // The default warehouse is refused by the server; Cancel asks nothing more.
    selectRow(screen.grid(),
              findRow(screen.dataset(), QStringLiteral("仓库名"), QStringLiteral("主仓库")));
    // The question is answered while deleteRecord() is running, so the answer must be in the queue
    // before the call.
    messages.queueAnswer(QMessageBox::Ok);
    screen.deleteRecord();
    // Both texts are expected in this order: the question comes first, and the server's refusal
    // can follow only after OK.
    QCOMPARE(messages.texts(),
             (QStringList{QStringLiteral("确定要删除[ 主仓库 ]这条记录吗？"),
                          QStringLiteral("记录不存在或者该记录是系统默认仓库！")}));
    messages.clear();
    selectRow(screen.grid(),
              findRow(screen.dataset(), QStringLiteral("仓库名"), QStringLiteral("原料仓")));
    messages.queueAnswer(QMessageBox::Cancel);
    screen.deleteRecord();
    QCOMPARE(screen.dataset()->recordCount(), 2);
    // The row is still selected after Cancel, so the same command can be repeated with the other
    // answer without selecting it again.
    messages.queueAnswer(QMessageBox::Ok);
    screen.deleteRecord();
    QCOMPARE(screen.dataset()->recordCount(), 1);
}

// Adds, refuses, edits and deletes units. The counts are relative to the start, so the units a new
// database brings along do not matter.
void BasicScreensTest::units()
{
    QVERIFY(use());
    MessageRecorder messages;
    // The dialog ends the computed description with this unit, so it has to be known before a
    // ratio is typed.
    clientState().baseUnit = QStringLiteral("克");
    UnitsScreen screen;
    QVERIFY(shown(&screen));
    const int before = screen.dataset()->recordCount();

    // The ratio is required; typing it after the name writes the conversion into the
    // description, typing it before leaves the description alone.
    {
        DialogScript script;
        script.add([&messages](QDialog *dialog) {
            auto *name = child<QLineEdit>(dialog, "Edit_Name");
            auto *ratio = child<QLineEdit>(dialog, "Edit_Scale");
            auto *remark = child<QLineEdit>(dialog, "Edit_Remark");
            // keyClicks() sends real key events, so the box emits textEdited as it does for a
            // user, which setText() would not do. The name is still empty at this point, so there
            // is nothing to build a description from.
            QTest::keyClicks(ratio, QStringLiteral("10"));
            QVERIFY(remark->text().isEmpty());
            // The first ratio has to go again, or the click below would not meet an empty ratio.
            ratio->clear();
            name->setText(QStringLiteral("桶"));
            click(dialog, "BtnOk");
            QCOMPARE(messages.texts(), QStringList{QStringLiteral("比例不能为空！")});
            QTest::keyClicks(ratio, QStringLiteral("25000"));
            // Name, ratio and base unit are put together: 桶, 25000 and 克 give "1桶=25000克".
            QCOMPARE(remark->text(), QStringLiteral("1桶=25000克"));
            QTest::keyClick(remark, Qt::Key_Return);
        });
        screen.addRecord();
        QCOMPARE(script.pendingSteps(), 0);
    }
    // The recorded messages are printed if the count is wrong, which shows at once whether the
    // server refused the unit and why.
    QVERIFY2(screen.dataset()->recordCount() == before + 1,
             qPrintable(messages.texts().join(QLatin1Char('|'))));
    int row = findRow(screen.dataset(), QStringLiteral("名称"), QStringLiteral("桶"));
    // Compared as a number, so it does not matter with how many decimals a database writes the
    // ratio.
    QCOMPARE(screen.dataset()->value(row, QStringLiteral("比率")).toDouble(), 25000.0);

    // 份 is refused by the server with its text.
    messages.clear();
    {
        DialogScript script;
        script.add([](QDialog *dialog) {
            type(dialog, "Edit_Name", QStringLiteral("份"));
            type(dialog, "Edit_Scale", QStringLiteral("1"));
            click(dialog, "BtnOk");
        });
        screen.addRecord();
    }
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("份是配方的默认单位不能添加！")});

    // Edit shows the stored description, not the computed one; name and ratio are locked.
    selectRow(screen.grid(), row);
    {
        DialogScript script;
        script.add([](QDialog *dialog) {
            QVERIFY(!child<QLineEdit>(dialog, "Edit_Scale")->isEnabled());
            QCOMPARE(child<QLineEdit>(dialog, "Edit_Remark")->text(),
                     QStringLiteral("1桶=25000克"));
            type(dialog, "Edit_Remark", QStringLiteral("千克"));
            click(dialog, "BtnOk");
        });
        screen.editRecord();
    }
    row = findRow(screen.dataset(), QStringLiteral("名称"), QStringLiteral("桶"));
    QCOMPARE(screen.dataset()->text(row, QStringLiteral("备注")), QStringLiteral("千克"));

    messages.clear();
    selectRow(screen.grid(), row);
    messages.queueAnswer(QMessageBox::Ok);
    screen.deleteRecord();
    // Back to the starting count: the unit added here is gone and the refused one was never
    // stored.
    QCOMPARE(screen.dataset()->recordCount(), before);
}

// The longest chain of the tests: three dialogs in a row, then an edit, a print, a price refresh
// and a deletion on the two materials that were stored.
void BasicScreensTest::materials()
{
    QVERIFY(use());
    MessageRecorder messages;
    clientState().baseUnit = QStringLiteral("克");
    // Must be set before the dialog opens, which puts the 5 into its least-stock box.
    ParamDoc::setParam(clientState().sysInfo, Option::LeastStock, 5);
    MaterielScreen screen;
    QVERIFY(shown(&screen));

    // The required fields in order, then two materials in a row: the second starts from the
    // first one's values without its article numbers; the sync box is hidden for new ones.
    {
        DialogScript script;
        script.add([&messages](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("新建货号"));
            QVERIFY(child<QCheckBox>(dialog, "frmCheckBox")->isHidden());
            QCOMPARE(child<QLineEdit>(dialog, "Edit_Alarm")->text(), QStringLiteral("5"));
            QCOMPARE(comboText(dialog, "Edit_Class"), QStringLiteral("颜料"));
            QCOMPARE(comboText(dialog, "Edit_Type"), QStringLiteral("通用"));
            // Emptied on purpose so that the colour check has something to report. Each click
            // names the first field that fails, so three clicks with one field filled in between
            // give number, colour and price in turn.
            child<QComboBox>(dialog, "Edit_Color")->setEditText(QString());
            click(dialog, "BtnOk");
            type(dialog, "Edit_Number", QStringLiteral("R101"));
            click(dialog, "BtnOk");
            child<QComboBox>(dialog, "Edit_Color")->setEditText(QStringLiteral("红"));
            click(dialog, "BtnOk");
            QCOMPARE(messages.texts(),
                     (QStringList{QStringLiteral("货号不能为空！"),
                                  QStringLiteral("颜色不能为空！"),
                                  QStringLiteral("货价不能为空！")}));
            type(dialog, "Edit_OldNum", QStringLiteral("S-1"));
            type(dialog, "Edit_Price", QStringLiteral("0.05"));
            auto *alarm = child<QLineEdit>(dialog, "Edit_Alarm");
            alarm->setText(QStringLiteral("12abc"));
            // setText() does not emit editingFinished, so the signal that a user causes by leaving
            // the box is sent by hand. The dialog then replaces "12abc" with "0" and reports it.
            emit alarm->editingFinished();
            QCOMPARE(alarm->text(), QStringLiteral("0"));
            // Entry 1 is 软胶, which the second dialog has to show again as a value taken over from
            // the first.
            child<QComboBox>(dialog, "Edit_Type")->setCurrentIndex(1);
            click(dialog, "BtnOk");
        });
        script.add([](QDialog *dialog) {
            QVERIFY(child<QLineEdit>(dialog, "Edit_Number")->text().isEmpty());
            QVERIFY(child<QLineEdit>(dialog, "Edit_OldNum")->text().isEmpty());
            QCOMPARE(comboText(dialog, "Edit_Color"), QStringLiteral("红"));
            QCOMPARE(comboText(dialog, "Edit_Type"), QStringLiteral("软胶"));
            QCOMPARE(child<QLineEdit>(dialog, "Edit_Price")->text(), QStringLiteral("0.05"));
            // The number is the one required field that is not carried over; colour and price come
            // from R101, so this is enough to save.
            type(dialog, "Edit_Number", QStringLiteral("R102"));
            click(dialog, "BtnOk");
        });
        script.add([](QDialog *dialog) {
            // A price with letters passes the dialog and is refused by the server.
            type(dialog, "Edit_Number", QStringLiteral("R103"));
            type(dialog, "Edit_Price", QStringLiteral("abc"));
            click(dialog, "BtnOk");
        });
        screen.addRecord();
        QVERIFY(waitForSteps(script));
    }
    // The least stock left as "12abc" is named, not turned into 0 silently.
    QVERIFY(messages.texts().contains(QStringLiteral("最小库存“12abc”不是数字，按 0 计！")));
    // Three messages for required fields, one for the least stock and one from the server for the
    // price "abc".
    QCOMPARE(messages.texts().size(), 5);
    // R101 and R102 are stored, while R103 was refused because of its price.
    QCOMPARE(screen.dataset()->recordCount(), 2);
    QVERIFY(!screen.dataset()->isFieldVisible(QStringLiteral("物料编号")));
    int row = findRow(screen.dataset(), QStringLiteral("货号"), QStringLiteral("R101"));
    QCOMPARE(screen.dataset()->text(row, QStringLiteral("原货号")), QStringLiteral("S-1"));
    QCOMPARE(screen.dataset()->text(row, QStringLiteral("最小库存")), QStringLiteral("0"));

    // Edit: the row's values are shown, the sync box can be ticked, the new price is stored.
    selectRow(screen.grid(), row);
    {
        DialogScript script;
        script.add([](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("货号修改"));
            QVERIFY(!child<QCheckBox>(dialog, "frmCheckBox")->isHidden());
            QCOMPARE(child<QLineEdit>(dialog, "Edit_Number")->text(), QStringLiteral("R101"));
            type(dialog, "Edit_Price", QStringLiteral("0.08"));
            child<QCheckBox>(dialog, "frmCheckBox")->setChecked(true);
            click(dialog, "BtnOk");
        });
        screen.editRecord();
    }
    row = findRow(screen.dataset(), QStringLiteral("货号"), QStringLiteral("R101"));
    // QCOMPARE allows a small relative difference between doubles, so a price that comes back as a
    // rounded binary fraction still equals 0.08.
    QCOMPARE(screen.dataset()->value(row, QStringLiteral("货价")).toDouble(), 0.08);
    // Saving the edit also leaves the sync mark in the material template. It is put in lower case
    // first, so the spelling of the truth value does not matter.
    QCOMPARE(ParamDoc::getParam(clientState().materielTemplate, QStringLiteral("同步")).toLower(),
             QStringLiteral("true"));

    // Printing hands the page on screen to the "货号表" report.
    {
        // Has to exist before print() is called, so that the print job ends up in the recorder,
        // where the test can read it.
        PrintRecorder printing;
        screen.print();
        QCOMPARE(printing.last().report, QStringLiteral("货号表"));
        QVERIFY(!printing.last().detail);
        QCOMPARE(printing.last().masterRows, screen.dataset()->recordCount());
    }

    messages.clear();
    screen.refreshPrices(true);
    // The list was cleared just before, so this allows for exactly one message from the refresh.
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("刷新完成")});

    // Delete R102, named by its article number.
    messages.clear();
    screen.grid()->selectRow(
        findRow(screen.dataset(), QStringLiteral("货号"), QStringLiteral("R102")));
    screen.deleteRecords();
    QCOMPARE(messages.texts().value(0),
             QStringLiteral("确定要删除[ R102 ]这条记录吗？或者取消删除过程？"));
    QCOMPARE(screen.dataset()->recordCount(), 1);
}

// A database whose options were never saved has no default least stock: a new material that
// leaves the field alone is stored with 0, as if the field had been left.
void BasicScreensTest::leastStockWithoutDefault()
{
    QVERIFY(use());
    MessageRecorder messages;
    // Set after use(), so that the empty value stands whatever options the session brought with
    // it.
    ParamDoc::setParam(clientState().sysInfo, Option::LeastStock, QString());
    MaterielScreen screen;
    QVERIFY(shown(&screen));
    // The tag of the data row goes into the number, so each kind of database gets a number of its
    // own.
    const QString code = QStringLiteral("LS-") + QTest::currentDataTag();
    DialogScript script;
    script.add([&code](QDialog *dialog) {
        type(dialog, "Edit_Number", code);
        child<QComboBox>(dialog, "Edit_Color")->setEditText(QStringLiteral("红"));
        type(dialog, "Edit_Price", QStringLiteral("0.05"));
        click(dialog, "BtnOk");
    });
    script.add([](QDialog *dialog) { click(dialog, "BtnCancel"); });
    screen.addRecord();
    // In materials() the text "12abc" is reported and counted as 0; a field left alone becomes 0
    // without a message.
    QCOMPARE(messages.texts(), QStringList());
    QVERIFY(waitForSteps(script));
    const int row = findRow(screen.dataset(), QStringLiteral("货号"), code);
    // Checked first, because a negative row means the material was not found, and text() should
    // not be asked for such a row.
    QVERIFY(row >= 0);
    QCOMPARE(screen.dataset()->text(row, QStringLiteral("最小库存")), QStringLiteral("0"));
}

// Feeds option texts and a ratio index, where 0 is ten, 1 is hundred, 2 is thousand and -1 means
// that nothing is chosen.
void BasicScreensTest::premixNumber_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("ratio");
    QTest::addColumn<QString>("expected");
    QString options;
    // setParam() writes into the string it is given, so the three calls build up one option text,
    // which the first four rows share.
    ParamDoc::setParam(options, Option::TenPrefix, QStringLiteral("P"));
    ParamDoc::setParam(options, Option::TenPostfix, QStringLiteral("-10"));
    ParamDoc::setParam(options, Option::KiloPostfix, QStringLiteral("K"));
    // Prefix, base number and postfix are joined without a separator: "P", "R101" and "-10" give
    // "PR101-10".
    QTest::newRow("ten") << options << 0 << QStringLiteral("PR101-10");
    QTest::newRow("hundred, no affixes") << options << 1 << QStringLiteral("R101");
    // A thousand adds just its own postfix; the prefix and postfix set for ten do not leak into
    // it.
    QTest::newRow("thousand") << options << 2 << QStringLiteral("R101K");
    // Without a ratio there is no proposal at all, not even the bare base number.
    QTest::newRow("no ratio") << options << -1 << QString();
    // Affixes that are not set count as empty, so the base number is left as it is.
    QTest::newRow("no options") << QString() << 0 << QStringLiteral("R101");
}

void BasicScreensTest::premixNumber()
{
    QFETCH(QString, options);
    QFETCH(int, ratio);
    QFETCH(QString, expected);
    // buildPremixNumber() takes no options as an argument and reads them from the shared client
    // state, so they have to be in place before the call.
    clientState().sysInfo = options;
    QCOMPARE(buildPremixNumber(ratio, QStringLiteral("R101")), expected);
}

// Each row gives the three numbers typed, the message expected and the box that should have the
// focus afterwards. An empty message means that the dialog accepts the input.
void BasicScreensTest::premixChecks_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // All three boxes are empty here, so the row also fixes which check comes first: the premix
    // number is reported before the two powders.
    QTest::newRow("all empty") << ""
                               << ""
                               << ""
                               << "货号不能为空！"
                               << "Edit_Number";
    // The base powder is a single blank, which has to be treated like an empty box.
    QTest::newRow("no base") << "P1"
                             << " "
                             << "R2"
                             << "原粉货号不能为空！"
                             << "Edit_OldNum";
    QTest::newRow("no added") << "P1"
                              << "R1"
                              << ""
                              << "附粉货号不能为空！"
                              << "Edit_AddNum";
    QTest::newRow("same powders") << "P1"
                                  << "R1"
                                  << "R1"
                                  << "原粉货号不能与附粉货号相同！"
                                  << "Edit_AddNum";
    QTest::newRow("number is base") << "R1"
                                    << "R1"
                                    << "R2"
                                    << "货号不能与原粉货号相同！"
                                    << "Edit_Number";
    QTest::newRow("number is added") << "R2"
                                     << "R1"
                                     << "R2"
                                     << "货号不能与附粉货号相同！"
                                     << "Edit_Number";
    // The comparison of the powders is case-sensitive: "r1" and "R1" are two different numbers, so
    // this premix is accepted.
    QTest::newRow("case counts") << "P1"
                                 << "r1"
                                 << "R1"
                                 << ""
                                 << "";
}

void BasicScreensTest::premixChecks()
{
    QFETCH(QString, number);
    QFETCH(QString, base);
    QFETCH(QString, added);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    MessageRecorder messages;
    DialogScript script;
    // Filled inside the step and compared after it, because the dialog can be looked at only while
    // newSemifinished() is running.
    bool visible = false;
    QString focused;
    script.add([&](QDialog *dialog) {
        dialog->activateWindow();
        type(dialog, "Edit_Number", number);
        type(dialog, "Edit_OldNum", base);
        type(dialog, "Edit_AddNum", added);
        click(dialog, "BtnOk");
        // Accepting closes the dialog inside the click and a refusal leaves it open, so the
        // visibility right after the click tells the two apart.
        visible = dialog->isVisible();
        // Asks the dialog for its own focus widget and not the application, so the result does not
        // depend on the window being the active one.
        if (QWidget *w = dialog->focusWidget())
            focused = w->objectName();
    });
    QString premix;
    const bool accepted = newSemifinished(premix);
    // The message column decides all the outcomes: with a text the call returns false and the
    // dialog stays, with none it returns true and the dialog has closed.
    QCOMPARE(accepted, message.isEmpty());
    QCOMPARE(messages.texts().value(0), message);
    QCOMPARE(visible, !message.isEmpty());
    // An accepted premix leaves no box to return to, so its row names none.
    if (!focus.isEmpty())
        QCOMPARE(focused, focus);
}

// One column at 320 pixels, in the order ratio, base powder, added powder, number: every
// number box shows its twelve characters and each required box its red "*".
void BasicScreensTest::premixDialogLayout()
{
    QVERIFY(use());
    DialogScript script;
    QStringList order;
    QStringList marks;
    QStringList cut;
    int width = 0;
    script.add([&](QDialog *dialog) {
        width = dialog->width();
        QList<QWidget *> controls;
        for (const char *name : {"Edit_Rate",
                                 "Edit_OldNum",
                                 "Edit_AddNum",
                                 "Edit_Number",
                                 "Edit_Color",
                                 "Edit_Type",
                                 "Edit_Class",
                                 "Edit_Protection",
                                 "Edit_Alarm",
                                 "Edit_Remark"})
            controls.append(child<QWidget>(dialog, name));
        // mapTo() turns each position into the dialog's own coordinates, so boxes that sit in
        // different containers can be compared. Sorting by height gives the order seen on screen,
        // whatever the order of the list above.
        std::sort(controls.begin(), controls.end(), [dialog](QWidget *a, QWidget *b) {
            return a->mapTo(dialog, QPoint()).y() < b->mapTo(dialog, QPoint()).y();
        });
        // as_const keeps the range loop from detaching the list, which Qt containers may do when a
        // non-const one is iterated.
        for (QWidget *w : std::as_const(controls))
            order.append(w->objectName());
        marks = requiredMarks(dialog);
        cut = Fixture::cutTexts(dialog);
        Fixture::screenshot(dialog, "premix-dialog");
    });
    QString premix;
    // The result is not needed; the call serves to open the dialog, and the step has taken its
    // measurements by the time it returns.
    newSemifinished(premix);
    QCOMPARE(width, 320);
    QCOMPARE(order,
             (QStringList{"Edit_Rate",
                          "Edit_OldNum",
                          "Edit_AddNum",
                          "Edit_Number",
                          "Edit_Color",
                          "Edit_Type",
                          "Edit_Class",
                          "Edit_Protection",
                          "Edit_Alarm",
                          "Edit_Remark"}));
    // The marks are listed by name, not by position: on screen the base powder comes before the
    // added one and the number.
    QCOMPARE(marks, (QStringList{"Edit_AddNum", "Edit_Number", "Edit_OldNum"}));
    QCOMPARE(cut, QStringList());
}

// Needs two powders on the server first, then enters premixes made from them. The articles are
// added through the model, since their own dialog is covered by materials().
void BasicScreensTest::premixes()
{
    QVERIFY(use());
    MessageRecorder messages;
    ParamDoc::setParam(clientState().sysInfo, Option::LeastStock, 0);
    ParamDoc::setParam(clientState().sysInfo, Option::TenPrefix, QStringLiteral("P"));
    // With the prefix "P" and this postfix, the base powder Y201 has to lead to the proposal
    // "PY201-10".
    ParamDoc::setParam(clientState().sysInfo, Option::TenPostfix, QStringLiteral("-10"));
    MaterielModel materials;
    for (const char *article : {"Y201", "Y202"}) {
        QString doc;
        ParamDoc::setParam(doc, Materiel::Code, QString::fromLatin1(article));
        // Colour, range, class and protection are set to fixed values here, so the dialog can be
        // checked for taking over exactly these from the base powder.
        ParamDoc::setParam(doc, Materiel::Colour, QStringLiteral("蓝"));
        ParamDoc::setParam(doc, Materiel::Range, QStringLiteral("硬胶"));
        ParamDoc::setParam(doc, Materiel::Category, QStringLiteral("染料"));
        ParamDoc::setParam(doc, Materiel::Protection, QStringLiteral("REACH"));
        ParamDoc::setParam(doc, Materiel::Price, 0.1);
        ParamDoc::setParam(doc, Materiel::LeastStock, 0);
        QString reply;
        // The server's reply is printed if an article cannot be added; without the articles the
        // steps further down would fail for a less obvious reason.
        QVERIFY2(materials.add(doc, reply), qPrintable(reply));
    }
    SemifinishedScreen screen;
    QVERIFY(shown(&screen));
    // The two articles just added are plain materials and do not show up in the list of premixes.
    QCOMPARE(screen.dataset()->recordCount(), 0);

    // Leaving the base powder proposes the number and takes its marks; an unknown powder
    // changes nothing. Two premixes in a row: the second keeps the first one's ratio and marks.
    {
        DialogScript script;
        script.add([](QDialog *dialog) {
            auto *base = child<QLineEdit>(dialog, "Edit_OldNum");
            // setText() alone does not count as leaving the box, so editingFinished is emitted
            // after it. The unknown X999 goes first, while the number is still empty and an
            // unwanted proposal would be seen.
            base->setText(QStringLiteral("X999"));
            emit base->editingFinished();
            QVERIFY(child<QLineEdit>(dialog, "Edit_Number")->text().isEmpty());
            base->setText(QStringLiteral("Y201"));
            emit base->editingFinished();
            QCOMPARE(child<QLineEdit>(dialog, "Edit_Number")->text(), QStringLiteral("PY201-10"));
            QCOMPARE(comboText(dialog, "Edit_Type"), QStringLiteral("硬胶"));
            QCOMPARE(comboText(dialog, "Edit_Class"), QStringLiteral("染料"));
            QCOMPARE(comboText(dialog, "Edit_Color"), QStringLiteral("蓝"));
            QCOMPARE(comboText(dialog, "Edit_Protection"), QStringLiteral("REACH"));
            type(dialog, "Edit_AddNum", QStringLiteral("Y202"));
            click(dialog, "BtnOk");
        });
        script.add([](QDialog *dialog) {
            QVERIFY(child<QLineEdit>(dialog, "Edit_Number")->text().isEmpty());
            QCOMPARE(comboText(dialog, "Edit_Type"), QStringLiteral("硬胶"));
            child<QComboBox>(dialog, "Edit_Rate")->setCurrentIndex(1);
            // All three numbers are typed by hand and pass the dialog's own checks, since they are
            // filled and differ. That X999 does not exist is found out by the server.
            type(dialog, "Edit_Number", QStringLiteral("PX"));
            type(dialog, "Edit_OldNum", QStringLiteral("X999"));
            type(dialog, "Edit_AddNum", QStringLiteral("Y202"));
            click(dialog, "BtnOk");
        });
        screen.addRecord();
        QVERIFY2(waitForSteps(script), qPrintable(messages.texts().join(QLatin1Char('|'))));
    }
    // The unknown base powder is refused by the server.
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("原粉货号不存在!")});
    // The premix of Y201 and Y202 was stored, the one with the unknown base was not.
    QCOMPARE(screen.dataset()->recordCount(), 1);
    QVERIFY(!screen.dataset()->isFieldVisible(QStringLiteral("物料编号")));
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("原粉货号")), QStringLiteral("Y201"));

    // Edit: ratio, powders, class and range are locked; the remark is stored.
    selectRow(screen.grid(), 0);
    {
        DialogScript script;
        script.add([](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("配粉修改"));
            // The name is passed on as the failure text, so a box that is still enabled can be
            // told from the others.
            for (const char *name :
                 {"Edit_Rate", "Edit_OldNum", "Edit_AddNum", "Edit_Class", "Edit_Type"})
                QVERIFY2(!child<QWidget>(dialog, name)->isEnabled(), name);
            // The first premix was saved without touching the ratio, so this is the dialog's
            // default entry, one tenth, read back from the record.
            QCOMPARE(comboText(dialog, "Edit_Rate"), QStringLiteral("十分之一"));
            child<QPlainTextEdit>(dialog, "Edit_Remark")->setPlainText(QStringLiteral("试样"));
            click(dialog, "BtnOk");
        });
        screen.editRecord();
    }
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("备注")), QStringLiteral("试样"));

    // The picker's "新增物料" for premixes opens this dialog.
    QCOMPARE(EntryRegistry::find(EntryRegistry::NewSemifinished).functionCode,
             SemifinishedModel::FunctionCode);

    messages.clear();
    screen.grid()->selectRow(0);
    screen.deleteRecords();
    QCOMPARE(screen.dataset()->recordCount(), 0);
}

// Prefix, base powder and postfix make a number longer than twelve characters: the number box
// holds it whole.
void BasicScreensTest::longPremixNumber()
{
    QVERIFY(use());
    MessageRecorder messages;
    ParamDoc::setParam(clientState().sysInfo, Option::TenPrefix, QStringLiteral("PM-"));
    ParamDoc::setParam(clientState().sysInfo, Option::TenPostfix, QStringLiteral("-2026-10X"));
    DialogScript script;
    // This local hides the helper shown() inside the function, so the helper cannot be called here
    // by its plain name.
    QString shown;
    script.add([&](QDialog *dialog) {
        // Entry 0 is the ratio of ten, the one that uses the two affixes set above.
        child<QComboBox>(dialog, "Edit_Rate")->setCurrentIndex(0);
        auto *base = child<QLineEdit>(dialog, "Edit_OldNum");
        // premixes() shows that an unknown powder gets no proposal, and this test does not add
        // Y201 itself. The article is added by premixes(), which is declared earlier and so runs
        // first; keep the two in that order.
        base->setText(QStringLiteral("Y201"));
        emit base->editingFinished();
        shown = child<QLineEdit>(dialog, "Edit_Number")->text();
        click(dialog, "BtnCancel");
    });
    QString premix;
    // Cancel makes the call return false, yet the values typed are still handed back in the
    // argument. A caller therefore has to go by the result and not by whether the text is empty.
    QVERIFY(!newSemifinished(premix));
    QVERIFY(waitForSteps(script));
    // Three, four and nine characters make sixteen, and the box must not cut them to twelve.
    QCOMPARE(shown, QStringLiteral("PM-Y201-2026-10X"));
    QCOMPARE(ParamDoc::getParam(premix, QStringLiteral("货号")), shown);
    // 取消 asks before the typed premix is thrown away.
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("输入的资料尚未保存，确定要放弃吗？")});
}

// Crosses the kinds of database with four screens, so the rows cannot come from kinds() alone as
// in most other tests.
void BasicScreensTest::refusedEntryKeepsTheDialog_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("screen");
    // The first text of each pair becomes part of the row's name, the second is what the test
    // compares to choose the screen.
    const char *const screens[][2] = {{"warehouse", "仓库资料"},
                                      {"unit", "计量单位"},
                                      {"material", "货号资料"},
                                      {"customer", "客户资料"}};
    for (const QString &kind : TestDatabases::kinds()) {
        // One value is streamed for two columns: kindRow() has already filled in the kind, so the
        // screen is the next one due.
        for (const auto &screen : screens)
            Fixture::kindRow(kind, screen[0]) << QString::fromUtf8(screen[1]);
    }
}

// A record the server refuses (a name in use) keeps its dialog open with everything typed, the
// refusal shown over it; the record is stored once.
void BasicScreensTest::refusedEntryKeepsTheDialog()
{
    QFETCH(QString, screen);
    QVERIFY(use());
    MessageRecorder messages;
    clientState().baseUnit = QStringLiteral("克");
    const QString name = QStringLiteral("重名");
    // Each screen: its name box, what else it requires, and its add command.
    const char *nameBox = "Edit_Name";
    // Does nothing by default, which is enough for screens that require just a name, the warehouse
    // and the customer.
    std::function<void(QDialog *)> fillRest = [](QDialog *) {
    };
    // The screens come from two different base classes, so the rest of the test reaches them
    // through a plain widget and the two functions for adding and counting.
    std::unique_ptr<QWidget> window;
    std::function<void()> add;
    std::function<int()> count;
    if (screen == QStringLiteral("仓库资料") || screen == QStringLiteral("计量单位")) {
        // Both branches of a conditional need a common type, so the first is cast to the base
        // class and the second then converts by itself.
        SimpleListScreen *list = screen == QStringLiteral("仓库资料")
                                     ? static_cast<SimpleListScreen *>(new StoreHouseScreen)
                                     : new UnitsScreen;
        // The window owns the screen from here on. The lambdas below keep the bare pointer, which
        // stays good because the window lives until the function ends.
        window.reset(list);
        add = [list] {
            list->addRecord();
        };
        count = [list] {
            return list->dataset()->recordCount();
        };
        if (screen == QStringLiteral("计量单位"))
            fillRest = [](QDialog *dialog) {
                type(dialog, "Edit_Scale", QStringLiteral("500"));
            };
    } else {
        ListScreen *list = screen == QStringLiteral("货号资料")
                               ? static_cast<ListScreen *>(new MaterielScreen)
                               : new CustomerScreen;
        window.reset(list);
        add = [list] {
            list->addRecord();
        };
        count = [list] {
            return list->recordCount();
        };
        if (screen == QStringLiteral("货号资料")) {
            // A material is identified by its article number, so this is the box that gets the
            // repeated name.
            nameBox = "Edit_Number";
            fillRest = [](QDialog *dialog) {
                child<QComboBox>(dialog, "Edit_Color")->setEditText(QStringLiteral("蓝"));
                type(dialog, "Edit_Price", QStringLiteral("0.15"));
            };
        }
    }
    QVERIFY(shown(window.get()));
    // Looked up as a plain widget because the remark is a one-line box in some dialogs and a
    // multi-line one in others; the callers cast it to find out which.
    const auto remark = [](QDialog *dialog) {
        return dialog->findChild<QWidget *>(QStringLiteral("Edit_Remark"));
    };
    // Used by both rounds, so the second entry is the same as the first down to the remark. A
    // dialog without either kind of remark box is simply left without one here.
    const auto fill = [&](QDialog *dialog) {
        type(dialog, nameBox, name);
        fillRest(dialog);
        if (auto *edit = qobject_cast<QLineEdit *>(remark(dialog)))
            edit->setText(QStringLiteral("备注一"));
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(remark(dialog)))
            memo->setPlainText(QStringLiteral("备注一"));
        click(dialog, "BtnOk");
    };
    {
        DialogScript script;
        script.add(fill);
        add();
        QVERIFY(waitForSteps(script));
        Fixture::settle(); // a continuous entry's next dialog is rejected
    }
    QVERIFY(messages.texts().isEmpty());
    // Counted after the first save, so records that were already in the list do not matter.
    const int stored = count();
    {
        DialogScript script;
        script.add([&](QDialog *dialog) {
            fill(dialog);
            // fill() has clicked OK by now, and the one message is the refusal, as the first round
            // left none.
            QCOMPARE(messages.texts().size(), 1);
            QVERIFY(dialog->isVisible());
            QCOMPARE(child<QLineEdit>(dialog, nameBox)->text(), name);
            auto *edit = qobject_cast<QLineEdit *>(remark(dialog));
            auto *memo = qobject_cast<QPlainTextEdit *>(remark(dialog));
            // fill() passes over a remark box it cannot cast, so the check here makes sure that
            // there was one and that the next comparison means something.
            QVERIFY(edit || memo);
            const QString typed = edit ? edit->text() : memo->toPlainText();
            QCOMPARE(typed, QStringLiteral("备注一"));
            click(dialog, "BtnCancel");
        });
        add();
        QVERIFY(waitForSteps(script));
        Fixture::settle();
        // A single step has run, so neither the refusal nor Cancel opened another dialog for
        // continuous entry.
        QCOMPARE(script.ran().size(), 1);
    }
    // The refusal, and the question of 取消 before the typed record is thrown away.
    QCOMPARE(messages.texts().size(), 2);
    QCOMPARE(messages.texts().last(), QStringLiteral("输入的资料尚未保存，确定要放弃吗？"));
    // The number of records is the same as after the first round, so the refused entry did not get
    // into the list.
    QCOMPARE(count(), stored);
}

// Creates the application object and runs the slots in the order of their declaration. As the
// class with Q_OBJECT is defined in a source file, its moc output has to be included after it, or
// the meta-object would not be linked in.
QTEST_MAIN(BasicScreensTest)
#include "tst_basicscreens.moc"
