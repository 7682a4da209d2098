/*
 * Turns tool-tip events into balloon windows through one event filter on the application object.
 * The filter passes the tip text to showHint, which closes the old balloon, builds a new one sized
 * by layoutSize and makes the asking widget its parent. That parent link is what the filter later
 * compares on Leave and Hide to decide whether the balloon must go. layoutSize and paintEvent use
 * the same constants and have to change together.
 */
#include "balloonhint.h"

#include "clientapp.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace Client {

// A QPointer, because the balloon can also be deleted along with its owner; current() then gives
// null instead of a dangling pointer.
QPointer<BalloonHint> BalloonHint::s_current;

namespace {

constexpr int Margin = 8;
constexpr int IconSize = 16;
constexpr int Tail = 10;

class HintFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !widget->isWidgetType())
            return false;
        if (event->type() == QEvent::ToolTip) {
            const QString text = widget->toolTip();
            // Returning false leaves the event to Qt, which can offer it to the parent widget and
            // so find that widget's tip.
            if (text.isEmpty())
                return false;
            BalloonHint::showHint(static_cast<QHelpEvent *>(event)->globalPos(), text, widget);
            // Consuming the event keeps Qt from showing its own tool tip as well.
            return true;
        }
        if (event->type() == QEvent::Leave || event->type() == QEvent::Hide) {
            if (BalloonHint *hint = BalloonHint::current(); hint && hint->parent() == widget)
                BalloonHint::hideHint();
        }
        return false;
    }
};

} // namespace

BalloonHint::BalloonHint(const QString &title, const QString &text)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
    , m_title(title)
    , m_text(text)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowOpacity(Opacity);
    resize(layoutSize());
}

void BalloonHint::install()
{
    static HintFilter *filter = nullptr;
    if (!filter) {
        filter = new HintFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

QString BalloonHint::titleFor(const QString &text)
{
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')))
        return ClientApp::applicationTitle();
    return QString();
}

BalloonHint *BalloonHint::current()
{
    return s_current.data();
}

void BalloonHint::hideHint()
{
    if (s_current)
        s_current->close();
    // With WA_DeleteOnClose, close() only schedules the deletion, so the pointer is cleared here
    // to make current() report null at once.
    s_current = nullptr;
}

BalloonHint *BalloonHint::showHint(const QPoint &globalPos, const QString &text, QWidget *owner)
{
    hideHint();
    auto *hint = new BalloonHint(titleFor(text), text);
    // Passing the flags again keeps the balloon a top-level window; setParent without them would
    // embed it in the owner.
    hint->setParent(owner, hint->windowFlags());
    // The tail's tip is drawn at x = 20, so for a pointer at (300, 200) the window goes to (280,
    // 208) and the tip to (300, 208).
    hint->move(globalPos + QPoint(-Tail * 2, Margin));
    hint->show();
    s_current = hint;
    return hint;
}

QSize BalloonHint::layoutSize() const
{
    const QFontMetrics metrics(font());
    QRect textRect = metrics.boundingRect(QRect(0, 0, 400, 2000), Qt::TextWordWrap, m_text);
    int width = IconSize + Margin + textRect.width();
    int height = textRect.height();
    if (!m_title.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        width = qMax(width, IconSize + Margin + QFontMetrics(bold).horizontalAdvance(m_title));
        height += QFontMetrics(bold).height() + Margin / 2;
    }
    // An untitled text of 100 x 15 pixels gives 140 x 42: 16 + 8 + 100 + 16 wide, and 16 (the
    // icon's height wins) + 16 + 10 high.
    return QSize(width + 2 * Margin, qMax(height, IconSize) + 2 * Margin + Tail);
}

void BalloonHint::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel puts the one-pixel outline on pixel centres, so it stays sharp under
    // antialiasing.
    const QRectF body(0.5, Tail + 0.5, width() - 1.0, height() - Tail - 1.0);
    QPainterPath path;
    path.addRoundedRect(body, 6, 6);
    QPainterPath tail;
    tail.moveTo(Tail * 2, Tail + 1);
    tail.lineTo(Tail * 2, 0);
    tail.lineTo(Tail * 3, Tail + 1);
    // The tail reaches half a pixel into the body, so the union has one outline without a line
    // between them.
    path = path.united(tail);
    painter.setPen(QColor(118, 118, 118));
    painter.setBrush(QColor(255, 255, 225));
    painter.drawPath(path);

    const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    int top = Tail + Margin;
    painter.drawPixmap(Margin, top, icon.pixmap(IconSize, IconSize));
    const int left = Margin + IconSize + Margin;
    painter.setPen(Qt::black);
    if (!m_title.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.drawText(left, top + QFontMetrics(bold).ascent(), m_title);
        // The same step that layoutSize adds for a heading; a different one would cut off the text
        // below.
        top += QFontMetrics(bold).height() + Margin / 2;
        painter.setFont(font());
    }
    painter.drawText(
        QRect(left, top, width() - left - Margin, height() - top), Qt::TextWordWrap, m_text);
}

} // namespace Client
