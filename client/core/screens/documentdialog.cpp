/*
 * Builds and runs the entry dialog of a document with header fields and a grid of lines, driven by
 * a DocumentDialogConfig. The constructor makes one control per configured field and keeps them in
 * field order, so filling, loading and reading the header pair field and control by index. A run
 * loads the lines, shows the dialog and, on OK, checks the input, collects everything into one
 * parameter document and sends it through the optional DocumentSave before closing. The line
 * helpers further down serve the editor under the grid and change only the data set, so nothing
 * reaches the server before OK.
 */
#include "documentdialog.h"

#include "clientstate.h"
#include "datasetmodel.h"
#include "datetext.h"
#include "dialogrunner.h"
#include "entryregistry.h"
#include "forms/gridmodel.h"
#include "lineeditor.h"
#include "lookupreplies.h"
#include "messages.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "protocol.h"
#include "widgets/numberbox.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Common;

namespace Client {

DocumentSave::DocumentSave(Save save)
    : m_save(std::move(save))
{}

// Keeps the result of the latest attempt, so a refusal followed by a successful retry counts as
// saved.
bool DocumentSave::send(const QString &document, QString &reply)
{
    m_saved = m_save(document, reply);
    return m_saved;
}

// Runs an entry routine and sees to it that its document is sent. A routine that uses the save
// object sends from within its dialog, which can stay open after a refusal; for one that does not,
// the document is sent here once the routine has returned. False means that the routine gave up or
// the server refused.
bool DocumentSave::enter(QWidget *parent,
                         const Routine &routine,
                         QString &document,
                         const Save &send)
{
    DocumentSave save(send);
    if (!routine(document, &save))
        return false;
    QString reply;
    // A document already saved from inside the routine must not go out twice, so send runs only
    // when saved is false.
    if (save.saved() || send(document, reply))
        return true;
    Messages::info(parent, reply);
    return false;
}

// Without a save object nothing is sent and the answer is true, so the dialog closes and the
// document is left to the caller.
bool DocumentSave::sendFrom(DocumentSave *save, QWidget *dialog, const QString &document)
{
    QString reply;
    if (save && !save->send(document, reply)) {
        Messages::info(dialog, reply);
        return false;
    }
    return true;
}

// Starts a config whose only field is the document number. The element name also makes the label
// and the message: 单号 gives 单号： and 单号不能为空！.
DocumentDialogConfig DocumentDialogConfig::of(int functionCode,
                                              const QString &numberElement,
                                              const QString &linesElement)
{
    DocumentDialogConfig config;
    config.functionCode = functionCode;
    config.linesElement = linesElement;
    config.numberElement = numberElement;
    config.numberMessage = numberElement + QStringLiteral("不能为空！");
    DocumentField number;
    number.element = numberElement;
    number.object = QStringLiteral("Edit_No");
    number.label = numberElement + QStringLiteral("：");
    number.control = DocumentField::Number;
    config.fields = {number};
    return config;
}

DocumentDialog::DocumentDialog(const DocumentDialogConfig &config, QWidget *parent)
    : BasicDBForm(parent)
    , m_config(config)
    , m_model(std::make_unique<CommandModel>(config.functionCode))
    , m_lines(new DataSetModel(this))
    , m_grid(new QTableView(this))
    , m_lineArea(new QGridLayout)
{
    setWindowTitle(QStringLiteral("输入窗口"));
    auto *header = new QGridLayout;
    int index = 0;
    for (const DocumentField &field : std::as_const(m_config.fields)) {
        QWidget *control = nullptr;
        auto *cell = new QHBoxLayout;
        switch (field.control) {
        case DocumentField::Number: {
            auto *edit = new QLineEdit(this);
            // The number is not typed: it comes from fetchNumber or from a loaded document.
            edit->setReadOnly(true);
            NumberBox::fit(edit);
            control = edit;
            m_numberButton = LineEditor::finder(this, "BtnSelFirst");
            connect(m_numberButton, &QPushButton::clicked, this, &DocumentDialog::fetchNumber);
            break;
        }
        case DocumentField::ListCombo:
        case DocumentField::Party: {
            auto *box = new QComboBox(this);
            // Only a party box takes free text, so a name missing from the list can be typed and
            // then offered for adding by refuseParty.
            box->setEditable(field.control == DocumentField::Party);
            control = box;
            break;
        }
        case DocumentField::Edit: {
            auto *edit = new QLineEdit(this);
            if (field.maxLength == NumberBox::Length)
                NumberBox::fit(edit);
            else if (field.maxLength > 0)
                edit->setMaxLength(field.maxLength);
            // A short box (a number, a fee) shows every character it may hold, a longer one (a
            // remark) at least six, so that what is typed can be read.
            if (field.maxLength != NumberBox::Length) {
                // A maximum of 10 reserves the width of ten zeros, while 50 or no maximum (0)
                // reserves six.
                const int shown
                    = field.maxLength > 0 && field.maxLength <= 16 ? field.maxLength : 6;
                edit->setMinimumWidth(
                    edit->fontMetrics().horizontalAdvance(QString(shown, QLatin1Char('0'))) + 12);
            }
            control = edit;
            break;
        }
        case DocumentField::Date: {
            auto *date = new QDateEdit(this);
            date->setCalendarPopup(true);
            date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            date->setProperty("tag", 0);
            control = date;
            break;
        }
        }
        control->setObjectName(field.object);
        cell->addWidget(control, 1);
        if (field.control == DocumentField::Number)
            cell->addWidget(m_numberButton);
        // Three fields go in a row, each with a label column and a control column: index 4 lands
        // in row 1 with its label in column 2 and its control in column 3.
        header->addWidget(
            new QLabel(field.label, this), index / 3, (index % 3) * 2, Qt::AlignRight);
        header->addLayout(cell, index / 3, (index % 3) * 2 + 1);
        m_controls.append(control);
        ++index;
    }

    m_grid->setObjectName(QStringLiteral("frmDBGrid"));
    m_gridModel = attachGrid(m_grid, m_lines);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_grid->horizontalHeader(),
            &QHeaderView::sectionClicked,
            m_gridModel,
            &GridModel::sortByColumn);

    // OK leads to confirm and not straight to accept, so a failed check or a refused save keeps
    // the dialog open.
    QHBoxLayout *buttons = okCancelRow([this] { confirm(); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(m_grid, 1);
    layout->addLayout(m_lineArea);
    layout->addLayout(buttons);
    resize(config.size);
}

DocumentDialog::~DocumentDialog() = default;

// Call this once the line area holds its editor, because the widths and the tab order are set for
// the widgets present at that time. Load a document only afterwards, since initHeader empties the
// header.
void DocumentDialog::finishSetup()
{
    setupForm();
    initHeader();
    // The line editor's boxes without a length of their own show at least six characters, also
    // beside a number box that shows the longest number.
    const int six = fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12;
    for (int i = 0; i < m_lineArea->count(); ++i) {
        // Nested layouts and other kinds of widgets give null here and are passed over.
        auto *edit = qobject_cast<QLineEdit *>(m_lineArea->itemAt(i)->widget());
        // A QLineEdit without a maximum of its own reports 32767 and so passes the length test; a
        // box that already has a larger minimum width keeps it.
        if (edit && edit->maxLength() > NumberBox::Length && edit->minimumWidth() < six)
            edit->setMinimumWidth(six);
    }
    // Tab walks the dialog top to bottom: the header, the lines, the line editor that the kind
    // added under them, and 确定 and 取消 last (made before that editor, they came before it).
    if (!m_controls.isEmpty())
        setTabOrder(m_controls.last(), m_grid);
    auto *ok = findChild<QPushButton *>(QStringLiteral("BtnOk"));
    auto *cancel = findChild<QPushButton *>(QStringLiteral("BtnCancel"));
    // The focus chain is a ring, so the widget before the dialog is the last one in it. Walking
    // back past OK, Cancel and whatever Tab does not reach finds the last real stop; arriving at
    // the dialog itself means there is none.
    QWidget *last = previousInFocusChain();
    while (last != this && (last == ok || last == cancel || !(last->focusPolicy() & Qt::TabFocus)))
        last = last->previousInFocusChain();
    if (last != this) {
        // OK has to be placed before Cancel is put behind it; the other way round, moving OK would
        // leave Cancel at its old place.
        setTabOrder(last, ok);
        setTabOrder(ok, cancel);
    }
}

// Gives null for an element that is not configured. The typed variants below also give null when
// the control is of another kind, so callers have to test the result.
QWidget *DocumentDialog::control(const QString &element) const
{
    for (int i = 0; i < m_config.fields.size(); ++i) {
        if (m_config.fields.at(i).element == element)
            return m_controls.at(i);
    }
    return nullptr;
}

QComboBox *DocumentDialog::combo(const QString &element) const
{
    return qobject_cast<QComboBox *>(control(element));
}

QLineEdit *DocumentDialog::edit(const QString &element) const
{
    return qobject_cast<QLineEdit *>(control(element));
}

QDateEdit *DocumentDialog::dateEdit(const QString &element) const
{
    return qobject_cast<QDateEdit *>(control(element));
}

// Puts the header into its starting state: text boxes are emptied, and combo boxes are refilled
// with the fixed items first and the looked-up values after them. Date boxes are left as they are.
void DocumentDialog::initHeader()
{
    for (int i = 0; i < m_config.fields.size(); ++i) {
        const DocumentField &field = m_config.fields.at(i);
        if (auto *edit = qobject_cast<QLineEdit *>(m_controls.at(i))) {
            edit->clear();
            continue;
        }
        auto *box = qobject_cast<QComboBox *>(m_controls.at(i));
        if (!box)
            continue;
        box->clear();
        box->addItems(field.items);
        if (field.lookup) {
            QStringList values;
            field.lookup(m_lookups, values);
            box->addItems(values);
        }
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);
        if (field.preferDefaultWarehouse) {
            // A default warehouse that is not in the list leaves the first entry selected.
            const int preferred = box->findText(clientState().defaultStorge);
            if (preferred >= 0)
                box->setCurrentIndex(preferred);
        }
    }
}

void DocumentDialog::loadDocument(const QString &document)
{
    for (int i = 0; i < m_config.fields.size(); ++i) {
        const DocumentField &field = m_config.fields.at(i);
        QWidget *w = m_controls.at(i);
        const QString value = ParamDoc::getParam(document, field.element);
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            edit->setText(value);
        } else if (auto *box = qobject_cast<QComboBox *>(w)) {
            // A value missing from the list selects nothing, and an editable box then shows an
            // empty text, not the unlisted value.
            box->setCurrentIndex(box->findText(value));
            if (box->isEditable() && box->currentIndex() < 0)
                box->setEditText(QString());
        } else if (auto *date = qobject_cast<QDateEdit *>(w)) {
            date->setDate(DateText::toDateOrToday(value));
        }
        if (field.fixedOnEdit)
            w->setEnabled(false);
    }
    // An existing document keeps its number: fetchNumber does nothing while this box is disabled.
    if (QLineEdit *number = edit(m_config.numberElement))
        number->setEnabled(false);
    loadLines(ParamDoc::getParam(document, m_config.numberElement));
}

// Fetches the lines stored under a document number into the data set behind the grid. On a refused
// request the data set is not made editable here and afterLinesLoaded does not run.
void DocumentDialog::loadLines(const QString &number)
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, m_config.functionCode);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::Op::Lines);
    ParamDoc::setParam(request, m_config.numberElement, number);
    // The hook gets the request with function, operation and number already set.
    addLinesRequestElements(request);
    if (m_model->requestInto(request, *m_lines)) {
        m_lines->setEditable(true);
        afterLinesLoaded();
    }
}

void DocumentDialog::fetchNumber()
{
    QLineEdit *number = edit(m_config.numberElement);
    if (!number || !number->isEnabled())
        return;
    QString text = number->text();
    // The box is written only on success, so a refused request leaves the shown number alone.
    if (m_lookups.getAutoNumber(m_config.functionCode, text))
        number->setText(text);
}

// Answers false in every case, so that a check can return the call directly. A null focus leaves
// the focus where it is.
bool DocumentDialog::refuse(QWidget *focus, const QString &message)
{
    if (focus)
        focus->setFocus();
    Messages::info(this, message);
    return false;
}

// Refuses a party name and, if an entry routine is registered under the given name, offers to
// enter that party at once. The answer is false even after a successful add: the calling check
// still fails, and the user sees the new party selected before confirming again.
bool DocumentDialog::refuseParty(const QString &element,
                                 const QString &message,
                                 const QString &routine)
{
    QComboBox *box = combo(element);
    const EntryRegistry::Entry entry = EntryRegistry::find(routine);
    if (!entry.routine)
        return refuse(box, message);
    box->setFocus();
    if (!Messages::question(this, message + QStringLiteral("是否新增？")))
        return false;
    // The new party starts with the name that was typed.
    QString party;
    ParamDoc::setParam(party, Common::Registers::Partner::Name, box->currentText());
    // The party goes out under the function code of its own registry entry, not under that of this
    // document.
    CommandModel sender(entry.functionCode);
    const auto add = [&sender](const QString &document, QString &reply) {
        return sender.add(document, reply);
    };
    if (!DocumentSave::enter(this, entry.routine, party, add))
        return false;
    for (const DocumentField &field : std::as_const(m_config.fields)) {
        if (field.element != element)
            continue;
        // Refilled in the same order as in initHeader, so that the party just added can appear in
        // the list.
        QStringList names = field.items;
        if (field.lookup)
            field.lookup(m_lookups, names);
        box->clear();
        box->addItems(names);
    }
    // The name is read back from the party document because the routine may have changed what was
    // typed.
    box->setCurrentIndex(
        box->findText(ParamDoc::getParam(party, Common::Registers::Partner::Name)));
    return false;
}

// A number of blanks counts as empty, while a dialog without a number box passes.
bool DocumentDialog::checkInput()
{
    QLineEdit *number = edit(m_config.numberElement);
    if (number && number->text().trimmed().isEmpty())
        return refuse(number, m_config.numberMessage);
    return true;
}

// The order matters: nothing is sent before the input passes, and the dialog is marked accepted,
// remembers its defaults and closes only after the save went through or when there is no save
// object.
void DocumentDialog::confirm()
{
    if (!checkInput())
        return;
    const QString document = readDocument();
    if (!DocumentSave::sendFrom(m_save, this, document))
        return;
    m_accepted = true;
    rememberDefaults(document);
    accept();
}

int DocumentDialog::currentLine() const
{
    return GridModel::currentRow(m_grid);
}

bool DocumentDialog::hasLines() const
{
    return m_lines->isActive() && m_lines->recordCount() > 0;
}

// The base unit from the client state is put first if the lookup did not bring it, so it can be
// chosen even when the lookup returns nothing.
QStringList DocumentDialog::unitNames()
{
    QStringList units;
    m_lookups.getUnitNames(units);
    const QString base = clientState().baseUnit;
    if (!base.isEmpty() && !units.contains(base))
        units.prepend(base);
    return units;
}

// Answers a row only when exactly one is selected; none or several give -1.
int DocumentDialog::singleSelectedLine() const
{
    const QList<int> rows = GridModel::selectedRows(m_grid);
    return rows.size() == 1 ? rows.first() : -1;
}

// Keeps each article to one line per document. When editing, the current line may keep its own
// article; otherwise the article must not occur in any line. With articles 5 and 7 and the line of
// 7 being edited, 7 and 9 pass and 5 does not.
bool DocumentDialog::lineIsNew(const QString &row, bool editing) const
{
    bool ok = false;
    const qint64 article
        = NumberText::toInt64(ParamDoc::getParam(row, Common::Docs::StockLine::Item), &ok);
    const QString &field = Common::Docs::StockLine::Item;
    const int current = currentLine();
    if (editing && current >= 0 && m_lines->value(current, field).toLongLong() == article)
        return true;
    for (int r = 0; r < m_lines->recordCount(); ++r) {
        if (m_lines->value(r, field).toLongLong() == article)
            return false;
    }
    return true;
}

// Add and change share the caller's routine and differ only in its flag: false for a new line,
// true for editing the current one.
DocumentDialog::LineCommands
DocumentDialog::makeLineCommands(const std::function<void(bool)> &addLine, QWidget *focus)
{
    const LineCommands commands{LineEditor::button(this, "BtnAdd", QStringLiteral("添加明细")),
                                LineEditor::button(this, "BtnEdit", QStringLiteral("修改")),
                                LineEditor::button(this, "BtnDel", QStringLiteral("删除"))};
    connect(commands.add, &QPushButton::clicked, this, [addLine] { addLine(false); });
    connect(commands.change, &QPushButton::clicked, this, [addLine] { addLine(true); });
    connect(commands.remove, &QPushButton::clicked, this, &DocumentDialog::deleteSelectedLines);
    if (focus) {
        // The widget is also the context of the connection, so the connection ends with it and the
        // captured pointer is not used after its destruction.
        for (QPushButton *b : {commands.add, commands.change, commands.remove})
            connect(b, &QPushButton::released, focus, [focus] { focus->setFocus(); });
    }
    return commands;
}

QHBoxLayout *DocumentDialog::lineCommandRow(const LineCommands &commands)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton *button : {commands.add, commands.change, commands.remove})
        row->addWidget(button);
    return row;
}

// When editing, only the fields named in values are overwritten and the others keep their content.
// Editing without a current line appends a record instead.
void DocumentDialog::storeLine(const QVariantMap &values, bool editing)
{
    const int current = currentLine();
    if (!editing || current < 0) {
        m_lines->appendRecord(values);
        return;
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_lines->setValue(current, it.key(), it.value());
}

// The unit's record decides. If no record is found, the base unit counts as 1 and any other name
// gets the fallback.
double DocumentDialog::unitRatio(const QString &unitName, double fallback)
{
    QString unit;
    if (m_lookups.findUnit(unitName, unit))
        return LineEditor::numberOf(LineEditor::param(unit, Common::Lookups::Unit::Ratio));
    return !unitName.isEmpty() && unitName == clientState().baseUnit ? 1.0 : fallback;
}

// The ratio must be above 0. A blank name or an unknown unit gives 0 and is refused as incomplete,
// while a base unit without a record passes with 1.
bool DocumentDialog::lineUnitRatio(const QString &unitName, double &ratio)
{
    ratio = unitName.trimmed().isEmpty() ? 0.0 : unitRatio(unitName, 0.0);
    return lineComplete(ratio > 0);
}

// The message appears only when the condition is false, because the refusal is not evaluated
// otherwise; lineUnique works the same way.
bool DocumentDialog::lineComplete(bool complete)
{
    return complete || refuse(nullptr, QStringLiteral("资料录入不完整！"));
}

bool DocumentDialog::lineUnique(const QString &row, bool editing)
{
    return lineIsNew(row, editing) || refuse(nullptr, QStringLiteral("明细资料有重复更新不成功！"));
}

void DocumentDialog::deleteSelectedLines()
{
    QList<int> rows = GridModel::selectedRows(m_grid);
    // Deletes from the highest row down, because each deletion moves up the rows after it: with
    // rows 1 and 3 selected, deleting 1 first would turn 3 into 2 and the second deletion would
    // hit another line.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : std::as_const(rows))
        m_lines->deleteRecord(row);
    m_grid->clearSelection();
}

// Builds the document anew from the lines and the controls. Without lines, the lines element is
// not set at all.
QString DocumentDialog::readDocument()
{
    QString document;
    if (m_lines->isActive() && m_lines->recordCount() > 0)
        ParamDoc::setParam(document, m_config.linesElement, m_lines->toXml());
    for (int i = 0; i < m_config.fields.size(); ++i) {
        const DocumentField &field = m_config.fields.at(i);
        QWidget *w = m_controls.at(i);
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            ParamDoc::setParam(document, field.element, edit->text());
        } else if (auto *date = qobject_cast<QDateEdit *>(w)) {
            ParamDoc::setParam(document, field.element, date->date());
        } else if (auto *box = qobject_cast<QComboBox *>(w)) {
            // The box shows the party's name but the document carries its number, so the name is
            // looked up here. If no party is found, the element is not set.
            if (field.control == DocumentField::Party) {
                QString row;
                if (field.findParty && field.findParty(m_lookups, box->currentText(), row))
                    ParamDoc::setParam(document,
                                       field.element,
                                       ParamDoc::getParam(row, Common::Registers::Partner::Number));
            } else {
                ParamDoc::setParam(document,
                                   field.element,
                                   box->currentIndex() >= 0 ? box->currentText() : QString());
            }
        }
    }
    return document;
}

// A new document requests its lines under the number -1, so both cases pass through loadLines,
// which makes the data set editable.
bool runDocumentDialog(DocumentDialog &dialog, QString &document, bool existing, DocumentSave *save)
{
    if (existing)
        dialog.loadDocument(document);
    else
        dialog.loadLines(QStringLiteral("-1"));
    return execDocumentDialog(dialog, document, save);
}

bool execDocumentDialog(DocumentDialog &dialog, QString &document, DocumentSave *save)
{
    // The save object has to be in place before the dialog runs, because confirm uses it while the
    // dialog is still open.
    dialog.setSave(save);
    DialogRunner::exec(&dialog);
    // The document is replaced by the dialog's content after a cancel too, so the caller has to go
    // by the returned answer.
    document = dialog.readDocument();
    return dialog.accepted();
}

// For documents that hold the party's number in element and its name in nameElement. The party box
// lists names, so the name is copied over the number for loadDocument to find it; readDocument
// then looks the number up again.
bool runDocumentDialogByPartyName(DocumentDialog &dialog,
                                  QString &document,
                                  const QString &element,
                                  const QString &nameElement,
                                  DocumentSave *save)
{
    ParamDoc::setParam(document, element, ParamDoc::getParam(document, nameElement));
    return runDocumentDialog(dialog, document, true, save);
}

} // namespace Client
