// The customer quote screens against a real server on a fresh database of each kind: a quote
// from entry (customer details, costs of a raw material and of a formula, the dialog's refusals)
// through the list, the query of quoted lines, editing and deletion.
// Skipped when the server program has not been built.
#include "clientstate.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "formulaeditor.h"
#include "formulapickers.h"
#include "messages.h"
#include "paramdoc.h"
#include "quotedialog.h"
#include "quotescreen.h"
#include "requirement.h"
#include "screens/commandmodel.h"
#include "warehousefixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

using namespace Common;
using namespace Client;

using namespace Fixture;

namespace {

// One name is shared by the customer row, the formula, the quote, the query filter and the picker
// parameters, so that all of them refer to the same customer.
const QString Customer = QStringLiteral("乙客户");

// A 色母 formula QF-1 of 600 g Y001 and 400 g Y002, saved through the editor's read-back.
bool addFormula()
{
    FormulaEditor editor(QStringLiteral("新增配方"), false);
    editor.prefill();
    type(&editor, "Edit_No", QStringLiteral("QF-1"));
    child<QComboBox>(&editor, "Edit_Color")->setEditText(QStringLiteral("蓝"));
    child<QComboBox>(&editor, "Edit_Use")->setEditText(QStringLiteral("PE"));
    type(&editor, "Edit_Custmer", Customer);
    child<QRadioButton>(&editor, "RB_SM")->setChecked(true);
    // The two weights add up to 1000, which is the portion weight the quote line of QF-1 is later
    // expected to show. Each pass fills article and weight and then adds the line, so the fields
    // must be set again before the next one.
    for (const auto &[article, weight] : {std::pair{"Y001", "600"}, std::pair{"Y002", "400"}}) {
        type(&editor, "Edit_Number", QString::fromLatin1(article));
        type(&editor, "Edit_Quantity", QString::fromLatin1(weight));
        editor.addLine(false);
    }
    // A refused formula makes the fixture setup return false, because the lambda in use() passes
    // this result on.
    if (!editor.checkInput())
        return false;
    QString reply;
    // Only success or failure is reported; the text in reply is dropped.
    return CommandModel(FormulaEditor::FunctionCode).add(editor.readDocument(), reply);
}

// Enters one line the way a user would: article, cost lookup, price, add. An empty price is
// allowed here, since the test uses it to provoke a refusal. The unit is left as the dialog has
// it, so a caller needing another one sets the fields itself.
void addQuoteLine(QuoteDialog *dialog, const QString &article, const QString &price)
{
    dialog->articleEdit()->setText(article);
    dialog->showCost();
    dialog->priceEdit()->setText(price);
    dialog->addLine(false);
}

} // namespace

// Qt Test runs the slots. The kind column from the data slot reaches use() through QFETCH, so
// quoteLifecycle runs once per database kind, and its steps build on each other: the quote entered
// first is the one queried, picked, edited and deleted.
class QuoteScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void quoteLifecycle_data() { kinds(); }
    void quoteLifecycle();

private:
    // Must be called from a data-driven test, because QFETCH reads the current row. The customer
    // row is inserted before the formula, and && skips the formula if the insert fails. The
    // contact, payment, invoice and currency values given here are what the dialog must later copy
    // into the quote.
    static Session *use()
    {
        QFETCH(QString, kind);
        return useWith(kind, [](const QString &connection) {
            return exec(
                       connection,
                       QStringLiteral("INSERT INTO 客户资料 (编号, 名称, 联系人, 付款, 发票, 币别) "
                                      "VALUES (10001, ?, ?, ?, ?, ?)"),
                       {Customer,
                        QStringLiteral("王经理"),
                        QStringLiteral("月结"),
                        QStringLiteral("普通"),
                        QStringLiteral("人民币")})
                   && addFormula();
        });
    }
};

void QuoteScreensTest::initTestCase()
{
    TINTORA_REQUIRE(Fixture::serverBuilt(), "corvesta");
    startClient();
}

void QuoteScreensTest::quoteLifecycle()
{
    // A null session ends the test here, and session->server is needed again below for the PDF
    // paths.
    Session *session = use();
    QVERIFY(session);
    MessageRecorder messages;
    // Client state is shared by the screens, so the values this test depends on are set before any
    // screen is built. The warehouse must then show up both in the list screen and in the entry
    // dialog.
    clientState().quoteTemplate.clear();
    clientState().defaultStorge = QStringLiteral("主仓库");
    QuoteScreen screen;
    QVERIFY(shown(&screen));
    // Counts are compared relative to this one: one more after saving, the same again after
    // deletion.
    const int before = screen.dataset()->recordCount();
    // findText gives -1 when there is no such entry, so this screen must not offer the choice of
    // all warehouses.
    QCOMPARE(screen.warehouseCombo()->findText(QStringLiteral("全部仓库")), -1);
    QCOMPARE(screen.warehouseCombo()->currentText(), QStringLiteral("主仓库"));

    QString number;
    DialogScript script;
    // The step is queued before addRecord opens the dialog. A failing QVERIFY or QCOMPARE inside
    // it returns from the lambda only, not from the test function.
    script.add([&](QDialog *dialog) {
        auto *entry = static_cast<QuoteDialog *>(dialog);
        QCOMPARE(entry->edit(QStringLiteral("fm"))->text(), QStringLiteral("system"));
        QCOMPARE(entry->combo(QStringLiteral("仓库"))->currentText(), QStringLiteral("主仓库"));
        QComboBox *customer = entry->combo(QStringLiteral("客户"));
        customer->setCurrentText(Customer);
        // Called directly after the text is set; it fills the contact and builds the remark from
        // the customer's payment, invoice and currency.
        entry->customerChosen();
        QCOMPARE(entry->edit(QStringLiteral("attn"))->text(), QStringLiteral("王经理"));
        QCOMPARE(entry->edit(QStringLiteral("备注"))->text(),
                 QStringLiteral("付款:月结 发票:普通 币别:人民币"));
        // The first OK is refused for the missing quote number. BtnSelFirst then supplies one, so
        // the second OK gets further and is refused for having no lines.
        click(dialog, "BtnOk");
        click(dialog, "BtnSelFirst");
        number = entry->edit(QStringLiteral("报价单号"))->text();
        QVERIFY(!number.isEmpty());
        click(dialog, "BtnOk");

        // Two refusals that must leave the line list empty: Y001 without a price is incomplete,
        // and Y999 does not exist. The next accepted line is therefore row 0.
        addQuoteLine(entry, QStringLiteral("Y001"), QString());
        addQuoteLine(entry, QStringLiteral("Y999"), QStringLiteral("1"));
        // A raw material: its stock cost per base unit; quoted per 份 it is stored per 克.
        entry->articleEdit()->setText(QStringLiteral("Y001"));
        entry->showCost();
        QCOMPARE(entry->costEdit()->text(), QStringLiteral("0.02/克"));
        entry->unitCombo()->setCurrentText(QStringLiteral("份"));
        entry->priceEdit()->setText(QStringLiteral("0.05"));
        entry->addLine(false);
        QCOMPARE(entry->lines()->text(0, QStringLiteral("单位")), QStringLiteral("克"));
        QCOMPARE(entry->lines()->value(0, QStringLiteral("成本")).toDouble(), 0.02);
        // A 色母 formula: the cost of a portion, quoted per 公斤.
        addQuoteLine(entry, QStringLiteral("QF-1"), QStringLiteral("40"));
        QVERIFY(entry->costEdit()->text().endsWith(QStringLiteral("/公斤")));
        QCOMPARE(entry->lines()->text(1, QStringLiteral("单位")), QStringLiteral("公斤"));
        // 600 + 400 from the formula's two lines.
        QCOMPARE(entry->lines()->value(1, QStringLiteral("份重")).toDouble(), 1000.0);
        // The price is filled in, so the refusal comes from Y001 already being on row 0; the count
        // stays at 2.
        addQuoteLine(entry, QStringLiteral("Y001"), QStringLiteral("1"));
        QCOMPARE(entry->lines()->recordCount(), 2);
        // Without the price right leaving the article shows no cost; a click on a line does.
        const QString shown = entry->costEdit()->text();
        clientState().priceRight = false;
        entry->articleEdit()->setText(QStringLiteral("Y002"));
        entry->showCost();
        QCOMPARE(entry->costEdit()->text(), shown);
        // Selecting a row in code does not emit clicked, hence the direct call to lineClicked. Row
        // 1 is QF-1, which replaces the Y002 typed above.
        entry->linesGrid()->selectRow(1);
        entry->lineClicked();
        clientState().priceRight = true;
        QCOMPARE(entry->articleEdit()->text(), QStringLiteral("QF-1"));
        QVERIFY(entry->costEdit()->text().endsWith(QStringLiteral("/公斤")));
        click(dialog, "BtnOk");
    });
    // Saving opens the next quote at once; cancelling it ends the run.
    script.add([](QDialog *dialog) { click(dialog, "BtnCancel"); });
    screen.addRecord();
    QVERIFY(waitForSteps(script));
    // The refusals in the order the step provoked them. The exact match also shows that the final
    // save raised no further message.
    QCOMPARE(messages.texts(),
             QStringList({QStringLiteral("报价单号不能为空！"),
                          QStringLiteral("明细不能为空！"),
                          QStringLiteral("资料录入不完整！"),
                          QStringLiteral("配方编号[Y999]不存在！"),
                          QStringLiteral("明细资料有重复更新不成功！")}));
    QCOMPARE(clientState().lastCustomer, Customer);
    // Only one record is added, so the cancelled second dialog stored nothing. The new quote is
    // expected in row 0, which the steps below rely on.
    QCOMPARE(screen.dataset()->recordCount(), before + 1);
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("报价单号")), number);
    screen.grid()->setCurrentIndex(screen.grid()->model()->index(0, 0));
    screen.loadDetails();
    QCOMPARE(screen.lines()->recordCount(), 2);

    // Every quoted line of the customer in the date range.
    QuoteQueryScreen query;
    QVERIFY(shown(&query));
    // The date range keeps its initial values, which must include the quote just saved. Both of
    // its lines, Y001 and QF-1, are found.
    query.customerCombo()->setCurrentText(Customer);
    query.query();
    QCOMPARE(query.dataset()->recordCount(), 2);
    QCOMPARE(query.statusText(), QStringLiteral("记录总数：2"));
    QVERIFY(printsPdf([&] { screen.print(); },
                      session->server.folder() + QStringLiteral("/quote.pdf")));
    QVERIFY(printsPdf([&] { query.print(); },
                      session->server.folder() + QStringLiteral("/quotelines.pdf")));

    // The quote-line picker lists the article's quoted lines with the price to take over.
    DialogScript pick;
    pick.add([](QDialog *dialog) {
        auto *picker = static_cast<QuotePicker *>(dialog);
        QCOMPARE(picker->dataset()->recordCount(), 1);
        picker->grid()->setCurrentIndex(picker->grid()->model()->index(0, 0));
        // The double click is emitted by hand on the current index, so the row has to be made
        // current first.
        emit picker->grid()->doubleClicked(picker->grid()->currentIndex());
    });
    QString picked;
    ParamDoc::setParam(picked, QStringLiteral("货号"), QStringLiteral("QF-1"));
    ParamDoc::setParam(picked, QStringLiteral("客户"), Customer);
    // The same string carries the request in and the result out: article and customer go in, and
    // price 40 and unit 公斤 come back from the QF-1 line.
    QVERIFY(selectQuote(picked));
    QCOMPARE(ParamDoc::getParam(picked, QStringLiteral("单价")).toDouble(), 40.0);
    QCOMPARE(ParamDoc::getParam(picked, QStringLiteral("单位")), QStringLiteral("公斤"));

    // Edited: the customer is fixed, the remark changes.
    messages.clear();
    DialogScript edit;
    edit.add([&](QDialog *dialog) {
        auto *entry = static_cast<QuoteDialog *>(dialog);
        QVERIFY(!entry->combo(QStringLiteral("客户"))->isEnabled());
        QCOMPARE(entry->combo(QStringLiteral("客户"))->currentText(), Customer);
        QCOMPARE(entry->lines()->recordCount(), 2);
        type(dialog, "Edit_ReMark", QStringLiteral("含税"));
        click(dialog, "BtnOk");
    });
    // Clearing first leaves row 0 as the only selected row, whatever was selected before.
    screen.grid()->clearSelection();
    screen.grid()->selectRow(0);
    screen.editRecord();
    QVERIFY(waitForSteps(edit));
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("备注")), QStringLiteral("含税"));
    // After the edit the grid must still stand on the edited quote.
    QCOMPARE(screen.grid()->currentIndex().row(), 0);

    // The answer is queued before deleteRecords, because the confirmation is asked during that
    // call.
    messages.queueAnswer(QMessageBox::Yes);
    screen.grid()->clearSelection();
    screen.grid()->selectRow(0);
    screen.deleteRecords();
    QCOMPARE(messages.texts(),
             QStringList{QStringLiteral("确定要删除[ ") + number
                         + QStringLiteral(" ]这条记录吗？或者取消删除过程？")});
    QCOMPARE(screen.dataset()->recordCount(), before);
}

// The .moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file rather than in a header.
QTEST_MAIN(QuoteScreensTest)
#include "tst_quotescreens.moc"
