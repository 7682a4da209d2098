/*
 * Builds a modal form from a table of field descriptions and moves its values into and out of a
 * parameter document. The constructor creates the controls, lays them out in a grid and gives them
 * their starting values; loadFields or loadGiven can then overwrite those, and readFields collects
 * them again. m_controls runs parallel to m_fields, so an index means the same field in both,
 * whatever order the layout uses. OK passes through checkInput and then the save before the dialog
 * counts as accepted.
 */
#include "entrydialog.h"

#include "dialogrunner.h"
#include "documentdialog.h"
#include "messages.h"
#include "models/storagelookups.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "widgets/numberbox.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Common;

namespace Client {

namespace {

// A list combo with no selection reads as an empty string, and so does a null pointer or a widget
// of another type, because qobject_cast gives null for it.
QString controlText(const QWidget *w)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->text();
    if (auto *memo = qobject_cast<const QPlainTextEdit *>(w))
        return memo->toPlainText();
    if (auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->isEditable()
                   ? combo->currentText()
                   : (combo->currentIndex() >= 0 ? combo->currentText() : QString());
    return QString();
}

void setControlText(QWidget *w, const QString &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        edit->setText(text);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
        memo->setPlainText(text);
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        // A list combo can only show its own items: findText gives -1 for any other text, which
        // clears the selection, and controlText then reads the field as empty.
        if (combo->isEditable())
            combo->setEditText(text);
        else
            combo->setCurrentIndex(combo->findText(text));
    }
}

} // namespace

// m_controls gets its full length of null pointers at once, because the layout loop fills it by
// field index and not in sequence.
EntryDialog::EntryDialog(const QString &caption,
                         const QList<EntryField> &fields,
                         QWidget *parent,
                         const EntryLayout &placement)
    : BasicForm(parent)
    , m_fields(fields)
    , m_controls(fields.size(), nullptr)
{
    setWindowTitle(caption);
    // The controls are created in the order they stand, which is also their tab order.
    QList<int> placed;
    // Turns names into field indexes: with fields A, B, C and the order C, A the list becomes 2,
    // 0, and the next loop adds 1. A name that matches no field is skipped, and a name given twice
    // places its field once.
    for (const QString &element : placement.order) {
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields.at(i).element == element && !placed.contains(i))
                placed.append(i);
        }
    }
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!placed.contains(i))
            placed.append(i);
    }
    // With 0 columns the test ++column == columns further down would never hold and the row would
    // never end, hence the minimum of 1.
    const int columns = qMax(1, placement.columns);
    auto *grid = new QGridLayout;
    int row = 0;
    int column = 0;
    for (int index : std::as_const(placed)) {
        const EntryField &field = m_fields.at(index);
        QWidget *control = createControl(field);
        auto *label = new QLabel(field.label, this);
        auto *cell = new QHBoxLayout;
        cell->addWidget(control, 1);
        if (field.required) {
            auto *star = new QLabel(QStringLiteral("*"), this);
            star->setStyleSheet(QStringLiteral("color: red;"));
            cell->addWidget(star);
        }
        // A memo takes a whole row, so a row already begun is closed first. With 2 columns its
        // cell spans 3 grid columns, 1 to 3, beside the label in column 0.
        if (field.control == EntryField::Memo) {
            if (column != 0)
                ++row;
            grid->addWidget(label, row, 0, Qt::AlignTop | Qt::AlignRight);
            grid->addLayout(cell, row, 1, 1, columns * 2 - 1);
            ++row;
            column = 0;
        } else {
            grid->addWidget(label, row, column * 2, Qt::AlignRight);
            grid->addLayout(cell, row, column * 2 + 1);
            if (++column == columns) {
                column = 0;
                ++row;
            }
        }
        m_controls[index] = control;
    }

    // The order of the && matters: nothing is sent while checkInput fails, and a refused save
    // leaves the dialog open with m_accepted still false. Both virtual calls happen on a click,
    // after construction, so overrides of a subclass take part.
    QHBoxLayout *buttons = okCancelRow([this] {
        if (checkInput() && DocumentSave::sendFrom(m_save, this, readFields())) {
            m_accepted = true;
            accept();
        }
    });
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setupForm();
    // Has to follow the layout loop: before it, m_controls holds only null pointers and no
    // starting value would be set.
    initControls();
}

QWidget *EntryDialog::createControl(const EntryField &field)
{
    QWidget *control = nullptr;
    switch (field.control) {
    case EntryField::Edit: {
        auto *edit = new QLineEdit(this);
        // A maxLength equal to NumberBox::Length selects the number box set-up instead of a plain
        // limit, so a text field declared with that same length gets it too.
        if (field.maxLength == NumberBox::Length)
            NumberBox::fit(edit);
        else if (field.maxLength > 0)
            edit->setMaxLength(field.maxLength);
        control = edit;
        break;
    }
    case EntryField::Memo: {
        auto *memo = new QPlainTextEdit(this);
        if (field.maxLength > 0) {
            const int limit = field.maxLength;
            // QPlainTextEdit has no maximum length of its own, so the text is cut after a change.
            // setPlainText fires textChanged again, but the text then has no more than limit
            // characters, which ends the recursion.
            connect(memo, &QPlainTextEdit::textChanged, memo, [memo, limit] {
                const QString text = memo->toPlainText();
                if (text.size() > limit)
                    memo->setPlainText(text.left(limit));
            });
        }
        control = memo;
        break;
    }
    case EntryField::EditCombo:
    case EntryField::ListCombo: {
        auto *combo = new QComboBox(this);
        combo->setEditable(field.control == EntryField::EditCombo);
        // lineEdit() is null for a combo that is not editable, so isEditable must be tested first.
        if (combo->isEditable() && field.maxLength > 0)
            combo->lineEdit()->setMaxLength(field.maxLength);
        control = combo;
        break;
    }
    }
    control->setObjectName(field.object);
    return control;
}

// The first field with the name wins; an unknown name gives null, which callers have to expect.
QWidget *EntryDialog::control(const QString &element) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).element == element)
            return m_controls.at(i);
    }
    return nullptr;
}

void EntryDialog::initControls()
{
    // Shared by the fields that have a lookup and created at the first of them, so a dialog
    // without lookups never builds one.
    std::unique_ptr<StorageLookups> lookups;
    for (int i = 0; i < m_fields.size(); ++i) {
        const EntryField &field = m_fields.at(i);
        QWidget *w = m_controls.at(i);
        if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
            memo->clear();
            unwire(memo); // Enter starts a new line in a memo
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            edit->setText(field.initialText);
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            combo->clear();
            combo->addItems(field.items);
            if (field.lookup) {
                if (!lookups)
                    lookups = std::make_unique<StorageLookups>();
                QStringList values;
                field.lookup(*lookups, values);
                combo->addItems(values);
            }
            if (combo->isEditable()) {
                // Adding items to an empty QComboBox selects the first one by itself, so the index
                // is always set here: 0 only with selectFirst and at least one item, otherwise -1.
                combo->setCurrentIndex(field.selectFirst && combo->count() > 0 ? 0 : -1);
                if (!field.selectFirst)
                    combo->setEditText(QString());
            } else {
                combo->setCurrentIndex(combo->findText(field.initialText));
            }
        }
    }
}

// Overwrites every control, so an empty value in the document also wipes an initial text or a
// preselected item.
void EntryDialog::loadFields(const QString &document)
{
    for (int i = 0; i < m_fields.size(); ++i)
        setControlText(m_controls.at(i), ParamDoc::getParam(document, m_fields.at(i).element));
}

void EntryDialog::loadGiven(const QString &document)
{
    for (int i = 0; i < m_fields.size(); ++i) {
        const QString value = ParamDoc::getParam(document, m_fields.at(i).element);
        // Skipping empty values keeps what initControls set, such as an item chosen by
        // selectFirst.
        if (!value.isEmpty())
            setControlText(m_controls.at(i), value);
    }
}

QString EntryDialog::readFields() const
{
    QString document;
    for (int i = 0; i < m_fields.size(); ++i) {
        const EntryField &field = m_fields.at(i);
        const QString text = controlText(m_controls.at(i));
        // Text that does not parse, such as an empty box, is written as 1. This is a fallback and
        // not a lower limit: a parsed 0 stays 0.
        if (field.value == EntryField::IntegerOr1) {
            bool ok = false;
            const int value = NumberText::toInt(text.trimmed(), &ok);
            ParamDoc::setParam(document, field.element, ok ? value : 1);
        } else {
            ParamDoc::setParam(document, field.element, text);
        }
    }
    return document;
}

bool EntryDialog::checkInput()
{
    for (int i = 0; i < m_fields.size(); ++i) {
        const EntryField &field = m_fields.at(i);
        // Spaces alone count as blank here, although readFields passes a text field on untrimmed.
        if (!field.required || !controlText(m_controls.at(i)).trimmed().isEmpty())
            continue;
        m_controls.at(i)->setFocus();
        if (!field.requiredMessage.isEmpty())
            Messages::info(this, field.requiredMessage);
        return false;
    }
    return true;
}

bool EntryDialog::run(const QString &caption,
                      const QList<EntryField> &fields,
                      QString &document,
                      bool existing,
                      const QSize &size,
                      DocumentSave *save)
{
    EntryDialog dialog(caption, fields, QApplication::activeWindow());
    dialog.setSave(save);
    if (size.isValid())
        dialog.resize(size);
    if (existing)
        dialog.loadFields(document);
    else
        dialog.loadGiven(document);
    // The read-back below also runs after Cancel, so document may change even when the answer is
    // false; callers must go by the return value.
    DialogRunner::exec(&dialog);
    document = dialog.readFields();
    return dialog.accepted();
}

} // namespace Client
