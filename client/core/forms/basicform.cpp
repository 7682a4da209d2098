/*
 * Gives dialogs their shared keyboard, colour, unsaved-input and background handling. Once a form
 * has built its controls, setupForm() walks them and makes the form their event filter;
 * eventFilter() then moves the focus on Enter and recolours boxes as their focus, enabled or
 * read-only state changes. Showing the form hooks its buttons and, if it is guarded, queues a
 * snapshot of its input, which reject() compares with the present input before closing. Static
 * helpers tidy number boxes and search the layouts for the caption their message needs. Work that
 * must wait for a show, hide or focus change to end is queued.
 */
#include "basicform.h"

#include "clientstate.h"
#include "clientstyle.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "messages.h"
#include "numbertext.h"
#include "shareddata.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionSpinBox>
#include <QTextEdit>
#include <QToolButton>

#include <cmath>

using namespace Common;

namespace Client {

namespace {

// A date picker at least as wide as its edit field needs for a date beside its button, in its
// own format or the client's.
void fitDate(QDateEdit *date)
{
    int frame = 0;
    if (date->calendarPopup()) {
        frame = ClientStyle::comboFrame(date, true);
    } else {
        // Without a calendar button the style is asked how much of a trial box 200 pixels wide it
        // leaves for the text; the rest is frame and arrows. If it leaves 170, frame is 30.
        const QRect probe(0, 0, 200, date->sizeHint().height());
        QStyleOptionSpinBox option;
        option.initFrom(date);
        option.rect = probe;
        option.buttonSymbols = date->buttonSymbols();
        option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField
                             | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        frame
            = probe.width()
              - date->style()
                    ->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, date)
                    .width();
    }
    // A month and a day of two digits each give the longest text in a format without leading
    // zeros: 2000-12-28 takes ten characters where 2000-1-2 takes eight.
    const QDate widest(2000, 12, 28);
    const QFontMetrics metrics = date->fontMetrics();
    // A line edit keeps a margin of 2 pixels on each side and one for the cursor.
    const int text = std::max(metrics.horizontalAdvance(
                                  date->locale().toString(widest, date->displayFormat())),
                              metrics.horizontalAdvance(widest.toString(ClientStyle::dateFormat())))
                     + 5;
    date->setMinimumWidth(text + frame);
}

bool isEnterKey(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Check boxes and radio buttons are left out, so the form's filter never turns Enter into a click
// on them.
bool isPushOrToolButton(const QObject *o)
{
    return qobject_cast<const QPushButton *>(o) || qobject_cast<const QToolButton *>(o);
}

// A date edit is a spin box by inheritance and is excluded here, because wireControls() gives it a
// width and a starting date of its own.
bool isEditControl(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w)
           || qobject_cast<const QPlainTextEdit *>(w)
           || (qobject_cast<const QAbstractSpinBox *>(w) && !qobject_cast<const QDateEdit *>(w));
}

} // namespace

BasicForm::BasicForm(QWidget *parent)
    : QDialog(parent)
{}

const QColor &BasicForm::focusColour()
{
    static const QColor colour(0xA6, 0xCA, 0xF0);
    return colour;
}

const QColor &BasicForm::disabledColour()
{
    static const QColor colour(0xC8, 0xC8, 0xC8);
    return colour;
}

const QColor &BasicForm::figureColour()
{
    static const QColor colour(0xEE, 0xEE, 0xEE);
    return colour;
}

// Click focus keeps the box out of the Tab and Enter order, while its text can still be clicked
// into and copied. The colour is the one wireControl() gives a read-only edit, so the order of the
// two calls does not matter.
void BasicForm::showAsFigure(QLineEdit *edit)
{
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::ClickFocus);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, figureColour());
    edit->setPalette(palette);
}

// Call this once the controls exist: only those already under the form are wired, and one added
// later needs its own wireControl().
void BasicForm::setupForm()
{
    wireControls(this);
}

// Goes down the widget tree and stops at each control it recognises, so the inner line edit of a
// combo or spin box gets no filter of its own. Child windows are passed over. The order of the
// tests matters, as the first match decides.
void BasicForm::wireControls(QWidget *container)
{
    const QObjectList children = container->children();
    for (QObject *child : children) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow())
            continue;
        if (auto *box = qobject_cast<QCheckBox *>(w)) {
            if (box->objectName().compare(QLatin1String("Lab_Date"), Qt::CaseInsensitive) == 0)
                box->setChecked(clientState().checkDate);
            continue;
        }
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            wireControl(combo);
            combo->setMaxVisibleItems(8);
            continue;
        }
        if (auto *date = qobject_cast<QDateEdit *>(w)) {
            wireControl(date);
            fitDate(date);
            const QVariant tag = date->property("tag");
            const QDate today = QDate::currentDate();
            // Tags 0 and 2 start the date at today, tag 1 at queryDay days earlier: with queryDay
            // 7, a form wired on 10 May starts at 3 May. A date without a tag, or with another
            // number, keeps what it has.
            if (tag.isValid()) {
                switch (tag.toInt()) {
                case 0:
                case 2:
                    date->setDate(today);
                    break;
                case 1:
                    date->setDate(today.addDays(-clientState().queryDay));
                    break;
                default:
                    break;
                }
            }
            continue;
        }
        if (isEditControl(w)) {
            wireControl(w);
            continue;
        }
        // Tables and lists keep their own keys and colours; going into them would wire their inner
        // widgets as well.
        if (qobject_cast<QAbstractItemView *>(w))
            continue;
        wireControls(w);
    }
}

void BasicForm::wireControl(QWidget *control)
{
    // Installing the same filter again does not make it run twice, so a control may be wired more
    // than once.
    control->installEventFilter(this);
    // Tab moves on from a remark as from any box; it types nothing into it.
    if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
        memo->setTabChangesFocus(true);
    else if (auto *text = qobject_cast<QTextEdit *>(control))
        text->setTabChangesFocus(true);
    if (!control->isEnabled())
        setControlColour(control, disabledColour());
    else if (auto *edit = qobject_cast<QLineEdit *>(control); edit && edit->isReadOnly())
        setControlColour(control, figureColour());
}

// Ends the Enter and colour handling only; the present colour and the Tab setting of a remark box
// stay as wiring left them.
void BasicForm::unwire(QWidget *control)
{
    control->removeEventFilter(this);
}

// The buttons belong to the form, but the returned row has no parent until the caller adds it to a
// layout. OK runs just onOk, which has to close the dialog itself; Cancel goes through the virtual
// reject() and so through the question about unsaved input.
QHBoxLayout *BasicForm::okCancelRow(const std::function<void()> &onOk, const QString &okText)
{
    auto *ok = new QPushButton(okText, this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    // Push buttons in a dialog are auto-default unless told otherwise, and an Enter that reaches
    // the dialog, such as one a combo box passes on, could then press OK.
    for (QPushButton *button : {ok, cancel})
        button->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    return buttons;
}

void BasicForm::setControlColour(QWidget *control, const QColor &colour)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, colour);
    // What a disabled box holds stays legible on its grey, in a list's face as in an edit.
    const QColor dark(0x40, 0x40, 0x40);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        palette.setColor(QPalette::Disabled, role, dark);
    control->setPalette(palette);
}

// Disabled comes before read-only, and read-only before white. An editable box that has the focus
// is left alone, so enabling a box does not wipe its focus colour.
void BasicForm::setRestingColour(QWidget *control)
{
    auto *edit = qobject_cast<QLineEdit *>(control);
    if (!control->isEnabled())
        setControlColour(control, disabledColour());
    else if (edit && edit->isReadOnly())
        setControlColour(control, figureColour());
    else if (!control->hasFocus())
        setControlColour(control, Qt::white);
}

// Every button of the window, also those a screen adds after setupForm, presses on Enter.
void BasicForm::showEvent(QShowEvent *event)
{
    const QList<QAbstractButton *> buttons = findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        // findChildren() also reaches the buttons of dialogs owned by this form; those belong to
        // another window and are left to it.
        if (button->window() == this && isPushOrToolButton(button))
            button->installEventFilter(this);
    }
    QDialog::showEvent(event);
    // Once the dialog's own show handlers and those of its opener have run; a window shown again
    // has filled itself again.
    if (m_guarded && !event->spontaneous())
        QMetaObject::invokeMethod(
            this, [this] { markInputUntouched(); }, Qt::QueuedConnection);
}

// A spontaneous hide comes from the window system, as when the window is minimised, and must not
// cost the form its native window.
void BasicForm::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!isWindow() || event->spontaneous())
        return;
    // Once the hiding is done: a window shown again before then keeps what it has.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible())
                return;
            // Gives up the native window only: the form object, its controls and their contents
            // remain, and the next show creates a window again.
            destroy();
            ClientUtil::releaseFreedMemory();
        },
        Qt::QueuedConnection);
}

// Until this has run once, hasUnsavedInput() answers false, so a form closed before its queued
// snapshot asks nothing.
void BasicForm::markInputUntouched()
{
    m_marked = true;
    m_untouched = inputState();
}

// Flattens the input into one string that is compared only with another from the same form.
// Controls are taken in child order, so one added or removed after the snapshot counts as a change
// too. Read-only remarks are left out, read-only line edits are not.
QString BasicForm::inputState() const
{
    QStringList state;
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    for (const QWidget *w : widgets) {
        if (w->window() != this)
            continue;
        if (auto *edit = qobject_cast<const QLineEdit *>(w))
            state.append(edit->text());
        else if (auto *memo = qobject_cast<const QPlainTextEdit *>(w); memo && !memo->isReadOnly())
            state.append(memo->toPlainText());
        else if (auto *text = qobject_cast<const QTextEdit *>(w); text && !text->isReadOnly())
            state.append(text->toPlainText());
        else if (auto *combo = qobject_cast<const QComboBox *>(w))
            state.append(combo->currentText());
        else if (auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
            state.append(spin->text());
        else if (auto *button = qobject_cast<const QAbstractButton *>(w);
                 button && button->isCheckable())
            state.append(button->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // Only datasets owned by the form or its children are found; input kept elsewhere has to come
    // from hiddenInput(). Each dataset adds its record count and then its values, so 2 rows of 3
    // fields make 7 entries.
    const QList<DataSetModel *> datasets = findChildren<DataSetModel *>();
    for (const DataSetModel *dataset : datasets) {
        state.append(QString::number(dataset->recordCount()));
        for (int row = 0; row < dataset->recordCount(); ++row) {
            for (int field = 0; field < dataset->fieldCount(); ++field)
                state.append(dataset->value(row, field).toString());
        }
    }
    state.append(hiddenInput());
    // The separator keeps neighbouring boxes apart: without it "ab" and "c" would read the same as
    // "a" and "bc".
    return state.join(QChar(0x1f));
}

// Compares contents, not keystrokes: a value typed and then put back counts as unchanged. The full
// state is built anew at each call, so the cheap flags are tested first.
bool BasicForm::hasUnsavedInput() const
{
    return m_guarded && m_marked && inputState() != m_untouched;
}

// Escape, the Cancel button and the window's close button all arrive here. Returning early leaves
// the dialog visible, and QDialog then ignores the close event, which BasicDBForm::closeEvent()
// checks before it empties datasets. accept() does not pass this way and asks nothing.
void BasicForm::reject()
{
    // The Escape that closes a drop-down list or a calendar belongs to that list.
    if (QApplication::activePopupWidget())
        return;
    if (hasUnsavedInput()
        && !Messages::question(this,
                               QStringLiteral("输入的资料尚未保存，确定要放弃吗？"),
                               Messages::defaultTitle(),
                               QMessageBox::No))
        return;
    QDialog::reject();
}

// Sees events before the watched control does: true swallows the event, false lets the control
// have it. Buttons are dealt with first, as they take no part in the colours or in moving on by
// Enter.
bool BasicForm::eventFilter(QObject *watched, QEvent *event)
{
    if (isPushOrToolButton(watched)) {
        auto *button = static_cast<QAbstractButton *>(watched);
        if (!isEnterKey(event) || !button->isEnabled())
            return QDialog::eventFilter(watched, event);
        button->click();
        return true;
    }
    auto *control = qobject_cast<QWidget *>(watched);
    if (!control)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::EnabledChange:
    case QEvent::ReadOnlyChange:
        // A box fixed after the form was wired (the key of a record being edited) reads as well
        // as one fixed from the start.
        setRestingColour(control);
        break;
    case QEvent::FocusIn:
        setControlColour(control, focusColour());
        break;
    case QEvent::FocusOut:
        setRestingColour(control);
        break;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            break;
        // Shift+Enter goes back one control, as Shift+Tab does.
        const bool back = key->modifiers() & Qt::ShiftModifier;
        if (auto *combo = qobject_cast<QComboBox *>(control)) {
            // A dropped-down list takes the Enter itself; a closed one moves on and keeps it.
            if (combo->view() && combo->view()->isVisible())
                return false;
            focusNextPrevChild(!back);
            return false;
        }
        focusNextPrevChild(!back);
        // The Enter is swallowed, so in a wired remark box it moves on and adds no line break.
        return true;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void BasicForm::paintEvent(QPaintEvent *event)
{
    // The picture is stretched to the whole form. The painter ends with the block, before
    // QDialog::paintEvent() runs, since a widget can take only one active painter at a time.
    const QPixmap &background = SharedData::instance().skinBackground();
    if (!background.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(rect(), background);
    }
    QDialog::paintEvent(event);
}

namespace {

// In a grid the label must be in the same row, one column to the left: for a control at row 2,
// column 1 that is cell (2, 0). In other layouts it is the item just before. An empty cell, a
// spacer or another kind of widget there gives null.
QLabel *labelBefore(const QLayout *layout, const QLayoutItem *item)
{
    const int index = layout->indexOf(item);
    if (index < 0)
        return nullptr;
    if (auto *grid = qobject_cast<const QGridLayout *>(layout)) {
        int row = 0;
        int column = 0;
        int rows = 0;
        int columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        QLayoutItem *left = column > 0 ? grid->itemAtPosition(row, column - 1) : nullptr;
        return left ? qobject_cast<QLabel *>(left->widget()) : nullptr;
    }
    QLayoutItem *before = index > 0 ? layout->itemAt(index - 1) : nullptr;
    return before ? qobject_cast<QLabel *>(before->widget()) : nullptr;
}

// The layout under root that holds item directly.
QLayout *holderOf(QLayout *root, const QLayoutItem *item)
{
    if (!root)
        return nullptr;
    if (root->indexOf(item) >= 0)
        return root;
    // Items that are widgets or spacers have no layout, so the call for them ends at the null test
    // above.
    for (int i = 0; i < root->count(); ++i) {
        if (QLayout *found = holderOf(root->itemAt(i)->layout(), item))
            return found;
    }
    return nullptr;
}

// The same search as holderOf(), but for a widget, which a layout finds by its own indexOf()
// overload.
QLayout *holderOfWidget(QLayout *root, const QWidget *widget)
{
    if (!root)
        return nullptr;
    if (root->indexOf(widget) >= 0)
        return root;
    for (int i = 0; i < root->count(); ++i) {
        if (QLayout *found = holderOfWidget(root->itemAt(i)->layout(), widget))
            return found;
    }
    return nullptr;
}

void resetBoxColour(QLineEdit *edit)
{
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::white);
    edit->setPalette(palette);
}

// Says, once the focus has moved on, that the box held text that is not a number.
void sayNotANumber(QLineEdit *edit, const QString &text)
{
    const QString caption = BasicForm::captionOf(edit);
    const QString message
        = caption + QStringLiteral("“") + text + QStringLiteral("”不是数字，按 0 计！");
    // With the box as context, the queued call is dropped if the box is deleted first. The message
    // text is ready by then, because the caller overwrites the box straight away.
    QMetaObject::invokeMethod(
        edit,
        [edit, message] {
            // If the form was closed or the box hidden in the meantime, nothing is said.
            if (edit->isVisible())
                Messages::info(edit->window(), message);
        },
        Qt::QueuedConnection);
}

} // namespace

// A label that names the control as its buddy wins over the layout; if several do, the last one
// found counts. Without a parent, a layout or a label the caption is empty.
QString BasicForm::captionOf(const QWidget *control)
{
    const QWidget *parent = control->parentWidget();
    if (!parent)
        return QString();
    QLabel *label = nullptr;
    for (QLabel *candidate : parent->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        if (candidate->buddy() == control)
            label = candidate;
    }
    QLayout *root = parent->layout();
    QLayout *holder = holderOfWidget(root, control);
    const QLayoutItem *item = holder ? holder->itemAt(holder->indexOf(control)) : nullptr;
    // Up the layouts: the caption stands before the control or before the cell that holds it.
    while (holder && !label) {
        // For an edit that comes first in a row layout placed in grid cell (0, 1), the first pass
        // finds nothing before it. The row then becomes the item and the grid the holder, and the
        // second pass finds the label in cell (0, 0). The climb ends above the root layout, where
        // holderOf() gives null.
        label = labelBefore(holder, item);
        item = holder;
        holder = holderOf(root, item);
    }
    if (!label)
        return QString();
    QString text = label->text().trimmed();
    // Full-width and plain colons are both cut, so "数量：" becomes "数量".
    while (text.endsWith(QStringLiteral("：")) || text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

void BasicForm::normalizeIntegerEdit(QLineEdit *edit)
{
    resetBoxColour(edit);
    // An empty box stays empty: leaving it without typing changes nothing.
    if (edit->text().trimmed().isEmpty()) {
        edit->clear();
        return;
    }
    bool ok = false;
    const int value = NumberText::toInt(edit->text().trimmed(), &ok);
    // This has to come before setText(), which replaces the text the message quotes.
    if (!ok)
        sayNotANumber(edit, edit->text().trimmed());
    // The number is written back in plain form, so surrounding spaces go; text that is no number
    // becomes 0.
    edit->setText(QString::number(ok ? value : 0));
}

void BasicForm::normalizeFloatEdit(QLineEdit *edit)
{
    resetBoxColour(edit);
    if (edit->text().trimmed().isEmpty()) {
        edit->clear();
        return;
    }
    bool ok = false;
    const double value = NumberText::toDouble(edit->text().trimmed(), &ok);
    // Infinity and NaN count as no number even if the parser accepts them, so they are reported
    // and become 0 as well.
    if (!ok || !std::isfinite(value))
        sayNotANumber(edit, edit->text().trimmed());
    edit->setText(ok && std::isfinite(value) ? NumberText::general(value) : QStringLiteral("0"));
}

BasicFormEx::BasicFormEx(QWidget *parent)
    : BasicForm(parent)
{
    setWindowFlag(Qt::Window);
}

} // namespace Client
