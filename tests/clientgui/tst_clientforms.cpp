// Client base forms, own controls, small dialogs and the record viewer, without a server.
#include "clientapp.h"
#include "clientstate.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "forms/aboutdialog.h"
#include "forms/basicdbform.h"
#include "forms/basicform.h"
#include "forms/gridmodel.h"
#include "forms/inputdialog.h"
#include "forms/progressdialog.h"
#include "forms/recordviewer.h"
#include "forms/shareddata.h"
#include "messages.h"
#include "screens/entrydialog.h"
#include "widgets/balloonhint.h"
#include "widgets/rightstree.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

using namespace Common;
using namespace Client;

namespace {

// A form of the family with an edit, a combo box, a memo and two date pickers.
class SampleForm : public BasicForm
{
public:
    // The child widgets are field initialisers, so they exist before this body runs. The body
    // arranges them, gives them the names and properties the set-up looks at, and only then calls
    // setupForm().
    SampleForm()
    {
        auto *layout = new QVBoxLayout(this);
        // The list repeats the order of the fields below. Qt's default focus chain follows the
        // order in which children are created, so the order on screen and the order of the focus
        // walk agree.
        for (QWidget *w : std::initializer_list<QWidget *>{
                 first, combo, second, memo, disabled, queryDate, keptDate, dateCheck}) {
            layout->addWidget(w);
        }
        combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
        disabled->setEnabled(false);
        // The tag must be there before setupForm(). focusColoursAndDates() expects the picker with
        // tag 1 to be moved to the start of the query period and the one with tag 3 to keep its
        // date.
        queryDate->setProperty("tag", 1);
        keptDate->setProperty("tag", 3);
        // A fixed date far from today, so that a picker overwritten by the set-up cannot match it
        // by chance.
        keptDate->setDate(QDate(2001, 2, 3));
        dateCheck->setObjectName(QStringLiteral("LAB_DATE"));
        // Comes after the children, tags and names are in place. unwire() has to follow it,
        // because it takes the memo out of the handling that the set-up installs.
        setupForm();
        unwire(memo);
    }

    // Each widget has the form as its parent and is deleted with it, so nothing here is deleted by
    // hand. Changing the order of these fields changes the focus order that enterMovesFocus()
    // checks.
    QLineEdit *first = new QLineEdit(this);
    QComboBox *combo = new QComboBox(this);
    QLineEdit *second = new QLineEdit(this);
    QPlainTextEdit *memo = new QPlainTextEdit(this);
    QLineEdit *disabled = new QLineEdit(this);
    QDateEdit *queryDate = new QDateEdit(this);
    QDateEdit *keptDate = new QDateEdit(this);
    QCheckBox *dateCheck = new QCheckBox(this);
};

// It has no children when setupForm() runs. The tests create their grids afterwards and connect
// each one to its data with attachGrid().
class SampleDBForm : public BasicDBForm
{
public:
    SampleDBForm() { setupForm(); }
};

// Builds the XML that DataSetModel::loadXml() takes. Every field is a string field, and the values
// of a row go in the order of the field names. With no rows the packet still carries its fields,
// which recordViewerNavigation() uses for an empty master.
QString packet(const QStringList &fields, const QList<QStringList> &rows)
{
    DataPacket p;
    for (const QString &field : fields)
        p.addField(field, DataPacket::FieldType::String, 64);
    for (const QStringList &row : rows) {
        QVariantList values;
        // A null QString becomes a null value and an empty one stays an empty text, so a caller
        // can write either.
        for (const QString &value : row)
            values.append(value.isNull() ? QVariant() : QVariant(value));
        p.appendRow(values);
    }
    return p.toXml();
}

// Writes the node's own mark and then those of its children, depth first. A root R with a checked
// child A and an unchecked child B gives "110".
QString marks(const QTreeWidgetItem *item)
{
    QString text = RightsTree::isChecked(item) ? QStringLiteral("1") : QStringLiteral("0");
    for (int i = 0; i < item->childCount(); ++i)
        text += marks(item->child(i));
    return text;
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot whose name ends in _data is
// not a test itself: it fills the table whose rows are fed one by one to the test of the same
// name.
class ClientFormsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and before each of its data rows, so a price
    // right or query period set by one test does not reach the next.
    void init() { resetClientState(); }

    void rightsPropagation_data();
    void rightsPropagation();
    void enterMovesFocus();
    void focusColoursAndDates();
    void normalizeEdits_data();
    void normalizeEdits();
    void numberBoxNamesItsField();
    void figuresReadOnlyAndLegible();
    void entryDialogGuardsInput_data();
    void entryDialogGuardsInput();
    void escapeClosesDropDownOnly();
    void balloonTitle();
    void gridHidesPricesAndFilters();
    void gridFitsWidestText_data();
    void gridFitsWidestText();
    void workbook();
    void exportToExcel();
    void wheelPagesFocusedGrid();
    void recordViewerEscapesAndTotals();
    void recordViewerNavigation();
    void progressRunsJobOnce();
    void inputBoxes();
    void enterConfirmsInput_data();
    void enterConfirmsInput();
    void aboutBox();
};

// Tree: root R with module A (functions f1, f2, f3) and module B (function g1). Marks are
// written in walk order R A f1 f2 f3 B g1.
void ClientFormsTest::rightsPropagation_data()
{
    // The column names must match the QFETCH names in the test. Both mark strings need seven
    // characters, one for each node.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("after");
    QTest::newRow("checking a function checks its module and the root") << "0000000"
                                                                        << "f1"
                                                                        << "1110000";
    // f1 is the only checked function of A, so A loses its mark. A was the only checked module, so
    // R loses its mark too.
    QTest::newRow("unchecking the last function unchecks upwards") << "1110000"
                                                                   << "f1"
                                                                   << "0000000";
    // Only the third mark goes: f2 is still checked, and that keeps both A and R.
    QTest::newRow("a checked sibling keeps the module") << "1111000"
                                                        << "f1"
                                                        << "1101000";
    // A has no function left and is cleared, but B and g1 are still checked, so the walk upwards
    // stops at R.
    QTest::newRow("another module keeps the root") << "1110011"
                                                   << "f1"
                                                   << "1000011";
    // The mark goes down to f1, f2 and f3 and up to R, while B and g1 stay as they were.
    QTest::newRow("checking a module checks its functions") << "0000000"
                                                            << "A"
                                                            << "1111100";
    QTest::newRow("unchecking a module unchecks its functions") << "1111111"
                                                                << "A"
                                                                << "1000011";
    QTest::newRow("unchecking the root clears all") << "1111111"
                                                    << "R"
                                                    << "0000000";
}

void ClientFormsTest::rightsPropagation()
{
    QFETCH(QString, before);
    QFETCH(QString, node);
    QFETCH(QString, after);
    RightsTree tree;
    QTreeWidgetItem *root = tree.addNode(nullptr, QStringLiteral("R"));
    QTreeWidgetItem *a = tree.addNode(root, QStringLiteral("A"));
    // The list is filled in the same walk order that marks() uses, so character i of the string
    // belongs to all[i]. A node added in another place would shift the marks.
    QList<QTreeWidgetItem *> all{root, a};
    for (const char *f : {"f1", "f2", "f3"})
        all.append(tree.addNode(a, QString::fromLatin1(f)));
    QTreeWidgetItem *b = tree.addNode(root, QStringLiteral("B"));
    all.append(b);
    all.append(tree.addNode(b, QStringLiteral("g1")));
    for (int i = 0; i < all.size(); ++i)
        tree.setMark(all[i], before.at(i) == QLatin1Char('1'));
    // Makes sure that the starting marks are exactly the ones in the table, so any difference
    // found later comes from the click.
    QCOMPARE(marks(root), before);

    // The recursive flag is needed to reach modules and functions below the top level. value(0)
    // gives a null pointer when nothing matches, which the next check catches.
    QTreeWidgetItem *target = tree.findItems(node, Qt::MatchExactly | Qt::MatchRecursive).value(0);
    QVERIFY(target);
    // The user's click toggles the node's own box; the tree carries the mark on.
    target->setCheckState(0, RightsTree::isChecked(target) ? Qt::Unchecked : Qt::Checked);
    QCOMPARE(marks(root), after);
}

void ClientFormsTest::enterMovesFocus()
{
    SampleForm form;
    form.show();
    // A widget receives the keyboard focus only in the active window, so without this wait the
    // focus checks below would depend on timing.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.first->setFocus();
    QTest::keyClick(form.first, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form.combo);
    QTest::keyClick(form.combo, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form.second);
    // Shift with Enter walks backwards, from the second edit to the combo box.
    QTest::keyClick(form.second, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), form.combo);

    // The memo was taken out of the Enter handling: Enter makes a new line there.
    form.memo->setFocus();
    QTest::keyClicks(form.memo, QStringLiteral("x"));
    QTest::keyClick(form.memo, Qt::Key_Return);
    // Both halves matter: the focus has stayed, and the key has reached the memo as a line break.
    QCOMPARE(QApplication::focusWidget(), form.memo);
    QCOMPARE(form.memo->toPlainText(), QStringLiteral("x\n"));
}

void ClientFormsTest::focusColoursAndDates()
{
    // The state is set before the form is built, because setupForm() runs in the constructor and
    // the dates are checked before the form is shown.
    clientState().queryDay = 30;
    clientState().checkDate = true;
    SampleForm form;
    QCOMPARE(form.disabled->palette().color(QPalette::Base), BasicForm::disabledColour());
    QCOMPARE(form.queryDate->date(), QDate::currentDate().addDays(-30));
    QCOMPARE(form.keptDate->date(), QDate(2001, 2, 3));
    QVERIFY(form.dateCheck->isChecked());

    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.first->setFocus();
    // The highlight is read from the palette's Base role. It goes on with the focus, and the edit
    // returns to white as soon as the second edit takes over.
    QCOMPARE(form.first->palette().color(QPalette::Base), BasicForm::focusColour());
    form.second->setFocus();
    QCOMPARE(form.first->palette().color(QPalette::Base), QColor(Qt::white));
}

void ClientFormsTest::normalizeEdits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("asInteger");
    QTest::addColumn<QString>("asFloat");
    QTest::newRow("text") << "abc"
                          << "0"
                          << "0";
    // The blanks around the number are dropped in both readings.
    QTest::newRow("integer") << " 12 "
                             << "12"
                             << "12";
    // "1.50" is no whole number, so the integer reading gives 0 and does not cut it to 1. The
    // float reading writes the number back without the trailing zero.
    QTest::newRow("decimal") << "1.50"
                             << "0"
                             << "1.5";
    QTest::newRow("negative") << "-3"
                              << "-3"
                              << "-3";
    QTest::newRow("empty") << ""
                           << "0"
                           << "0";
}

void ClientFormsTest::normalizeEdits()
{
    QFETCH(QString, text);
    QFETCH(QString, asInteger);
    QFETCH(QString, asFloat);
    QLineEdit edit;
    edit.setText(text);
    BasicForm::normalizeIntegerEdit(&edit);
    QCOMPARE(edit.text(), asInteger);
    // The integer call has replaced the text of the edit, so the original text is put back before
    // the float call.
    edit.setText(text);
    BasicForm::normalizeFloatEdit(&edit);
    QCOMPARE(edit.text(), asFloat);
}

// Text that is not a number is not turned into 0 silently: the message names the box by its
// caption, also when the box shares a cell with a mark beside it.
void ClientFormsTest::numberBoxNamesItsField()
{
    MessageRecorder messages;
    QWidget window;
    auto *grid = new QGridLayout(&window);
    auto *quantity = new QLineEdit(&window);
    auto *price = new QLineEdit(&window);
    auto *cell = new QHBoxLayout;
    // The quantity edit sits in a nested layout, so its caption is not directly beside it in the
    // grid: the search has to go from the inner layout to cell (0, 1) and from there to the label
    // in (0, 0).
    cell->addWidget(quantity);
    cell->addWidget(new QLabel(QStringLiteral("*"), &window));
    grid->addWidget(new QLabel(QStringLiteral("数量："), &window), 0, 0);
    grid->addLayout(cell, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("单价："), &window), 0, 2);
    grid->addWidget(price, 0, 3);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // With a comma in place of the decimal point the text is not read as a number, so this edit
    // raises the message. The "2.5" below is valid and must raise none.
    quantity->setText(QStringLiteral("1,5"));
    BasicForm::normalizeFloatEdit(quantity);
    price->setText(QStringLiteral("2.5"));
    BasicForm::normalizeFloatEdit(price);
    // The comparison is retried because the message may arrive only after the call has returned.
    // Comparing the whole list also proves that the price caused no second message.
    QTRY_COMPARE(messages.texts(), QStringList{QStringLiteral("数量“1,5”不是数字，按 0 计！")});
    QCOMPARE(quantity->text(), QStringLiteral("0"));
    // The label reads "单价：". The caption comes back without its colon, and in that form it fits
    // into a message.
    QCOMPARE(BasicForm::captionOf(price), QStringLiteral("单价"));
}

namespace {

// The contrast ratio of two colours (WCAG): 1 for equal colours, 21 for black on white.
double contrast(const QColor &a, const QColor &b)
{
    // Turns the three channels, each from 0 to 1, into linear light and weighs them. The weights
    // add up to 1, so white gives 1 and black gives 0.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF())
               + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Taking the larger value on top makes the order of the arguments irrelevant, and the added
    // 0.05 keeps the divisor above zero. White and black give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// A figure box is read-only, out of the Tab walk and dark on light grey; what a disabled box
// holds reads well too.
void ClientFormsTest::figuresReadOnlyAndLegible()
{
    SampleForm form;
    BasicForm::showAsFigure(form.second);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(form.second->isEnabled());
    QVERIFY(form.second->isReadOnly());
    // ClickFocus leaves the box out of the Tab walk but still lets a click put the focus into it.
    QCOMPARE(form.second->focusPolicy(), Qt::ClickFocus);
    const QPalette figure = form.second->palette();
    // The colours are read from the Active group, since the box is enabled. The disabled edit
    // below is read from the Disabled group, where a palette may hold other colours.
    QVERIFY(contrast(figure.color(QPalette::Active, QPalette::Text),
                     figure.color(QPalette::Active, QPalette::Base))
            >= 7);
    // Clicked and left, it keeps its grey.
    form.second->setFocus();
    // Losing the focus turns an ordinary edit white, as focusColoursAndDates() shows. A figure box
    // must get its own grey back instead.
    form.first->setFocus();
    QCOMPARE(form.second->palette().color(QPalette::Base), BasicForm::figureColour());
    const QPalette disabled = form.disabled->palette();
    QVERIFY(contrast(disabled.color(QPalette::Disabled, QPalette::Text),
                     disabled.color(QPalette::Disabled, QPalette::Base))
            >= 4.5);
}

void ClientFormsTest::entryDialogGuardsInput_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("typed");
    // Three ways of closing, each with and without typing, give six rows. The way is part of the
    // row name, so a failure tells which one broke.
    for (const char *how : {"escape", "cancel", "close box"}) {
        QTest::addRow("%s, untouched", how) << QString::fromLatin1(how) << false;
        QTest::addRow("%s, typed", how) << QString::fromLatin1(how) << true;
    }
}

// A dialog with unsaved input asks before it throws the input away, and stays open on No; an
// untouched one closes at once.
void ClientFormsTest::entryDialogGuardsInput()
{
    QFETCH(QString, how);
    QFETCH(bool, typed);
    MessageRecorder messages;
    EntryField name;
    name.element = QStringLiteral("名称");
    name.object = QStringLiteral("Edit_Name");
    name.label = QStringLiteral("名称：");
    // Starts as a copy, so whatever is not assigned below, the label among it, is the same as in
    // the first field.
    EntryField kind = name;
    kind.element = QStringLiteral("类型");
    kind.object = QStringLiteral("Edit_Kind");
    kind.control = EntryField::ListCombo;
    kind.items = {QStringLiteral("原料"), QStringLiteral("配粉")};
    // The combo box starts with a value. The untouched rows show that such a preset does not count
    // as unsaved input.
    kind.initialText = QStringLiteral("原料");
    EntryDialog dialog(QStringLiteral("新建"), {name, kind});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Lets the events queued by showing the dialog run before the first key is sent.
    QCoreApplication::processEvents();
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("Edit_Name"));
    if (typed)
        QTest::keyClicks(edit, QStringLiteral("Lan"));
    // One function for all three ways, because the typed rows have to close the dialog twice in
    // the same manner: first answered with No, then with Yes.
    const auto close = [&] {
        if (how == QLatin1String("escape"))
            QTest::keyClick(edit, Qt::Key_Escape);
        else if (how == QLatin1String("cancel"))
            QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("BtnCancel")),
                              Qt::LeftButton);
        else
            dialog.close();
    };
    // The answer is queued before the attempt, so that it is ready when the question comes up
    // during the closing. In the untouched rows nobody asks for it, and the dialog closes although
    // a No is waiting.
    messages.queueAnswer(QMessageBox::No);
    close();
    if (!typed) {
        QVERIFY(!dialog.isVisible());
        QVERIFY(messages.texts().isEmpty());
        return;
    }
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("输入的资料尚未保存，确定要放弃吗？")});
    QCOMPARE(messages.messages().first().kind, Messages::Kind::Question);
    QVERIFY(dialog.isVisible());
    // After No the dialog is not only open but still holds what was typed.
    QCOMPARE(edit->text(), QStringLiteral("Lan"));
    messages.queueAnswer(QMessageBox::Yes);
    close();
    QVERIFY(!dialog.isVisible());
    // Closing by Yes throws the input away, so the caller must not see the dialog as accepted.
    QVERIFY(!dialog.accepted());
}

// The Escape that closes a drop-down list closes only the list.
void ClientFormsTest::escapeClosesDropDownOnly()
{
    MessageRecorder messages;
    EntryField kind;
    kind.element = QStringLiteral("类型");
    kind.object = QStringLiteral("Edit_Kind");
    kind.control = EntryField::ListCombo;
    kind.items = {QStringLiteral("原料"), QStringLiteral("配粉")};
    EntryDialog dialog(QStringLiteral("新建"), {kind});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("Edit_Kind"));
    combo->setFocus();
    combo->showPopup();
    // The list is a window of its own, and the test goes on only when Qt reports it as the active
    // popup.
    QTRY_VERIFY(QApplication::activePopupWidget());
    // Even an Escape that reaches the dialog while the list is open leaves the dialog open.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    // This key goes to the list itself. Once the list is gone the dialog must still be there, with
    // no question asked.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(dialog.isVisible());
    QVERIFY(messages.texts().isEmpty());
    // With no list open, the same key on the combo box now closes the dialog. Nothing was changed,
    // so it closes without asking.
    QTest::keyClick(combo, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
}

void ClientFormsTest::balloonTitle()
{
    // A text of one line gets no title, while a text with a line break gets one.
    QVERIFY(BalloonHint::titleFor(QStringLiteral("one line")).isEmpty());
    QVERIFY(!BalloonHint::titleFor(QStringLiteral("two\r\nlines")).isEmpty());
    QWidget owner;
    owner.show();
    BalloonHint *first = BalloonHint::showHint(QPoint(10, 10), QStringLiteral("a"), &owner);
    // The first hint may be deleted when the second replaces it. The guarded pointer then turns
    // null, and the check below tests for that before it asks whether the hint is visible.
    QPointer<BalloonHint> guard(first);
    BalloonHint *second = BalloonHint::showHint(QPoint(10, 10), QStringLiteral("b"), &owner);
    QCOMPARE(BalloonHint::current(), second);
    QTRY_VERIFY(guard.isNull() || !guard->isVisible());
    QCOMPARE(second->windowOpacity(), BalloonHint::Opacity);
}

void ClientFormsTest::gridHidesPricesAndFilters()
{
    SampleDBForm form;
    QTableView grid(&form);
    DataSetModel dataset;
    form.attachGrid(&grid, &dataset);
    // The right is set before the data is loaded, so the price field is already hidden when the
    // columns are first looked at.
    clientState().priceRight = false;
    QVERIFY(dataset.loadXml(
        packet({QStringLiteral("单号"), QStringLiteral("单价"), QStringLiteral("色粉编号")},
               {{QStringLiteral("A'1"), QStringLiteral("3"), QStringLiteral("P1")},
                {QStringLiteral("B2"), QStringLiteral("4"), QStringLiteral("P2")}})));
    QVERIFY(form.isReady());
    QVERIFY(!dataset.isFieldVisible(QStringLiteral("单价")));
    QCOMPARE(grid.model()->columnCount(), 2);
    // With the price hidden, grid column 1 is the third field of the packet. Its header shows
    // another wording than the field name, so code must not look up a field by its header text.
    QCOMPARE(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("配方编号"));

    // Without a selection the filter is empty, so a caller has to treat this case apart from a
    // condition that matches rows.
    QCOMPARE(BasicDBForm::selectedRowsFilter(&grid, QStringLiteral("单号")), QString());
    grid.selectRow(1);
    QCOMPARE(BasicDBForm::selectedRowsFilter(&grid, QStringLiteral("单号")),
             QStringLiteral("单号='B2'"));
    // In this mode selectRow() adds to the selection, so row 1 stays selected when row 0 joins it.
    grid.setSelectionMode(QAbstractItemView::MultiSelection);
    grid.selectRow(0);
    // The conditions come in row order although row 1 was selected first. The quote in A'1 is
    // doubled, so it does not end the text literal.
    QCOMPARE(BasicDBForm::selectedRowsFilter(&grid, QStringLiteral("单号")),
             QStringLiteral("单号='A''1' or 单号='B2'"));
}

void ClientFormsTest::gridFitsWidestText_data()
{
    QTest::addColumn<DataPacket::FieldType>("type");
    QTest::addColumn<QStringList>("texts");
    const auto text = DataPacket::FieldType::String;
    const auto number = DataPacket::FieldType::Double;
    const QString many = QStringLiteral("PB-10001");
    // The widest text comes after 500 short ones, so a width taken from the first rows alone would
    // be too small.
    QTest::newRow("widest last") << text
                                 << (QStringList(500, many)
                                     << QStringLiteral("成品二号仓库（东区三楼北侧货架）"));
    // All texts have eight characters, so choosing the longest by its character count would not
    // find the wide one.
    QTest::newRow("as many characters, wider ones later")
        << text << (QStringList(500, QStringLiteral("iiiiiiii")) << QStringLiteral("WWWWWWWW"));
    // Kerning moves the letters of such pairs closer together, so the width of a text need not be
    // the sum of its characters' widths.
    QTest::newRow("kerned pairs") << text
                                  << QStringList{QStringLiteral("AVAVAVAV"),
                                                 QStringLiteral("To Ty Te"),
                                                 QStringLiteral("XXXXXXXX")};
    // Each of these two characters takes two QChar units. Measuring unit by unit would split them.
    QTest::newRow("pairs of surrogates")
        << text << QStringList{QStringLiteral("ab"), QStringLiteral("\U00020000\U00020001")};
    // The cells hold one digit and a null value, so the column title sets the width.
    QTest::newRow("title widest") << text << QStringList{QStringLiteral("1"), QString()};
    QTest::newRow("repeated numbers, a wider one last")
        << number << (QStringList(500, QStringLiteral("1")) << QStringLiteral("-1234.5678"));
    QTest::newRow("the widest number repeated, a narrow one last")
        << number
        << QStringList{QStringLiteral("1000000.25"),
                       QStringLiteral("1000000.25"),
                       QString(),
                       QStringLiteral("7")};
}

// A column is as wide as the widest text it shows, however late in the rows it comes; a hidden
// field before it takes no part.
void ClientFormsTest::gridFitsWidestText()
{
    QFETCH(DataPacket::FieldType, type);
    QFETCH(QStringList, texts);
    SampleDBForm form;
    QTableView grid(&form);
    DataSetModel dataset;
    // The long remark is hidden but comes first in the packet, so grid column 0 shows field 1.
    // Mixing up the two numbers would measure the remark and make the column far too wide.
    dataset.hideFields({QStringLiteral("备注")});
    form.attachGrid(&grid, &dataset);
    DataPacket rows;
    rows.addField(QStringLiteral("备注"), DataPacket::FieldType::String, 64);
    rows.addField(QStringLiteral("货号"), type, 64);
    for (const QString &text : std::as_const(texts)) {
        rows.appendRow({QStringLiteral("一段比任何一格都宽得多的备注文字"),
                        text.isNull() ? QVariant() : QVariant(text)});
    }
    QVERIFY(dataset.loadXml(rows.toXml()));
    QCOMPARE(grid.model()->columnCount(), 1);
    // The title is measured with the header's font and the cells with the grid's own, since the
    // two may differ.
    int widest = grid.horizontalHeader()->fontMetrics().horizontalAdvance(
        grid.model()->headerData(0, Qt::Horizontal).toString());
    for (int row = 0; row < grid.model()->rowCount(); ++row) {
        // Reads the text as the grid shows it, which for a number need not be the text that went
        // into the packet.
        const QString shown = grid.model()->index(row, 0).data().toString();
        widest = std::max(widest, grid.fontMetrics().horizontalAdvance(shown));
    }
    // The column is 12 pixels wider than the widest text: a text of 90 pixels gives a column of
    // 102.
    QCOMPARE(grid.columnWidth(0), widest + 12);
}

void ClientFormsTest::workbook()
{
    QTemporaryDir dir;
    DataSetModel dataset;
    QVERIFY(dataset.loadXml(packet({QStringLiteral("名称"), QStringLiteral("成本")},
                                   {{QStringLiteral("=1+1"), QStringLiteral("2")}})));
    dataset.setFieldVisible(QStringLiteral("成本"), false);
    const QString path = dir.filePath(QStringLiteral("list_1.xlsx"));
    int calls = 0;
    QString error;
    QVERIFY(BasicDBForm::writeWorkbook(
        &dataset,
        path,
        [&](int max, int position, const QString &) {
            // The progress function is called once for each row, with positions counted from 1.
            // One row gives a single call with 1 of 1.
            ++calls;
            QCOMPARE(max, 1);
            QCOMPARE(position, 1);
        },
        &error));
    QCOMPARE(calls, 1);
    // Every field, the hidden one too, and "=1+1" as a text, never a formula.
    QProcess unzip;
    // The -p option prints the contents of the files in the archive, so one text search covers the
    // whole workbook.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path});
    // This is false when unzip cannot be started or is not done within ten seconds. The test then
    // checks only that the file is not empty.
    if (unzip.waitForFinished(10000)) {
        const QString content = QString::fromUtf8(unzip.readAllStandardOutput());
        QVERIFY(content.contains(QStringLiteral("成本")));
        QVERIFY(content.contains(QStringLiteral("=1+1")));
        QVERIFY(!content.contains(QStringLiteral("<f>")));
    } else {
        QVERIFY(QFileInfo(path).size() > 0);
    }

    const QString bad = dir.filePath(QStringLiteral("missing/list.xlsx"));
    // The target folder does not exist and is not created. The call returns false, fills in the
    // error text and leaves no file behind. The progress function may be empty.
    QVERIFY(!BasicDBForm::writeWorkbook(&dataset, bad, {}, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(bad));
}

void ClientFormsTest::exportToExcel()
{
    QTemporaryDir dir;
    SampleDBForm form;
    QTableView grid(&form);
    DataSetModel dataset;
    form.attachGrid(&grid, &dataset);
    QVERIFY(dataset.loadXml(packet({QStringLiteral("名称")}, {{QStringLiteral("a")}})));
    DialogScript script;
    // The path answers the folder choice and the added step handles the progress dialog. Both are
    // queued before the export starts, because the export waits for them.
    script.addPath(dir.path() + QLatin1Char('/'));
    // The progress dialog closes itself once the job has written the workbook.
    script.add([](QDialog *dialog) { QTRY_VERIFY(!dialog->isVisible()); });
    form.exportToExcel(&grid, QStringLiteral("客户"));
    QCOMPARE(script.ran(), QStringList{QStringLiteral("Client::ProgressDialog")});
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY(
        QRegularExpression(QStringLiteral("^客户_\\d+\\.xlsx$")).match(files.first()).hasMatch());

    // A cancelled folder choice exports nothing.
    form.exportToExcel(&grid, QStringLiteral("客户"));
    QCOMPARE(script.ran().size(), 1);

    // A workbook that cannot be written is told.
    MessageRecorder messages;
    // A folder that does not exist makes the writing fail. The progress dialog still has to close,
    // and exactly one message must follow.
    script.addPath(dir.path() + QStringLiteral("/missing/"));
    script.add([](QDialog *dialog) { QTRY_VERIFY(!dialog->isVisible()); });
    form.exportToExcel(&grid, QStringLiteral("客户"));
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY(messages.texts().first().startsWith(QStringLiteral("无法写入文件：")));
}

void ClientFormsTest::wheelPagesFocusedGrid()
{
    // The result is not used: the call is there so that the shared object exists before the first
    // wheel event is sent.
    SharedData::instance();
    SampleDBForm form;
    auto *layout = new QVBoxLayout(&form);
    auto *grid = new QTableView(&form);
    auto *edit = new QLineEdit(&form);
    layout->addWidget(grid);
    layout->addWidget(edit);
    DataSetModel dataset;
    form.attachGrid(grid, &dataset);
    QList<QStringList> rows;
    // Far more rows than a form 300 pixels high can show, so there is room for a whole page down.
    for (int i = 0; i < 200; ++i)
        rows.append({QString::number(i)});
    QVERIFY(dataset.loadXml(packet({QStringLiteral("行")}, rows)));
    form.resize(300, 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    // Turning the wheel towards the user over another control pages the focused grid down.
    QWheelEvent down(QPointF(5, 5),
                     edit->mapToGlobal(QPointF(5, 5)),
                     QPoint(),
                     QPoint(0, -120),
                     Qt::NoButton,
                     Qt::NoModifier,
                     Qt::NoScrollPhase,
                     false);
    QApplication::sendEvent(edit, &down);
    const int paged = grid->currentIndex().row();
    // More than one row proves a step by a page and not by a line.
    QVERIFY(paged > 1);
    QWheelEvent up(QPointF(5, 5),
                   edit->mapToGlobal(QPointF(5, 5)),
                   QPoint(),
                   QPoint(0, 120),
                   Qt::NoButton,
                   Qt::NoModifier,
                   Qt::NoScrollPhase,
                   false);
    QApplication::sendEvent(edit, &up);
    // One notch back goes up a page again and ends in the first row.
    QCOMPARE(grid->currentIndex().row(), 0);

    // Without a focused grid the wheel goes its usual way.
    edit->setFocus();
    // The false return tells the caller that nothing was paged, so the event can go on to its
    // usual receiver.
    QVERIFY(!SharedData::pageFocusedGrid(-120));
}

void ClientFormsTest::recordViewerEscapesAndTotals()
{
    clientState().priceRight = true;
    SampleDBForm form;
    QTableView masterGrid(&form);
    QTableView detailGrid(&form);
    DataSetModel master;
    DataSetModel detail;
    form.attachGrid(&masterGrid, &master);
    form.attachGrid(&detailGrid, &detail);
    // The values carry markup characters on purpose, and the last field holds two attachment names
    // separated by a bar.
    QVERIFY(master.loadXml(
        packet({QStringLiteral("名称"), QStringLiteral("色粉编号"), QStringLiteral("多媒体")},
               {{QStringLiteral("<b>x</b> & \"y\""),
                 QStringLiteral("P9"),
                 QStringLiteral("a.doc|<i>.pdf")}})));
    QVERIFY(detail.loadXml(
        packet({QStringLiteral("货号"), QStringLiteral("单价"), QStringLiteral("净重")},
               {{QStringLiteral("<script>"), QStringLiteral("0.0333"), QStringLiteral("12.5")},
                {QStringLiteral("B"), QStringLiteral("0.5"), QStringLiteral("4")}})));
    // The viewer takes the record from the grid's current row, so one must be set before the page
    // is built.
    masterGrid.setCurrentIndex(masterGrid.model()->index(0, 0));

    // No edit function is given, and the edit button is therefore hidden, as checked below.
    RecordViewer viewer(&masterGrid, &detailGrid, {});
    const QString html = viewer.buildHtml();
    QVERIFY(html.contains(QStringLiteral("<td>&lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot;</td>")));
    QVERIFY(html.contains(QStringLiteral("<td>&lt;script&gt;</td>")));
    QVERIFY(!html.contains(QStringLiteral("<b>x")));
    QVERIFY(html.contains(QStringLiteral("<td >配方编号</td>")));
    // The bar splits the value into one link for each name. The names are escaped inside the href
    // as well, so the angle brackets of the second one cannot break the tag.
    QVERIFY(html.contains(QStringLiteral(
        "<a href=\"velmore-doc:a.doc\">a.doc</a>|&nbsp;<a href=\"velmore-doc:&lt;i&gt;.pdf\">")));
    // The attachments are looked up in a folder named after the record's 色粉编号, here P9.
    QCOMPARE(viewer.attachmentFolder(), QStringLiteral("P9"));
    // Weight 12.5 + 4; amount 0.42 (12.5 x 0.0333 = 0.41625, to the fen as printed) + 2.
    QVERIFY(html.contains(
        QStringLiteral("<td>合计重量：</td>\n<td>16.5</td>\n<td>合计金额：</td>\n<td>2.42</td>")));
    QVERIFY(html.contains(QStringLiteral("记录总数：1,当前记录：1")));
    // isVisibleTo() tells whether the button would show if the viewer did, so the viewer need not
    // be shown here.
    QVERIFY(!viewer.editButton()->isVisibleTo(&viewer));

    // Without the price right the price column is hidden, and with it the totals.
    clientState().priceRight = false;
    // Changing the right alone does not touch the loaded columns. Loading the same data again
    // makes the model decide anew which fields are hidden.
    QVERIFY(detail.loadXml(detail.toXml()));
    // The same viewer is used again: buildHtml() reads the grids at each call and keeps no earlier
    // page.
    const QString withoutPrice = viewer.buildHtml();
    QVERIFY(!withoutPrice.contains(QStringLiteral("合计金额")));
    QVERIFY(!withoutPrice.contains(QStringLiteral("<td >单价</td>")));
}

void ClientFormsTest::recordViewerNavigation()
{
    SampleDBForm form;
    QTableView grid(&form);
    DataSetModel master;
    form.attachGrid(&grid, &master);
    QVERIFY(master.loadXml(
        packet({QStringLiteral("名称")},
               {{QStringLiteral("a")}, {QStringLiteral("b")}, {QStringLiteral("c")}})));
    grid.setCurrentIndex(grid.model()->index(0, 0));
    int edits = 0;
    RecordViewer viewer(&grid, nullptr, [&](QWidget *) { ++edits; });
    QVERIFY(viewer.buildHtml().contains(QStringLiteral("<td>a</td>")));
    // The viewer has no position of its own to follow: navigate() moves the current row of the
    // grid, which the next line reads back.
    viewer.navigate(2);
    QCOMPARE(grid.currentIndex().row(), 1);
    QVERIFY(viewer.button(3)->isEnabled());
    viewer.navigate(3);
    QCOMPARE(grid.currentIndex().row(), 2);
    // On the last row the two forward buttons are off and button 0, which leads back, is on.
    QVERIFY(!viewer.button(2)->isEnabled());
    QVERIFY(!viewer.button(3)->isEnabled());
    QVERIFY(viewer.button(0)->isEnabled());
    // The page counts records from 1, so grid row 2 is shown as record 3 of 3.
    QVERIFY(viewer.buildHtml().contains(QStringLiteral("记录总数：3,当前记录：3")));
    viewer.editButton()->click();
    QCOMPARE(edits, 1);

    // A master without rows opens no viewer.
    DialogScript script;
    QVERIFY(master.loadXml(packet({QStringLiteral("名称")}, {})));
    // With no rows the function returns without a dialog. The script would have recorded one.
    showRecordView(&grid);
    QVERIFY(script.ran().isEmpty());
}

void ClientFormsTest::progressRunsJobOnce()
{
    int runs = 0;
    ProgressDialog dialog(QStringLiteral("导出到EXCEL"),
                          QStringLiteral("<Request/>"),
                          [&](const QString &,
                              const ProgressDialog::ProgressFn &progress,
                              const ProgressDialog::FinishFn &finish) {
                              ++runs;
                              progress(10, 4, QStringLiteral("正在导出数据..."));
                              finish();
                          });
    // The spy is connected before the dialog is shown, so that the signal cannot be missed.
    QSignalSpy finished(&dialog, &QDialog::accepted);
    dialog.show();
    // The wait runs the event loop, which lets the job start after the dialog is shown. The
    // finish() call in the job closes the dialog as accepted.
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(runs, 1);
    // The dialog puts its own prefix before the text given by the job, and keeps text, maximum and
    // position after it has closed.
    QCOMPARE(dialog.labelText(), QStringLiteral("提示：正在导出数据..."));
    QCOMPARE(dialog.maximum(), 10);
    QCOMPARE(dialog.position(), 4);
    dialog.show();
    // Gives a second run time to start, so that the count below really proves there is none.
    QTest::qWait(200);
    QCOMPARE(runs, 1);
}

void ClientFormsTest::inputBoxes()
{
    DialogScript script;
    // The steps are queued first, because inputPassword() and inputText() return only when their
    // dialog has closed. The cast relies on the next dialog being an InputDialog.
    script.add([](QDialog *dialog) {
        auto *box = static_cast<InputDialog *>(dialog);
        // The caller passes the caption without a colon and the dialog adds it.
        QCOMPARE(box->prompt(), QStringLiteral("新密码："));
        // Seventeen characters are typed. The password box takes sixteen, so the final 7 is
        // missing from the result.
        QTest::keyClicks(box->edit(), QStringLiteral("12345678901234567"));
        box->findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
    });
    script.add([](QDialog *dialog) {
        QTest::keyClicks(static_cast<InputDialog *>(dialog)->edit(), QStringLiteral("2"));
        dialog->findChild<QPushButton *>(QStringLiteral("BtnCancel"))->click();
    });
    QString password;
    QVERIFY(inputPassword(QStringLiteral("重置密码"), QStringLiteral("新密码"), password));
    QCOMPARE(password, QStringLiteral("1234567890123456"));
    QString value = QStringLiteral("1");
    QVERIFY(!inputText(QStringLiteral("缩放"), QStringLiteral("倍数"), value));
    // The typed 2 is added to the preset 1 and the text comes back even though the box was
    // cancelled. Callers must go by the return value, not by a change in the text.
    QCOMPARE(value, QStringLiteral("12"));
}

// Enter in the edit moves on to 确定, and Enter there presses it; on 取消 it cancels.
void ClientFormsTest::enterConfirmsInput_data()
{
    QTest::addColumn<int>("moves");
    QTest::addColumn<bool>("accepted");
    // The number says at which stop after the edit Enter is pressed: 1 is the button reached by
    // Enter alone, 2 is the one after a further Tab.
    QTest::newRow("确定") << 1 << true;
    QTest::newRow("取消") << 2 << false;
}

void ClientFormsTest::enterConfirmsInput()
{
    QFETCH(int, moves);
    QFETCH(bool, accepted);
    QString pressed;
    DialogScript script;
    script.add([&](QDialog *dialog) {
        auto *box = static_cast<InputDialog *>(dialog);
        // The window has to be active and the focus in the edit, so that the walk starts from a
        // known place.
        box->activateWindow();
        box->edit()->setFocus();
        QTest::keyClicks(box->edit(), QStringLiteral("3"));
        QTest::keyClick(box->edit(), Qt::Key_Return);
        // Starts at 1 because the Enter above was already the first move, so the row for 确定 sends
        // no Tab at all.
        for (int i = 1; i < moves; ++i)
            QTest::keyClick(box->focusWidget(), Qt::Key_Tab);
        QWidget *button = box->focusWidget();
        // The name is taken before the key is sent, since pressing the button closes the dialog.
        // The comparison follows after inputText() has returned.
        pressed = button ? button->objectName() : QString();
        QTest::keyClick(button, Qt::Key_Return);
    });
    QString value;
    QCOMPARE(inputText(QStringLiteral("缩放"), QStringLiteral("倍数"), value), accepted);
    QCOMPARE(pressed, accepted ? QStringLiteral("BtnOk") : QStringLiteral("BtnCancel"));
    QCOMPARE(value, QStringLiteral("3"));
}

void ClientFormsTest::aboutBox()
{
    // Set before the dialog is built, so that its version line can show this value.
    QCoreApplication::setApplicationVersion(QStringLiteral("7.5.1.8"));
    AboutDialog about;
    QCOMPARE(about.titleText(), ClientApp::applicationTitle());
    QCOMPARE(about.versionText(), QStringLiteral("版本号：7.5.1.8"));
    // With true the target is a mail address and gets the mailto: prefix. With false it is
    // returned as it stands.
    QCOMPARE(AboutDialog::linkTarget(QStringLiteral("a@b.example"), true),
             QStringLiteral("mailto:a@b.example"));
    QCOMPARE(AboutDialog::linkTarget(QStringLiteral("http://b.example"), false),
             QStringLiteral("http://b.example"));
}

// Creates the application object and runs the test slots. The included .moc file is needed because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(ClientFormsTest)
#include "tst_clientforms.moc"
