// The formula screens against a real server on a fresh database of each kind: a formula entered
// with its lines and figures, changed in place, given a new version by a change of its lines,
// restored from the history, and the editor's refusals.
// Skipped when the server program has not been built.
#include "clientstate.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "formulaattachments.h"
#include "formulacopydialog.h"
#include "formulacopyscreen.h"
#include "formulaeditor.h"
#include "formulapickers.h"
#include "formulascreen.h"
#include "messages.h"
#include "models/othermodel.h"
#include "models/storagelookups.h"
#include "paramdoc.h"
#include "requirement.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "warehousefixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace Common;
using namespace Client;

using namespace Fixture;

namespace {

// A formula number as the numbering makes them: PF, the date and three digits.
const QString Restored = QStringLiteral("PF20261214001");
const QString Customer = QStringLiteral("甲客户");

void fillHeader(FormulaEditor *editor, const QString &number, const char *kindButton)
{
    type(editor, "Edit_No", number);
    child<QComboBox>(editor, "Edit_Color")->setEditText(QStringLiteral("红"));
    child<QComboBox>(editor, "Edit_Use")->setEditText(QStringLiteral("PP"));
    type(editor, "Edit_Custmer", Customer);
    child<QRadioButton>(editor, kindButton)->setChecked(true);
}

void addLine(FormulaEditor *editor, const QString &article, const QString &weight)
{
    type(editor, "Edit_Number", article);
    type(editor, "Edit_Quantity", weight);
    editor->addLine(false);
}

// The row of the formula of number in a formula list; -1 when it is not listed.
int rowOf(const DataSetModel *dataset, const QString &number)
{
    return findRow(dataset, QStringLiteral("色粉编号"), number);
}

} // namespace

class FormulaScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void editorRefusals_data();
    void editorRefusals();
    void editorTabOrder_data() { kinds(); }
    void editorTabOrder();
    void copyDialogTabOrder_data() { kinds(); }
    void copyDialogTabOrder();
    void lineRefusals_data();
    void lineRefusals();
    void escapeKeepsAFilledFormula_data() { kinds(); }
    void escapeKeepsAFilledFormula();
    void formulaVersions_data() { kinds(); }
    void formulaVersions();
    void editorReadBack_data() { kinds(); }
    void editorReadBack();
    void formulaPicker_data() { kinds(); }
    void formulaPicker();
    void attachments_data() { kinds(); }
    void attachments();

private:
    // The server of the row's database, with the customer the formulas belong to.
    static Session *use()
    {
        QFETCH(QString, kind);
        return useWith(kind, [](const QString &connection) {
            return exec(connection,
                        QStringLiteral("INSERT INTO 客户资料 (编号, 名称) VALUES (10000, ?)"),
                        {Customer});
        });
    }
};

void FormulaScreensTest::initTestCase()
{
    TINTORA_REQUIRE(Fixture::serverBuilt(), "corvesta");
    startClient();
}

// The checks on OK, in order, each with its message; the portion rule holds every kind but 色粉
// to the Finished setting, and only while CheckFinished is on.
void FormulaScreensTest::editorRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    for (const QString &kind : TestDatabases::kinds()) {
        auto row = [&](const char *name, const char *message) {
            kindRow(kind, name) << QString::fromLatin1(name) << QString::fromUtf8(message);
        };
        row("no number", "配方编号不能为空！");
        row("no colour", "颜色不能为空！");
        row("no use", "用料不能为空！");
        row("no measured weight", "实际称重不能为空！");
        row("unknown customer", "客户名称不正确！");
        row("no lines", "明细不能为空！");
        row("masterbatch 999.5", "色母或抽粒的份重必需是1000克！");
        row("coating 999.5", "色母或抽粒的份重必需是1000克！");
        row("masterbatch unchecked", "");
        row("powder 999.5", "");
    }
}

// Tab walks the formula editor row by row, each button after the box it stands beside, then the
// lines, the line editor and the commands; the editor opens on the number.
void FormulaScreensTest::editorTabOrder()
{
    QVERIFY(use());
    FormulaEditor editor(QStringLiteral("新增配方"), false);
    editor.prefill();
    QVERIFY(shown(&editor));
    const QStringList chain = tabChain(&editor);
    QCOMPARE(
        chain,
        QStringList(
            {"Edit_No",   "BtnAuto",         "Edit_Type",    "BtnPicture",    "Edit_Color",
             "Edit_Use",  "RB_SF",           "RB_SM",        "RB_CN",         "RB_TN",
             "Edit_GJNo", "Edit_CPNum",      "Edit_CPName",  "Edit_Custmer",  "Edit_RealQt",
             "BtnAdjust", "Edit_Quote",      "ComboBoxUnit", "Edit_Scale",    "Edit_Overman",
             "Edit_Addr", "Edit_Protection", "Edit_ReMark",  "frmDateTime",   "qt_spinbox_lineedit",
             "frmDBGrid", "Edit_Number",     "BtnFind",      "Edit_Quantity", "Edit_Other",
             "BtnAdd",    "BtnEdit",         "BtnDel",       "BtnOk",         "BtnCancel"}));
    QCOMPARE(editor.focusWidget()->objectName(), QStringLiteral("Edit_No"));
}

// The restore dialog of a formula copy: the fields and the kind first, the lines after them.
void FormulaScreensTest::copyDialogTabOrder()
{
    QVERIFY(use());
    FormulaCopyDialog dialog;
    QVERIFY(shown(&dialog));
    const QStringList chain = tabChain(&dialog);
    QCOMPARE(chain.mid(chain.indexOf(QStringLiteral("BtnPicture"))),
             QStringList({"BtnPicture", "frmDBGrid", "BtnOk", "BtnCancel"}));
    QCOMPARE(dialog.focusWidget()->objectName(), chain.value(0));
}

void FormulaScreensTest::editorRefusals()
{
    QVERIFY(use());
    QFETCH(QString, situation);
    QFETCH(QString, message);
    clientState().checkFinished = situation != QLatin1String("masterbatch unchecked");
    MessageRecorder messages;
    FormulaEditor editor(QStringLiteral("新增配方"), false);
    editor.prefill();
    const char *kind = situation.startsWith(QLatin1String("powder"))    ? "RB_SF"
                       : situation.startsWith(QLatin1String("coating")) ? "RB_TN"
                                                                        : "RB_SM";
    fillHeader(&editor, QStringLiteral("CHK-1"), kind);
    if (situation != QLatin1String("no lines")) {
        addLine(&editor, QStringLiteral("Y001"), QStringLiteral("599.5"));
        addLine(&editor, QStringLiteral("Y002"), QStringLiteral("400"));
    }
    if (situation == QLatin1String("no number"))
        type(&editor, "Edit_No", QStringLiteral("  "));
    else if (situation == QLatin1String("no colour"))
        child<QComboBox>(&editor, "Edit_Color")->setEditText(QString());
    else if (situation == QLatin1String("no use"))
        child<QComboBox>(&editor, "Edit_Use")->setEditText(QStringLiteral(" "));
    else if (situation == QLatin1String("no measured weight"))
        type(&editor, "Edit_RealQt", QString());
    else if (situation == QLatin1String("unknown customer"))
        type(&editor, "Edit_Custmer", QStringLiteral("无名"));
    QCOMPARE(editor.checkInput(), message.isEmpty());
    QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    clientState().checkFinished = true;
}

// The line editor refuses a line with its message and keeps the lines as they were; a 色粉
// formula takes no formula as an item.
void FormulaScreensTest::lineRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("article");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QString>("message");
    const QString incomplete = QStringLiteral("资料录入不完整！");
    for (const QString &kind : TestDatabases::kinds()) {
        kindRow(kind, "no article") << QStringLiteral(" ") << QStringLiteral("1") << incomplete;
        kindRow(kind, "no weight") << QStringLiteral("Y002") << QString() << incomplete;
        kindRow(kind, "zero") << QStringLiteral("Y002") << QStringLiteral("0") << incomplete;
        kindRow(kind, "not a number")
            << QStringLiteral("Y002") << QStringLiteral("abc") << incomplete;
        kindRow(kind, "unknown") << QStringLiteral("Y999") << QStringLiteral("1")
                                 << QStringLiteral("货号[Y999]不存在！");
        kindRow(kind, "duplicate") << QStringLiteral("Y001") << QStringLiteral("3")
                                   << QStringLiteral("明细资料有重复更新不成功！");
    }
}

void FormulaScreensTest::lineRefusals()
{
    QVERIFY(use());
    QFETCH(QString, article);
    QFETCH(QString, weight);
    QFETCH(QString, message);
    MessageRecorder messages;
    FormulaEditor editor(QStringLiteral("新增配方"), false);
    editor.prefill();
    addLine(&editor, QStringLiteral("Y001"), QStringLiteral("600"));
    QVERIFY(messages.texts().isEmpty());
    addLine(&editor, article, weight);
    QCOMPARE(messages.texts(), QStringList{message});
    QCOMPARE(editor.lines()->recordCount(), 1);
    QCOMPARE(child<QLineEdit>(&editor, "Edit_Qt")->text(), QStringLiteral("600"));
}

// A formula with its lines survives the Escape that closes a drop-down list, and the Escape
// after it asks before the formula is thrown away.
void FormulaScreensTest::escapeKeepsAFilledFormula()
{
    QVERIFY(use());
    MessageRecorder messages;
    FormulaEditor editor(QStringLiteral("新增配方"), false);
    editor.prefill();
    QVERIFY(shown(&editor));
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    QCoreApplication::processEvents();
    addLine(&editor, QStringLiteral("Y001"), QStringLiteral("600"));
    addLine(&editor, QStringLiteral("Y002"), QStringLiteral("400"));
    QCOMPARE(editor.lines()->recordCount(), 2);
    auto *kind = child<QComboBox>(&editor, "Edit_Type");
    QVERIFY(kind->count() > 0);
    kind->setFocus();
    kind->showPopup();
    QTRY_VERIFY(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(editor.isVisible());
    QVERIFY(messages.texts().isEmpty());
    messages.queueAnswer(QMessageBox::No);
    QTest::keyClick(kind, Qt::Key_Escape);
    QVERIFY(editor.isVisible());
    QCOMPARE(editor.lines()->recordCount(), 2);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("输入的资料尚未保存，确定要放弃吗？")});
    messages.queueAnswer(QMessageBox::Yes);
    QTest::keyClick(kind, Qt::Key_Escape);
    QVERIFY(!editor.isVisible());
}

// A formula from entry through the list: its figures in the editor, a change that keeps its
// article number, a change of its lines that makes a new version with a history row, and the
// restore of that version from the history.
void FormulaScreensTest::formulaVersions()
{
    Session *session = use();
    QVERIFY(session);
    MessageRecorder messages;
    clientState().finishedTemplate.clear();
    FormulaScreen screen;
    QVERIFY(shown(&screen));

    DialogScript script;
    script.add([&](QDialog *dialog) {
        auto *editor = static_cast<FormulaEditor *>(dialog);
        fillHeader(editor, QStringLiteral("F-100"), "RB_SM");
        addLine(editor, QStringLiteral("Y001"), QStringLiteral("600"));
        addLine(editor, QStringLiteral("Y002"), QStringLiteral("400"));
        QCOMPARE(child<QLineEdit>(editor, "Edit_Qt")->text(), QStringLiteral("1000"));
        QCOMPARE(child<QLineEdit>(editor, "Edit_RealQt")->text(), QStringLiteral("1000"));
        QCOMPARE(editor->lines()->value(1, QStringLiteral("行号")).toInt(), 2);
        // 600 × 0.02 + 400 × 0.04 = 28 per portion of 1000 g.
        editor->toggleTotals();
        QCOMPARE(child<QLabel>(editor, "Label15")->text(),
                 QStringLiteral("合计：28.00/份 28.00/KG"));
        type(editor, "Edit_Quote", QStringLiteral("38"));
        editor->showSalePrice();
        QCOMPARE(child<QLabel>(editor, "Label18")->text(), QStringLiteral("38.00/KG"));
        child<QComboBox>(editor, "ComboBoxUnit")->setCurrentText(QStringLiteral("公斤"));
        editor->showSalePrice();
        QCOMPARE(child<QLabel>(editor, "Label18")->text(), QStringLiteral("38.00/份"));
        click(dialog, "BtnOk");
    });
    // Saving opens the next formula at once, prefilled from the one just saved. Under the same
    // number the server refuses it: the editor stays open with its lines.
    script.add([&messages](QDialog *dialog) {
        auto *editor = static_cast<FormulaEditor *>(dialog);
        QCOMPARE(child<QLineEdit>(dialog, "Edit_No")->text(), QString());
        QCOMPARE(child<QComboBox>(dialog, "Edit_Color")->currentText(), QStringLiteral("红"));
        QVERIFY(child<QRadioButton>(dialog, "RB_SM")->isChecked());
        QCOMPARE(editor->lines()->recordCount(), 0);
        // Moving on from a number in use says so; a message or closing the editor does not.
        auto *number = child<QLineEdit>(dialog, "Edit_No");
        dialog->activateWindow();
        number->setFocus();
        QTRY_VERIFY(number->hasFocus());
        fillHeader(editor, QStringLiteral("F-100"), "RB_SM");
        QTest::keyClick(number, Qt::Key_Tab);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("配方编号已经存在！")});
        messages.clear();
        number->setFocus();
        addLine(editor, QStringLiteral("Y001"), QStringLiteral("1000"));
        click(dialog, "BtnOk");
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("记录已经存在!")});
        QVERIFY(dialog->isVisible() && !editor->accepted());
        QCOMPARE(editor->lines()->recordCount(), 1);
        click(dialog, "BtnCancel");
    });
    screen.addRecord();
    QVERIFY(waitForSteps(script));
    // 取消 on the refused formula asks before its input is thrown away.
    QCOMPARE(messages.texts(),
             (QStringList{QStringLiteral("记录已经存在!"),
                          QStringLiteral("输入的资料尚未保存，确定要放弃吗？")}));
    messages.clear();
    int row = rowOf(screen.dataset(), QStringLiteral("F-100"));
    QVERIFY(row >= 0);
    const QString firstId = screen.dataset()->text(row, QStringLiteral("物料编号"));
    QCOMPARE(screen.dataset()->text(row, QStringLiteral("分类")), QStringLiteral("色母"));

    // Each printout of the selected formula with its lines.
    screen.grid()->clearSelection();
    screen.grid()->selectRow(row);
    screen.loadDetails();
    for (int i = 0; i < screen.reportCombo()->count(); ++i) {
        screen.reportCombo()->setCurrentIndex(i);
        const QString report = screen.reportCombo()->currentText();
        QVERIFY2(printsPdf([&] { screen.printFormulas(); },
                           session->server.folder() + QLatin1Char('/') + report
                               + QStringLiteral(".pdf")),
                 qPrintable(report));
    }

    // The sale price became a quote line of the customer, which the editor shows again.
    QString quote;
    StorageLookups lookups;
    QVERIFY(lookups.findQuotePrice(QStringLiteral("F-100"), Customer, quote));

    // Changed without touching the lines: the same article, updated in place.
    DialogScript inPlace;
    inPlace.add([&](QDialog *dialog) {
        auto *editor = static_cast<FormulaEditor *>(dialog);
        QCOMPARE(editor->lines()->recordCount(), 2);
        QCOMPARE(child<QLineEdit>(editor, "Edit_Quote")->text(), QStringLiteral("38"));
        QCOMPARE(child<QComboBox>(editor, "ComboBoxUnit")->currentText(), QStringLiteral("公斤"));
        QVERIFY(child<QRadioButton>(editor, "RB_SM")->isChecked());
        // A loaded value longer than its box shows its start.
        QCOMPARE(child<QLineEdit>(editor, "Edit_Custmer")->text(), Customer);
        QCOMPARE(child<QLineEdit>(editor, "Edit_Custmer")->cursorPosition(), 0);
        type(editor, "Edit_ReMark", QStringLiteral("改过"));
        type(editor, "Edit_Quote", QStringLiteral("0"));
        click(dialog, "BtnOk");
    });
    screen.grid()->clearSelection();
    screen.grid()->selectRow(row);
    screen.editRecord();
    QVERIFY(waitForSteps(inPlace));
    QCOMPARE(messages.texts(), QStringList());
    row = rowOf(screen.dataset(), QStringLiteral("F-100"));
    QCOMPARE(screen.dataset()->text(row, QStringLiteral("物料编号")), firstId);
    QCOMPARE(screen.dataset()->text(row, QStringLiteral("备注")), QStringLiteral("改过"));

    // Rescaled lines: a new current formula, the old one kept as version @V001.
    DialogScript rescaled;
    rescaled.add([&](QDialog *dialog) {
        auto *editor = static_cast<FormulaEditor *>(dialog);
        editor->rescaleLines(QStringLiteral("abc"));
        QCOMPARE(child<QLineEdit>(editor, "Edit_Qt")->text(), QStringLiteral("1000"));
        editor->rescaleLines(QStringLiteral("500"));
        QCOMPARE(child<QLineEdit>(editor, "Edit_Qt")->text(), QStringLiteral("500"));
        child<QRadioButton>(editor, "RB_SF")->setChecked(true);
        // No sale price: no quote line, so nothing holds the formula when it is deleted.
        type(editor, "Edit_Quote", QStringLiteral("0"));
        click(dialog, "BtnOk");
    });
    screen.grid()->clearSelection();
    screen.grid()->selectRow(row);
    screen.editRecord();
    QVERIFY(waitForSteps(rescaled));
    QCOMPARE(messages.texts(), QStringList());
    row = rowOf(screen.dataset(), QStringLiteral("F-100"));
    QVERIFY(row >= 0);
    QVERIFY(screen.dataset()->text(row, QStringLiteral("物料编号")) != firstId);
    QCOMPARE(screen.dataset()->text(row, QStringLiteral("份重")).toDouble(), 500.0);
    QCOMPARE(rowOf(screen.dataset(), QStringLiteral("F-100@V001")), -1);

    FormulaScreen history(true);
    QVERIFY(shown(&history));
    const int version = rowOf(history.dataset(), QStringLiteral("F-100@V001"));
    QVERIFY(version >= 0);
    QCOMPARE(history.dataset()->text(version, QStringLiteral("物料编号")), firstId);

    // Restored without new lines under a new number: the version becomes current again.
    DialogScript restore;
    restore.add([&](QDialog *dialog) {
        auto *editor = static_cast<FormulaEditor *>(dialog);
        QCOMPARE(editor->lines()->recordCount(), 2);
        QCOMPARE(editor->lines()->value(0, QStringLiteral("重量")).toDouble(), 600.0);
        type(editor, "Edit_No", QStringLiteral("F-100-OLD"));
        click(dialog, "BtnOk");
    });
    history.grid()->clearSelection();
    history.grid()->selectRow(version);
    history.editRecord();
    QVERIFY(waitForSteps(restore));
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(rowOf(history.dataset(), QStringLiteral("F-100@V001")), -1);
    screen.loadPage(1);
    row = rowOf(screen.dataset(), QStringLiteral("F-100-OLD"));
    QVERIFY(row >= 0);
    QCOMPARE(screen.dataset()->text(row, QStringLiteral("物料编号")), firstId);

    // Two selected rows change nothing: no dialog runs.
    DialogScript none;
    screen.grid()->clearSelection();
    screen.grid()->selectAll();
    screen.editRecord();
    QVERIFY(none.ran().isEmpty());

    // Deleted after its question: the formula is kept as a copy.
    messages.queueAnswer(QMessageBox::Yes);
    screen.grid()->clearSelection();
    screen.grid()->selectRow(rowOf(screen.dataset(), QStringLiteral("F-100")));
    screen.deleteRecords();
    QCOMPARE(messages.texts(),
             QStringList{QStringLiteral("确定要删除[ F-100 ]这条记录吗？或者取消删除过程？")});
    QCOMPARE(rowOf(screen.dataset(), QStringLiteral("F-100")), -1);
    messages.clear();

    FormulaCopyScreen copies;
    QVERIFY(shown(&copies));
    const int copy = rowOf(copies.dataset(), QStringLiteral("F-100"));
    QVERIFY(copy >= 0);

    // Restored under a number in use: refused; under a free one as long as the numbering makes
    // them: a formula again under that whole number, the copy gone.
    DialogScript restoreCopy;
    for (const QString &number : {QStringLiteral("F-100-OLD"), Restored}) {
        restoreCopy.add([number](QDialog *dialog) {
            auto *entry = static_cast<FormulaCopyDialog *>(dialog);
            QCOMPARE(entry->lines()->recordCount(), 2);
            QVERIFY(child<QLineEdit>(dialog, "Edit_Qt")->isReadOnly());
            QCOMPARE(child<QLineEdit>(dialog, "Edit_Qt")->text(), QStringLiteral("500"));
            QComboBox *customer = child<QComboBox>(dialog, "Edit_Custmer");
            QCOMPARE(customer->currentText(), Customer);
            customer->setEditText(QStringLiteral("无名"));
            QVERIFY(!entry->checkInput());
            customer->setEditText(Customer);
            type(dialog, "Edit_No", number);
            click(dialog, "BtnOk");
        });
    }
    copies.grid()->clearSelection();
    copies.grid()->selectRow(copy);
    copies.editRecord();
    QCOMPARE(messages.texts(),
             QStringList({QStringLiteral("客户名称不正确！"), QStringLiteral("记录已经存在!")}));
    copies.grid()->selectRow(copy);
    copies.editRecord();
    QVERIFY(waitForSteps(restoreCopy));
    QCOMPARE(rowOf(copies.dataset(), QStringLiteral("F-100")), -1);
    screen.loadPage(1);
    row = rowOf(screen.dataset(), Restored);
    QVERIFY(row >= 0);
    QCOMPARE(screen.dataset()->text(row, QStringLiteral("分类")), QStringLiteral("色粉"));
    screen.grid()->setCurrentIndex(QModelIndex());
    screen.grid()->selectRow(row);
    screen.loadDetails();
    QCOMPARE(screen.lines()->recordCount(), 2);

    // The kind and customer filters.
    screen.kindCombo()->setCurrentText(QStringLiteral("色母"));
    screen.loadPage(1);
    QVERIFY(rowOf(screen.dataset(), QStringLiteral("F-100-OLD")) >= 0);
    QCOMPARE(rowOf(screen.dataset(), Restored), -1);
    screen.kindCombo()->setCurrentIndex(0);
    screen.customerEdit()->setText(QStringLiteral("无名"));
    screen.loadPage(1);
    QCOMPARE(screen.dataset()->recordCount(), 0);
    screen.customerEdit()->setText(Customer);
    screen.loadPage(1);
    QVERIFY(rowOf(screen.dataset(), Restored) >= 0);
}

// What a closed editor hands back and keeps: a cancelled new formula changes neither the
// template nor the last customer; the template prefills the next new formula (without its
// number, remark and price); a positive sale price asks for a quote with a fresh quote number, a price
// of 0 or a non-number asks for none; a number in use is reported on leaving the field of a new
// formula only.
void FormulaScreensTest::editorReadBack()
{
    QVERIFY(use());
    MessageRecorder messages;
    clientState().finishedTemplate.clear();
    clientState().lastCustomer.clear();
    QString document;
    DialogScript first;
    first.add([](QDialog *dialog) {
        fillHeader(static_cast<FormulaEditor *>(dialog), QStringLiteral("T-1"), "RB_CN");
        type(dialog, "Edit_ReMark", QStringLiteral("样"));
        type(dialog, "Edit_Quote", QStringLiteral("12.5"));
        click(dialog, "BtnCancel");
    });
    QVERIFY(!newFinished(document));
    QCOMPARE(ParamDoc::getParam(document, QStringLiteral("创建报价单")), QStringLiteral("True"));
    QVERIFY(!ParamDoc::getParam(document, QStringLiteral("报价单号")).isEmpty());
    QCOMPARE(ParamDoc::getParam(document, QStringLiteral("报价单位")), QStringLiteral("份"));
    QCOMPARE(ParamDoc::getParam(document, QStringLiteral("客户")), QStringLiteral("10000"));
    QVERIFY(clientState().finishedTemplate.isEmpty());
    QVERIFY(clientState().lastCustomer.isEmpty());
    // As a confirmed formula leaves them.
    clientState().finishedTemplate = document;
    clientState().lastCustomer = Customer;

    for (const QString &price : {QStringLiteral("0"), QStringLiteral("abc")}) {
        DialogScript next;
        next.add([price](QDialog *dialog) {
            QCOMPARE(child<QLineEdit>(dialog, "Edit_No")->text(), QString());
            QCOMPARE(child<QLineEdit>(dialog, "Edit_ReMark")->text(), QString());
            QCOMPARE(child<QLineEdit>(dialog, "Edit_Quote")->text(), QStringLiteral("0"));
            QCOMPARE(child<QLineEdit>(dialog, "Edit_Custmer")->text(), Customer);
            QCOMPARE(child<QComboBox>(dialog, "Edit_Color")->currentText(), QStringLiteral("红"));
            QVERIFY(child<QRadioButton>(dialog, "RB_CN")->isChecked());
            QVERIFY(child<QComboBox>(dialog, "ComboBoxWise")->isEnabled());
            type(dialog, "Edit_Quote", price);
        });
        QVERIFY(!newFinished(document));
        QCOMPARE(ParamDoc::getParam(document, QStringLiteral("创建报价单")),
                 QStringLiteral("False"));
        QVERIFY(!document.contains(QStringLiteral("报价单号")));
    }
    // The dialog whose price was typed over asked before it was thrown away.
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("输入的资料尚未保存，确定要放弃吗？")});
    messages.clear();

    FormulaEditor fresh(QStringLiteral("新增配方"), false);
    type(&fresh, "Edit_No", Restored);
    fresh.checkNumber();
    FormulaEditor existing(QStringLiteral("修改配方"), true);
    type(&existing, "Edit_No", Restored);
    existing.checkNumber();
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("配方编号已经存在！")});

    // With the kilogram as base unit a first new formula is a 色母 priced per kilogram.
    clientState().finishedTemplate.clear();
    clientState().gramIsBase = false;
    clientState().baseUnit = QStringLiteral("公斤");
    FormulaEditor kilogram(QStringLiteral("新增配方"), false);
    kilogram.prefill();
    clientState().gramIsBase = true;
    clientState().baseUnit = QStringLiteral("克");
    QVERIFY(child<QRadioButton>(&kilogram, "RB_SM")->isChecked());
    // A click on a caption selects its kind; only 色粉 leaves the 方式 list disabled.
    QTest::mouseClick(child<QLabel>(&kilogram, "Label_SF"), Qt::LeftButton);
    QVERIFY(child<QRadioButton>(&kilogram, "RB_SF")->isChecked());
    QVERIFY(!child<QComboBox>(&kilogram, "ComboBoxWise")->isEnabled());
    QTest::mouseClick(child<QLabel>(&kilogram, "Label19"), Qt::LeftButton);
    QVERIFY(child<QRadioButton>(&kilogram, "RB_TN")->isChecked());
    QVERIFY(child<QComboBox>(&kilogram, "ComboBoxWise")->isEnabled());
    QCOMPARE(child<QComboBox>(&kilogram, "ComboBoxUnit")->currentText(), QStringLiteral("公斤"));
    QCOMPARE(child<QLabel>(&kilogram, "Lab_Prompt")->text(),
             QStringLiteral("注意：明细计量单位为公斤"));
}

// The picker answers true only after a double click; the caller's document holds the current row
// either way.
void FormulaScreensTest::formulaPicker()
{
    QVERIFY(use());
    for (const bool choose : {true, false}) {
        DialogScript script;
        script.add([choose](QDialog *dialog) {
            auto *picker = static_cast<FormulaPicker *>(dialog);
            picker->keyEdit()->setText(Restored);
            picker->loadPage(1);
            QCOMPARE(picker->dataset()->recordCount(), 1);
            QVERIFY(!picker->dataset()->isFieldVisible(QStringLiteral("物料编号")));
            picker->grid()->setCurrentIndex(picker->grid()->model()->index(0, 0));
            if (choose)
                emit picker->grid()->doubleClicked(picker->grid()->currentIndex());
        });
        QString row;
        QCOMPARE(selectFinished(row), choose);
        QCOMPARE(ParamDoc::getParam(row, QStringLiteral("色粉编号")), Restored);
        QCOMPARE(ParamDoc::getParam(row, QStringLiteral("客户名称")), Customer);
    }
}

// The attachment list: names from the text, a name listed in another letter case refused with
// the rest of that choice, removal renumbers, and 提交 uploads the added files into the formula's
// folder; closing without 提交 leaves the caller's text as it was.
void FormulaScreensTest::attachments()
{
    QVERIFY(use());
    QTemporaryDir dir;
    const QString folder
        = QStringLiteral("AT-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    auto file = [&dir](const char *name) {
        return TestFiles::writeIn(dir, QString::fromLatin1(name), QByteArray("data of ") + name);
    };
    MessageRecorder messages;
    FormulaAttachments dialog(folder, QStringLiteral("a.png|b.txt"));
    QCOMPARE(dialog.names(), QStringList({QStringLiteral("a.png"), QStringLiteral("b.txt")}));
    QCOMPARE(dialog.view()->topLevelItem(1)->text(0), QStringLiteral("2"));
    dialog.addFiles({file("c.txt"), file("A.PNG"), file("d.txt")});
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("文件已存在！")});
    QCOMPARE(dialog.names().size(), 3);
    dialog.addFiles({file("d.txt")});
    dialog.view()->topLevelItem(0)->setSelected(true);
    dialog.removeSelected();
    QCOMPARE(dialog.view()->topLevelItem(0)->text(0), QStringLiteral("1"));
    QCOMPARE(dialog.view()->topLevelItem(2)->text(0), QStringLiteral("3"));

    DialogScript progress;
    progress.add([](QDialog *d) { QTRY_VERIFY(!d->isVisible()); });
    dialog.submit();
    QVERIFY(dialog.accepted());
    QCOMPARE(dialog.listText(), QStringLiteral("b.txt|c.txt|d.txt"));
    OtherModel model;
    const QString fetched = model.getAttachment(folder, QStringLiteral("d.txt"));
    QCOMPARE(TestFiles::read(fetched), QByteArray("data of d.txt"));

    DialogScript closed;
    closed.add(
        [&](QDialog *d) { static_cast<FormulaAttachments *>(d)->addFiles({file("e.txt")}); });
    QString list = QStringLiteral("b.txt");
    QVERIFY(!showAttachments(folder, list));
    QCOMPARE(list, QStringLiteral("b.txt"));
}

QTEST_MAIN(FormulaScreensTest)
#include "tst_formulascreens.moc"
