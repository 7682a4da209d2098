/*
 * Runs the entry of a party's document from a description, the kind, that supplies the boxes, the
 * texts and the rules as data and callbacks. The constructor turns the kind's boxes into widgets,
 * kept in m_boxes at the same index as their description, and the other methods walk both lists in
 * step. A line is typed, picked or loaded from the grid into those boxes, then addLine checks it,
 * resolves the article through findLine and stores the result. The number of the source document
 * travels beside the boxes in m_source. On OK, checkInput adds the demands for lines and a known
 * party to the base dialog's own checks.
 */
#include "partydocumentdialog.h"

#include "clientstate.h"
#include "datasetmodel.h"
#include "lineeditor.h"
#include "lookupreplies.h"
#include "widgets/numberbox.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace Common;

namespace Client {

using LineEditor::param;

// The kind is held by reference, not copied, so it must outlive the dialog. Its box types decide
// the widget class: Unit and Choice become combo boxes, the rest line edits, and the casts in the
// other methods rely on that.
PartyDocumentDialog::PartyDocumentDialog(const PartyDocumentKind &kind,
                                         const QString &caption,
                                         QWidget *parent)
    : DocumentDialog(kind.document, parent)
    , m_kind(kind)
{
    setWindowTitle(caption);
    for (const LineBox &box : kind.boxes) {
        QWidget *widget = nullptr;
        if (box.type == LineBox::Unit || box.type == LineBox::Choice) {
            auto *combo = new QComboBox(this);
            combo->addItems(box.items);
            if (!box.items.isEmpty())
                combo->setCurrentIndex(0);
            if (box.type == LineBox::Unit)
                m_unit = combo;
            widget = combo;
        } else {
            auto *edit = new QLineEdit(this);
            if (box.type == LineBox::Article) {
                NumberBox::fit(edit);
                m_article = edit;
            } else if (box.type == LineBox::Source) {
                showAsFigure(edit);
            }
            widget = edit;
        }
        widget->setObjectName(box.object);
        m_boxes.append(widget);
    }
    // Every kind needs an Article and a Unit box: m_article and m_unit are used from here on
    // without a null check.
    Q_ASSERT(m_article && m_unit);
    layOut();
    finishSetup();

    QStringList units = unitNames();
    units.append(kind.extraUnits);
    m_unit->addItems(units);
    m_unit->setCurrentIndex(units.isEmpty() ? -1 : 0);
    // A base unit that is not in the list makes findText answer -1, which leaves the unit box
    // without a selection.
    if (kind.preferBaseUnit && !clientState().gramIsBase)
        m_unit->setCurrentIndex(m_unit->findText(clientState().baseUnit));
    // Comes last so that the kind's hook finds the boxes, the layout and the unit list complete.
    if (kind.setUp)
        kind.setUp(*this);
}

// The boxes row by row, each after its caption and the article's after it the picker button;
// the line commands in a row of their own under them.
void PartyDocumentDialog::layOut()
{
    QPushButton *find = LineEditor::finder(this, "BtnFind");
    const auto [add, change, remove]
        = makeLineCommands([this](bool editing) { addLine(editing); }, m_article);
    connect(find, &QPushButton::clicked, this, &PartyDocumentDialog::pickLine);
    connect(linesGrid(), &QTableView::clicked, this, &PartyDocumentDialog::lineSelected);

    QGridLayout *area = lineArea();
    int row = 0;
    int column = 0;
    int columns = 0;
    // Caption, box and picker button each take a grid column. A row of a captioned article and a
    // captioned quantity uses 3 + 2 = 5 columns; the widest row sets the span of the command row
    // below.
    for (int i = 0; i < m_kind.boxes.size(); ++i) {
        const LineBox &box = m_kind.boxes.at(i);
        if (box.newRow) {
            ++row;
            column = 0;
        }
        if (!box.label.isEmpty())
            area->addWidget(new QLabel(box.label, this), row, column++);
        area->addWidget(m_boxes.at(i), row, column++);
        if (box.type == LineBox::Article)
            area->addWidget(find, row, column++);
        columns = std::max(columns, column);
    }
    area->addLayout(lineCommandRow({add, change, remove}), row + 1, 0, 1, columns);
}

// The cast makes the answer null also when the column is shown by a combo box; lineCombo is the
// counterpart for those.
QLineEdit *PartyDocumentDialog::lineEdit(const QString &field) const
{
    for (int i = 0; i < m_kind.boxes.size(); ++i) {
        if (m_kind.boxes.at(i).field == field)
            return qobject_cast<QLineEdit *>(m_boxes.at(i));
    }
    return nullptr;
}

QComboBox *PartyDocumentDialog::lineCombo(const QString &field) const
{
    for (int i = 0; i < m_kind.boxes.size(); ++i) {
        if (m_kind.boxes.at(i).field == field)
            return qobject_cast<QComboBox *>(m_boxes.at(i));
    }
    return nullptr;
}

// m_source is what addLine searches with and stores, so a new number has to come through here to
// keep it and the display in step. A kind without a box for the source column shows the number as
// the article's tool tip.
void PartyDocumentDialog::setSourceNumber(const QString &number)
{
    m_source = number;
    if (QLineEdit *shown = lineEdit(m_kind.sourceField))
        shown->setText(number);
    else
        m_article->setToolTip(number);
}

void PartyDocumentDialog::afterLinesLoaded()
{
    lines()->hideFields(m_kind.hiddenColumns);
}

bool PartyDocumentDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the last box ends the line. Returning true keeps the key press from travelling on
    // to the box and the dialog.
    if (watched == m_boxes.last() && LineEditor::isEnterPress(event)) {
        // Adds the line; the focus goes back to the article for the next line.
        addLine(false);
        m_article->setFocus();
        return true;
    }
    // Leaving a quantity or price box tidies its number. The event is not consumed, because the
    // box still needs its own focus handling.
    if (event->type() == QEvent::FocusOut) {
        for (int i = 0; i < m_kind.boxes.size(); ++i) {
            const LineBox::Type type = m_kind.boxes.at(i).type;
            if (watched == m_boxes.at(i) && (type == LineBox::Quantity || type == LineBox::Price))
                normalizeFloatEdit(static_cast<QLineEdit *>(m_boxes.at(i)));
        }
    }
    return DocumentDialog::eventFilter(watched, event);
}

// Checks the boxes in display order and stops at the first failure, so the user deals with one box
// at a time. Only a quantity must be positive; a price just has to be filled in.
bool PartyDocumentDialog::checkLine()
{
    for (int i = 0; i < m_kind.boxes.size(); ++i) {
        auto *edit = qobject_cast<QLineEdit *>(m_boxes.at(i));
        switch (m_kind.boxes.at(i).type) {
        case LineBox::Article:
        case LineBox::Price:
            if (!LineEditor::requireText(edit))
                return false;
            break;
        case LineBox::Source:
            // Set by the picker only; the box cannot take the focus.
            if (edit->text().trimmed().isEmpty())
                return false;
            break;
        case LineBox::Quantity:
            if (!LineEditor::requirePositive(edit))
                return false;
            break;
        case LineBox::Unit:
        case LineBox::Choice:
            break;
        }
    }
    return true;
}

// Serves both a new line and a changed one; editing is passed on to the uniqueness check and to
// the storing. The order matters: findLine fills found, which the duplicate check, heldElsewhere
// and lineValues then work on. A failure at any step returns before storeLine, so the grid keeps
// its lines as they were.
void PartyDocumentDialog::addLine(bool editing)
{
    if (!lineComplete(checkLine()))
        return;
    QString found;
    if (!m_kind.findLine(lookups(), m_source, m_article->text(), found)) {
        refuse(nullptr, QStringLiteral("货号[") + m_article->text() + QStringLiteral("]不存在！"));
        return;
    }
    if (!lineUnique(found, editing))
        return;
    if (m_kind.heldElsewhere
        && m_kind.heldElsewhere(lookups(), found, edit(m_kind.document.numberElement)->text())) {
        refuse(nullptr, QStringLiteral("明细资料已经存在于其它退货单更新不成功！"));
        return;
    }
    QVariantMap values;
    if (!m_kind.sourceField.isEmpty())
        values.insert(m_kind.sourceField, m_source);
    values.insert(Common::Docs::LineRows::Code, m_article->text());
    for (const QString &field : m_kind.copiedFields)
        values.insert(field, ParamDoc::getParam(found, field));
    // Called after the code, source and copied fields are in the map, so the kind can read or
    // replace them.
    if (!m_kind.lineValues(*this, found, values))
        return;
    storeLine(values, editing);
}

void PartyDocumentDialog::lineSelected()
{
    const int row = singleSelectedLine();
    if (row < 0)
        return;
    for (int i = 0; i < m_kind.boxes.size(); ++i) {
        const LineBox &box = m_kind.boxes.at(i);
        const QString text = lines()->text(row, box.field);
        if (box.type == LineBox::Source)
            continue;
        // A text the combo does not offer gives index -1 and clears the selection instead of
        // leaving the previous line's value standing.
        if (auto *combo = qobject_cast<QComboBox *>(m_boxes.at(i)))
            combo->setCurrentIndex(combo->findText(text));
        else
            static_cast<QLineEdit *>(m_boxes.at(i))->setText(text);
    }
    // The source was skipped in the loop because it must go through setSourceNumber, which also
    // updates m_source for a later change of this line.
    if (!m_kind.sourceField.isEmpty())
        setSourceNumber(lines()->text(row, m_kind.sourceField));
}

// A cancelled pick leaves the editor untouched. With a source field the row brings both article
// and source, so the focus moves on to the quantity; without one it returns to the article.
void PartyDocumentDialog::pickLine()
{
    QString row;
    if (!m_kind.pick(row))
        return;
    m_article->setText(param(row, Common::Lookups::LinePick::Code));
    if (m_kind.sourceField.isEmpty()) {
        m_article->setFocus();
        return;
    }
    setSourceNumber(ParamDoc::getParam(row, m_kind.sourceField));
    for (int i = 0; i < m_kind.boxes.size(); ++i) {
        if (m_kind.boxes.at(i).type == LineBox::Quantity)
            m_boxes.at(i)->setFocus();
    }
}

bool PartyDocumentDialog::checkInput()
{
    if (!DocumentDialog::checkInput())
        return false;
    if (!hasLines())
        return refuse(m_article, QStringLiteral("明细不能为空！"));
    QComboBox *party = combo(m_kind.partyElement);
    // Calls the lookup through the kind's member pointer. It defaults to null in the kind, so each
    // kind has to set it.
    if (!(lookups().*m_kind.partyExists)(party->currentText()))
        return refuse(party, m_kind.partyMessage);
    return true;
}

bool newPartyDocument(const PartyDocumentKind &kind, QString &document, DocumentSave *save)
{
    PartyDocumentDialog dialog(kind, kind.newCaption, QApplication::activeWindow());
    return runDocumentDialog(dialog, document, false, save);
}

// Differs from the new-document variant in passing two party fields: a listed document names its
// party under partyNameElement, while the header box is partyElement.
bool editPartyDocument(const PartyDocumentKind &kind, QString &document, DocumentSave *save)
{
    PartyDocumentDialog dialog(kind, kind.editCaption, QApplication::activeWindow());
    return runDocumentDialogByPartyName(
        dialog, document, kind.partyElement, kind.partyNameElement, save);
}

} // namespace Client
