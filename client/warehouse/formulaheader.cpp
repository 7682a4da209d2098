/*
 * Builds the boxes of a colour formula's header on a dialog and moves their values between the
 * screen and a parameter document. The constructor makes the widgets and enters them in m_fields,
 * from which loading, checking, writing and the grid cells find them by element. The kind, the
 * attachment list and the customer's number have no entry there and are handled by name. Call
 * init() first to fill the lists, then load() or let the user type, then checkInput(), then
 * write() or writeRow(). The style decides which widget stands behind an element, so textOf() and
 * setValue() test the widget's real type.
 */
#include "formulaheader.h"

#include "clientutil.h"
#include "datetext.h"
#include "forms/basicform.h"
#include "formulaattachments.h"
#include "formulafields.h"
#include "lookupreplies.h"
#include "messages.h"
#include "models/storagelookups.h"
#include "paramdoc.h"
#include "registerfields.h"
#include "widgets/numberbox.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using namespace Common;
using namespace Common::Formulas;

namespace Client {

namespace {

// The built-in marks in the order the box lists them. The restore offers just these; the editor
// puts the marks stored with the materials after them.
const QStringList &protectionMarks()
{
    static const QStringList marks{QStringLiteral("ROHS"),
                                   QStringLiteral("6P"),
                                   QStringLiteral("REACH"),
                                   QStringLiteral("PAHS"),
                                   QStringLiteral("无卤")};
    return marks;
}

// Reads line edits and combo boxes alike, since the same element can be either, depending on the
// style. Any other widget, or null, gives an empty string.
QString textOf(const QWidget *box)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(box))
        return edit->text();
    if (auto *combo = qobject_cast<const QComboBox *>(box))
        return combo->currentText();
    return {};
}

// Selects a kind when its caption is clicked.
class CaptionClick : public QObject
{
public:
    // The radio button is the parent, so the filter is deleted together with the button it points
    // to.
    CaptionClick(QRadioButton *radio, QWidget *focus)
        : QObject(radio)
        , m_radio(radio)
        , m_focus(focus)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Acts on the release of the mouse button; every other event goes on to the caption as
        // usual.
        if (event->type() != QEvent::MouseButtonRelease)
            return QObject::eventFilter(watched, event);
        // Radio buttons under one parent exclude each other by default, so checking this one
        // clears the kind chosen before.
        m_radio->setChecked(true);
        m_focus->setFocus();
        return true;
    }

private:
    QRadioButton *m_radio;
    QWidget *m_focus;
};

// The four kind radio buttons, each followed by its caption; a click on a caption selects its
// kind and moves the focus to focusOnCaption.
QHBoxLayout *addKindButtons(QWidget *parent, QRadioButton *buttons[4], QWidget *focusOnCaption)
{
    // The index ties everything together: radios[i], captions[i], buttons[i] and kinds().at(i)
    // belong to the same kind, so a change of order must be made in all of them.
    const char *const radios[4] = {"RB_SF", "RB_SM", "RB_CN", "RB_TN"};
    const char *const captions[4] = {"Label_SF", "Label_SM", "Label_CN", "Label19"};
    auto *row = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        buttons[i] = new QRadioButton(parent);
        buttons[i]->setObjectName(QString::fromLatin1(radios[i]));
        auto *caption = new QLabel(FormulaHeader::kinds().at(i), parent);
        caption->setObjectName(QString::fromLatin1(captions[i]));
        caption->setCursor(Qt::PointingHandCursor);
        caption->installEventFilter(new CaptionClick(buttons[i], focusOnCaption));
        row->addWidget(buttons[i]);
        row->addWidget(caption);
    }
    // The stretch takes the spare width and keeps the buttons and captions together at the left.
    row->addStretch(1);
    return row;
}

} // namespace

// The position in this list is the index into m_kinds, and the text itself is what kind() returns
// for the document. The first entry is also the fallback of kind() and setKind().
const QStringList &FormulaHeader::kinds()
{
    static const QStringList list{QStringLiteral("色粉"),
                                  QStringLiteral("色母"),
                                  QStringLiteral("抽粒"),
                                  QStringLiteral("涂料")};
    return list;
}

// The category and the attachments have no box in m_fields; writeElement() supplies them from the
// kind buttons and m_attachments.
const FieldList &FormulaHeader::rowElements()
{
    static const FieldList elements{Formula::Code,
                                    Formula::Colour,
                                    Formula::Use,
                                    Formula::Range,
                                    Formula::Category,
                                    Formula::Protection,
                                    Formula::ColourNumber,
                                    Formula::CustomerName,
                                    Formula::ProductNumber,
                                    Formula::ProductName,
                                    Formula::ActualWeight,
                                    Formula::PortionWeight,
                                    Formula::Mixing,
                                    Formula::Colourist,
                                    Formula::Place,
                                    Formula::Attachments,
                                    Formula::Remark};
    return elements;
}

FormulaHeader::FormulaHeader(QWidget *dialog, Style style, StorageLookups &lookups)
    : m_dialog(dialog)
    , m_style(style)
    , m_lookups(lookups)
{
    auto edit = [dialog](const char *name, int maxLength) {
        auto *e = new QLineEdit(dialog);
        e->setObjectName(QString::fromLatin1(name));
        // A maxLength of 0 leaves Qt's default limit in place. Where a limit is set, it applies to
        // text set by code as well as to typing.
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        return e;
    };
    auto list = [dialog](const char *name, int maxLength) {
        auto *box = new QComboBox(dialog);
        box->setObjectName(QString::fromLatin1(name));
        box->setEditable(true);
        // Typed text stays in the edit field and is not added to the list when Enter is pressed.
        box->setInsertPolicy(QComboBox::NoInsert);
        if (maxLength > 0)
            box->lineEdit()->setMaxLength(maxLength);
        return box;
    };
    // Free text: the editor lists the values stored before.
    auto text = [&](const char *name, int maxLength) -> QWidget * {
        if (style == Editor)
            return list(name, maxLength);
        return edit(name, maxLength);
    };
    m_number = edit("Edit_No", 0);
    NumberBox::fit(m_number);
    // Unlike the boxes made by list(), this one is not editable, so it can show nothing but its
    // own items or a blank.
    m_type = new QComboBox(dialog);
    m_type->setObjectName(QStringLiteral("Edit_Type"));
    QWidget *colour = text("Edit_Color", 20);
    QWidget *use = text("Edit_Use", 20);
    // Needs m_number to exist already, as a click on a kind's caption moves the focus there.
    m_kindRow = addKindButtons(dialog, m_kinds, m_number);
    QLineEdit *colourNo = edit("Edit_GJNo", 16);
    QLineEdit *productNo = edit("Edit_CPNum", 16);
    QLineEdit *productName = edit("Edit_CPName", 64);
    // A line edit in one style and an editable combo box in the other, which is why m_customer is
    // kept as a plain QWidget and read through textOf().
    if (style == Editor)
        m_customer = edit("Edit_Custmer", 0);
    else
        m_customer = list("Edit_Custmer", 0);
    m_realWeight = edit("Edit_RealQt", 0);
    m_portion = edit("Edit_Qt", 0);
    // The portion weight is the sum of the lines; the restore shows the stored weights.
    BasicForm::showAsFigure(m_portion);
    if (style != Editor)
        BasicForm::showAsFigure(m_realWeight);
    QWidget *scale = text("Edit_Scale", 16);
    QWidget *master = text("Edit_Overman", 16);
    QWidget *place = text("Edit_Addr", 64);
    m_protection = list("Edit_Protection", 128);
    QLineEdit *remark = edit("Edit_ReMark", 64);
    // Attachments belong to one number, so any change of it, by typing or by code, drops the list.
    // The lambda holds this object's address: the header must stay where it is in memory while the
    // box can still change.
    QObject::connect(
        m_number, &QLineEdit::textChanged, m_number, [this] { m_attachments.clear(); });

    // The order here is the order in which load() fills the boxes and cells() returns them. The
    // trailing false marks the values that a template must not overwrite; entries without it
    // default to true.
    m_fields = {{Formula::Code, QStringLiteral("配方编号："), m_number, false},
                {Formula::Range, QStringLiteral("类别："), m_type},
                {Formula::Colour, QStringLiteral("颜色："), colour},
                {Formula::Use, QStringLiteral("用料："), use},
                {Formula::ColourNumber, QStringLiteral("国际色号："), colourNo},
                {Formula::ProductNumber, QStringLiteral("产品编号："), productNo},
                {Formula::ProductName, QStringLiteral("产品名称："), productName},
                {Formula::CustomerName, QStringLiteral("客户："), m_customer, false},
                {Formula::ActualWeight, QStringLiteral("实际称重："), m_realWeight},
                {Formula::PortionWeight, QStringLiteral("份重："), m_portion},
                {Formula::Mixing, QStringLiteral("配料比例："), scale},
                {Formula::Colourist, QStringLiteral("配色师傅："), master},
                {Formula::Place, QStringLiteral("配色场地："), place},
                {Formula::Protection, QStringLiteral("环保："), m_protection},
                {Formula::Remark, QStringLiteral("备注："), remark, false}};
    if (style == Editor) {
        // Made in the editor style alone; in the restore m_date stays null and the table has no
        // date entry.
        m_date = new QDateEdit(dialog);
        m_date->setObjectName(QStringLiteral("frmDateTime"));
        m_date->setCalendarPopup(true);
        m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        m_fields.append({Formula::Date, QStringLiteral("日期："), m_date});
    }
}

// Has to run before load(): the category box is not editable, so a stored category can be selected
// only once its items are there.
void FormulaHeader::init()
{
    m_type->addItems({QStringLiteral("通用"),
                      QStringLiteral("软胶"),
                      QStringLiteral("硬胶"),
                      QStringLiteral("搪胶")});
    m_type->setCurrentIndex(0);
    if (m_style == Editor) {
        // The values of earlier formulas (the protection marks: of the materials) after the
        // built-in ones.
        const QStringList places{QStringLiteral("在厂打样"),
                                 QStringLiteral("在厂修色"),
                                 QStringLiteral("客户现场打样"),
                                 QStringLiteral("客户现场修色")};
        // Each row names the box to fill, its built-in values and which lookup supplies the rest.
        // The last row uses the material's element both for the lookup and for box(), so its name
        // must equal that of Formula::Protection.
        const struct
        {
            const Common::Field &element;
            QStringList builtIn;
            bool materiel;
        } lists[] = {{Formula::Mixing, {}, false},
                     {Formula::Place, places, false},
                     {Formula::Colourist, {}, false},
                     {Formula::Colour, {}, false},
                     {Formula::Use, {}, false},
                     {Registers::Materiel::Protection, protectionMarks(), true}};
        for (const auto &list : lists) {
            const QString &element = list.element;
            QStringList values = list.builtIn;
            QStringList stored;
            if (list.materiel)
                m_lookups.getMaterielFieldValues(stored, element);
            else
                m_lookups.getFinishedFieldValues(stored, element);
            values.append(stored);
            // The cast holds because the editor style makes each of these boxes with list(). An
            // element added to the table must be a combo box too, and must have an entry in
            // m_fields.
            auto *combo = static_cast<QComboBox *>(box(element));
            combo->addItems(values);
            // Starts on the first value, so the place begins as the first of its four built-in
            // entries. With no values at all, as for a colour when none is stored, the index is -1
            // and the box is blank, which checkInput() refuses.
            combo->setCurrentIndex(values.isEmpty() ? -1 : 0);
        }
        m_date->setDate(QDate::currentDate());
    } else {
        m_protection->addItems(protectionMarks());
        QStringList customers;
        m_lookups.getCustomerNames(customers);
        auto *combo = static_cast<QComboBox *>(m_customer);
        combo->addItems(customers);
        combo->setCurrentIndex(customers.isEmpty() ? -1 : 0);
    }
    // A weight of 0 counts as filled in: checkInput() tests these boxes for blank text, not for
    // their amount.
    m_realWeight->setText(QStringLiteral("0"));
    m_portion->setText(QStringLiteral("0"));
    m_kinds[0]->setChecked(true);
}

// Returns a pointer into m_fields. It stays valid because the list is filled in the constructor
// and not changed afterwards.
const FormulaHeader::Field *FormulaHeader::field(const QString &element) const
{
    for (const Field &field : m_fields) {
        if (field.element == element)
            return &field;
    }
    return nullptr;
}

QWidget *FormulaHeader::box(const QString &element) const
{
    const Field *found = field(element);
    return found ? found->box : nullptr;
}

// Picks the way to set the value from the widget's type; a null box matches no branch and is left
// alone.
void FormulaHeader::setValue(QWidget *box, const QString &value)
{
    if (auto *edit = qobject_cast<QLineEdit *>(box)) {
        ClientUtil::showFromStart(edit, value);
    } else if (auto *date = qobject_cast<QDateEdit *>(box)) {
        date->setDate(DateText::toDateOrToday(value));
    } else if (auto *combo = qobject_cast<QComboBox *>(box)) {
        // The search is exact and case-sensitive, gives the first match, and returns -1 when the
        // value is not in the list.
        const int index = combo->findText(value);
        // Reached for the customer in the restore style only, since the editor's customer box is a
        // line edit and takes any name in the first branch.
        if (box == m_customer) {
            // A customer the list lacks leaves the box blank.
            combo->setCurrentIndex(index);
            if (index < 0)
                combo->setEditText(QString());
        } else if (index >= 0 || !combo->isEditable()) {
            // For a box that is not editable an unknown value gives index -1 and so a blank box,
            // not a leftover earlier choice.
            combo->setCurrentIndex(index);
        } else {
            // A value missing from an editable list is shown as typed text, so a stored colour
            // that is no longer offered still appears.
            combo->setEditText(value);
        }
    }
}

// With asTemplate the number is not touched, yet the attachments and the kind are still taken from
// the document. Those attachments then last until the number next changes.
void FormulaHeader::load(const QString &document, bool asTemplate)
{
    for (const Field &field : std::as_const(m_fields)) {
        if (field.fromTemplate || !asTemplate)
            setValue(field.box, ParamDoc::getParam(document, field.element));
    }
    // After the number: a change of the number empties the attachment list.
    m_attachments = ParamDoc::getParam(document, Formula::Attachments);
    setKind(ParamDoc::getParam(document, Formula::Category));
}

// The result is false in every case, so checkInput() can show the message and return in one
// statement.
bool FormulaHeader::refuse(QWidget *box, const QString &message)
{
    box->setFocus();
    Messages::info(m_dialog, message);
    return false;
}

bool FormulaHeader::checkInput()
{
    // The first blank box in this order ends the check, so the user sees one message at a time.
    // Every element listed needs an entry in m_fields, because refuse() uses the box without
    // testing it for null.
    const struct
    {
        const Common::Field &element;
        const char *message;
    } required[] = {{Formula::Code, "配方编号不能为空！"},
                    {Formula::Colour, "颜色不能为空！"},
                    {Formula::Use, "用料不能为空！"},
                    {Formula::ActualWeight, "实际称重不能为空！"},
                    {Formula::PortionWeight, "份重不能为空！"}};
    for (const auto &field : required) {
        QWidget *box = this->box(field.element);
        // A box holding just spaces counts as blank. The trimming serves the test alone; the text
        // is written as it stands in the box.
        if (textOf(box).trimmed().isEmpty())
            return refuse(box, QString::fromUtf8(field.message));
    }
    // Comes last, after the boxes are known to be filled. The name goes to the lookup unchanged,
    // even when empty, so the lookup decides whether that is accepted.
    if (!m_lookups.customerExists(customerName()))
        return refuse(m_customer, QStringLiteral("客户名称不正确！"));
    return true;
}

// Elements without a box of their own are matched by name first; the rest are looked up in
// m_fields. The customer's name goes through that general path, while Formula::Customer is turned
// into the number.
void FormulaHeader::writeElement(QString &document, const QString &element) const
{
    if (element == Formula::Category.name) {
        ParamDoc::setParam(document, element, kind());
    } else if (element == Formula::Attachments.name) {
        ParamDoc::setParam(document, element, m_attachments);
    } else if (element == Formula::Customer.name) {
        QString row;
        if (m_lookups.findCustomer(customerName(), row))
            ParamDoc::setParam(
                document, element, ParamDoc::getParam(row, Common::Lookups::Customer::Number));
    } else if (QWidget *box = this->box(element); box == m_date) {
        ParamDoc::setParam(document, element, m_date->date());
    } else {
        ParamDoc::setParam(document, element, textOf(box));
    }
}

void FormulaHeader::write(QString &document, const FieldList &elements) const
{
    for (const Common::Field &element : elements)
        writeElement(document, element);
}

// The swap keeps the position: rowElements() has the customer's name in eighth place, and the
// number is written at that same point.
void FormulaHeader::writeRow(QString &document) const
{
    for (const Common::Field &element : rowElements())
        writeElement(document,
                     element.name == Formula::CustomerName.name ? Formula::Customer : element);
}

// An element that is not in the table, such as the date in the restore style, gives a cell with an
// empty caption and a null box.
FormulaHeader::Cell FormulaHeader::cell(const Common::Field &element, QWidget *extra) const
{
    const Field *found = field(element);
    return found ? Cell{found->caption, found->box, extra} : Cell{};
}

// The kind buttons are not among these cells; a dialog adds them with kindCell().
QList<FormulaHeader::Cell> FormulaHeader::cells() const
{
    QList<Cell> cells;
    for (const Field &field : m_fields)
        cells.append({field.caption, field.box});
    return cells;
}

// The cell carries the one existing row, not a copy. A layout can have a single parent, so lay
// this cell out once.
FormulaHeader::Cell FormulaHeader::kindCell(int span) const
{
    return {{}, nullptr, nullptr, m_kindRow, span};
}

// Index counts label and box pairs, each taking two grid columns. Index 4 gives row 1, with the
// label in column 2 and the box in column 3. A kind cell of span 3 at index 3 fills columns 0 to 5
// of row 1, and the next cell starts at index 6, row 2. A span should fit into what is left of its
// row, as it does not wrap.
void FormulaHeader::layOut(QGridLayout *grid, const QList<Cell> &cells) const
{
    int index = 0;
    for (const Cell &cell : cells) {
        const int row = index / 3;
        const int column = (index % 3) * 2;
        index += cell.span;
        if (cell.row) {
            grid->addLayout(cell.row, row, column, 1, cell.span * 2);
            continue;
        }
        grid->addWidget(new QLabel(cell.caption, m_dialog), row, column, Qt::AlignRight);
        if (!cell.extra) {
            grid->addWidget(cell.box, row, column + 1);
            continue;
        }
        auto *pair = new QHBoxLayout;
        // The stretch of 1 gives the spare width to the box, while the button or label beside it
        // keeps its own size.
        pair->addWidget(cell.box, 1);
        pair->addWidget(cell.extra);
        grid->addLayout(pair, row, column + 1);
    }
}

// The loop starts at 1 because the first kind is the answer both when its button is checked and
// when none is.
QString FormulaHeader::kind() const
{
    for (int i = 1; i < 4; ++i) {
        if (m_kinds[i]->isChecked())
            return kinds().at(i);
    }
    return kinds().at(0);
}

void FormulaHeader::setKind(const QString &kind)
{
    // Stays 0 for an empty or unknown kind, so exactly one button ends up checked whatever the
    // document holds.
    int index = 0;
    for (int i = 1; i < 4; ++i) {
        if (kinds().at(i).compare(kind, Qt::CaseInsensitive) == 0)
            index = i;
    }
    m_kinds[index]->setChecked(true);
}

// In the order of kinds(), so a position in this list can be used as an index there.
QList<QRadioButton *> FormulaHeader::kindButtons() const
{
    return {m_kinds[0], m_kinds[1], m_kinds[2], m_kinds[3]};
}

void FormulaHeader::editAttachments()
{
    if (m_number->text().isEmpty())
        return;
    // The dialog works on a copy, which replaces m_attachments only when showAttachments() returns
    // true; otherwise the list stays as it was.
    QString list = m_attachments;
    if (showAttachments(m_number->text(), list))
        m_attachments = list;
}

QString FormulaHeader::customerName() const
{
    return textOf(m_customer);
}

// Goes through setValue(), so the restore blanks the box for a name its list lacks, while the
// editor shows any name and leaves the test to checkInput().
void FormulaHeader::setCustomerName(const QString &name)
{
    setValue(m_customer, name);
}

} // namespace Client
