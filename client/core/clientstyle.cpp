#include "clientstyle.h"

#include <QComboBox>
#include <QDateEdit>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>

#include <algorithm>

namespace Client {

namespace {

// A drop-down list whose closed box shows each item whole, up to ListShown characters, as its
// items change; a typed list too, so that a customer's full name does not widen its dialog. (Qt's own fit measures the ink of a text, which ends before the advance of a
// closing full-width bracket, so such an item was cut.)
void fitList(QComboBox *combo)
{
    const auto fit = [combo] {
        const QFontMetrics metrics = combo->fontMetrics();
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i)
            widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
        const int most = metrics.horizontalAdvance(QString(ClientStyle::ListShown, QChar(0x4E2D)));
        combo->setSizeAdjustPolicy(widest > most ? QComboBox::AdjustToMinimumContentsLengthWithIcon
                                                 : QComboBox::AdjustToContents);
        combo->setMinimumWidth(std::min(widest, most)
                               + ClientStyle::comboFrame(combo, combo->isEditable()));
    };
    fit();
    QAbstractItemModel *model = combo->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, combo, fit);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, combo, fit);
    QObject::connect(model, &QAbstractItemModel::modelReset, combo, fit);
    QObject::connect(model, &QAbstractItemModel::dataChanged, combo, fit);
}

} // namespace

ClientStyle::ClientStyle() = default;

int ClientStyle::comboFrame(QWidget *box, bool editable)
{
    // The field a box of some width leaves for the text tells.
    const QRect probe(0, 0, 200, box->sizeHint().height());
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.rect = probe;
    option.editable = editable;
    option.subControls
        = QStyle::SC_ComboBoxFrame | QStyle::SC_ComboBoxEditField | QStyle::SC_ComboBoxArrow;
    return probe.width()
           - box->style()
                 ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
                 .width();
}

QString ClientStyle::dateFormat()
{
    return QStringLiteral("yyyy-MM-dd");
}

int ClientStyle::styleHint(StyleHint hint,
                           const QStyleOption *option,
                           const QWidget *widget,
                           QStyleHintReturn *returnData) const
{
    if (hint == SH_LineEdit_PasswordCharacter)
        return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QSize ClientStyle::sizeFromContents(ContentsType type,
                                    const QStyleOption *option,
                                    const QSize &size,
                                    const QWidget *widget) const
{
    // Qt measures a header's sections in the bold of its font, for the bold caption of a section
    // whose row or column is selected; that made every grid load a second font (the bold CJK
    // face at the grid's size, its glyph cache, 1.5 MiB of the font file read in) for the few
    // captions it measured. Captions are drawn in the header's font (drawControl), and measured
    // in it.
    const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
    if (type == CT_HeaderSection && header && widget) {
        QStyleOptionHeader plain = *header;
        plain.fontMetrics = widget->fontMetrics();
        return QProxyStyle::sizeFromContents(type, &plain, size, widget);
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

void ClientStyle::drawControl(ControlElement element,
                              const QStyleOption *option,
                              QPainter *painter,
                              const QWidget *widget) const
{
    // A section of a selected row or column keeps its look, and only its caption's bold goes.
    const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
    if (element == CE_HeaderLabel && header) {
        QStyleOptionHeader plain = *header;
        plain.state &= ~State_On;
        QProxyStyle::drawControl(element, &plain, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void ClientStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    if (auto *date = qobject_cast<QDateEdit *>(widget))
        date->setDisplayFormat(dateFormat());
    // Once per list: a widget is polished again when its style changes.
    auto *combo = qobject_cast<QComboBox *>(widget);
    if (combo && !combo->property("fitsItems").toBool()) {
        combo->setProperty("fitsItems", true);
        fitList(combo);
    }
}

} // namespace Client
