/*
 * Shows a report's pages in one scrolled column and turns scroll positions into page numbers and
 * back. m_tops, filled once in the constructor at zoom 1, is the common ground: painting,
 * currentPage and showPage multiply its values by the same scale. Drawing goes through decoded,
 * which keeps the last few pages used, to ReportOutput::paintPage. Zooming resizes the view and
 * then scrolls back to the page that was current before. The report is held by reference and must
 * outlive the dialog.
 */
#include "reportpreview.h"

#include "reportoutput.h"

#include <QLabel>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace Report {

namespace {

constexpr double kGap = 12;      // between pages, and around them, in template units
constexpr int kDecodedPages = 6; // pages kept decoded while the user scrolls back and forth
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 8;

} // namespace

// The pages at the preview's zoom; paints only the pages that the exposed area touches.
class ReportPreview::PagesView : public QWidget
{
public:
    explicit PagesView(ReportPreview *preview)
        : m_preview(preview)
    {
        // Qt then does not clear the background first, so paintEvent has to fill the whole exposed
        // area itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().color(QPalette::Dark));
        const ReportPreview &p = *m_preview;
        const double zoom = p.m_zoom;
        // Screen pixels per template unit: on a 96 dpi screen at zoom 1.5 it is 1.5.
        const double scale = zoom * logicalDpiX() / 96.0;
        for (int i = 0; i < p.m_report.pageCount(); ++i) {
            const QSizeF size = p.m_report.pageSize(i) * scale;
            const QRectF area(
                (width() - size.width()) / 2, p.m_tops.at(i) * scale, size.width(), size.height());
            // Pages above the exposed area are passed over by their size alone, without decoding.
            // The tops ascend, so the first page below the area ends the loop.
            if (area.bottom() < event->rect().top())
                continue;
            if (area.top() > event->rect().bottom())
                break;
            painter.fillRect(area, Qt::white);
            painter.save();
            painter.translate(area.topLeft());
            // Keeps items that reach beyond the paper from being drawn over the gap or a
            // neighbouring page.
            painter.setClipRect(QRectF(QPointF(0, 0), size));
            // The reference from decoded holds only until its next call, so it is used up at once.
            ReportOutput::paintPage(painter, m_preview->decoded(i), scale);
            painter.restore();
        }
    }

private:
    ReportPreview *m_preview;
};

ReportPreview::ReportPreview(const PageSource &report, const QString &title, QWidget *parent)
    : QDialog(parent)
    , m_report(report)
    , m_title(title)
{
    setWindowTitle(title);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // Two pages of height 1000 give the tops 12 and 1024 and the end 2036: one entry more than
    // there are pages, and one entry even for an empty report.
    double top = kGap;
    for (int i = 0; i < report.pageCount(); ++i) {
        m_tops.append(top);
        top += report.pageSize(i).height() + kGap;
    }
    m_tops.append(top); // the end of the last page's slot

    auto *toolBar = new QToolBar(this);
    auto add = [&](const QString &text, const char *name, auto slot) {
        QAction *action = toolBar->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(QStringLiteral("首页"), "firstAction", [this] { showPage(0); });
    add(QStringLiteral("上一页"), "previousAction", [this] { showPage(currentPage() - 1); });
    m_pageBox = new QSpinBox(toolBar);
    m_pageBox->setObjectName(QStringLiteral("pageBox"));
    // An empty report still gets the valid range 1 to 1.
    m_pageBox->setRange(1, qMax(1, report.pageCount()));
    toolBar->addWidget(m_pageBox);
    m_pageCount = new QLabel(QStringLiteral(" / %1 ").arg(report.pageCount()), toolBar);
    toolBar->addWidget(m_pageCount);
    add(QStringLiteral("下一页"), "nextAction", [this] { showPage(currentPage() + 1); });
    add(QStringLiteral("尾页"), "lastAction", [this] { showPage(m_report.pageCount() - 1); });
    toolBar->addSeparator();
    add(QStringLiteral("缩小"), "zoomOutAction", [this] { setZoom(m_zoom / 1.25); });
    add(QStringLiteral("放大"), "zoomInAction", [this] { setZoom(m_zoom * 1.25); });
    add(QStringLiteral("适合宽度"), "fitWidthAction", [this] { fitWidth(); });
    add(QStringLiteral("整页"), "fitPageAction", [this] { fitPage(); });
    toolBar->addSeparator();
    add(QStringLiteral("打印"), "printAction", [this] { printReport(); });
    add(QStringLiteral("导出"), "exportAction", [this] {
        ReportOutput::exportReport(m_report, m_title, this);
    });
    add(QStringLiteral("关闭"), "closeAction", [this] { accept(); });

    m_view = new PagesView(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignHCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_scroll);
    // editingFinished comes with Enter or the loss of focus, not with each key, so typing 12 does
    // not go to page 1 on the way. The box counts from 1, showPage from 0.
    connect(
        m_pageBox, &QSpinBox::editingFinished, this, [this] { showPage(m_pageBox->value() - 1); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        updatePageBox();
    });
    resize(900, 700);
    // Comes last, as it needs m_tops, the view, the scroll area and the page box.
    setZoom(1);
}

// The page box, which has the focus when the preview opens, finishes its editing when the window
// that holds it goes: that happens after the members here are gone, so it must reach nothing.
ReportPreview::~ReportPreview()
{
    m_pageBox->disconnect(this);
    m_scroll->verticalScrollBar()->disconnect(this);
}

void ReportPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The fit waits for the first showing, when the scroll area has its real size. Later showings
    // keep the user's zoom.
    if (!m_fitted) {
        m_fitted = true;
        fitWidth();
    }
}

const RenderedPage &ReportPreview::decoded(int index)
{
    for (int i = 0; i < m_decoded.size(); ++i) {
        if (m_decoded.at(i).first == index) {
            // A page used again moves to the end, so the front entry is the one unused for longest
            // and goes first.
            m_decoded.move(i, m_decoded.size() - 1);
            return m_decoded.last().second;
        }
    }
    // Makes room before decoding, so that no more than kDecodedPages are held. Dropping or moving
    // entries invalidates references returned earlier.
    if (m_decoded.size() >= kDecodedPages)
        m_decoded.removeFirst();
    m_decoded.append({index, m_report.page(index)});
    return m_decoded.last().second;
}

void ReportPreview::setZoom(double zoom)
{
    // Must be read before m_zoom changes, because currentPage() divides the scroll position by the
    // scale it was made with.
    const int page = currentPage();
    m_zoom = qBound(kMinZoom, zoom, kMaxZoom);
    const double scale = m_zoom * logicalDpiX() / 96.0;
    double width = 0;
    for (int i = 0; i < m_report.pageCount(); ++i)
        width = qMax(width, m_report.pageSize(i).width());
    // As wide as the widest page with a gap on both sides; the last entry of m_tops already
    // includes the gap below the last page.
    m_view->resize(int((width + 2 * kGap) * scale), int(m_tops.last() * scale));
    m_view->update();
    showPage(page);
}

void ReportPreview::fitWidth()
{
    if (m_report.pageCount() == 0)
        return;
    // The width beside the vertical scroll bar that the pages need.
    const int width = m_scroll->maximumViewportSize().width()
                      - m_scroll->verticalScrollBar()->sizeHint().width();
    // The width in template units at zoom 1. On a 96 dpi screen 900 pixels and a page 794 wide
    // give 900 / (794 + 24), a zoom of about 1.1.
    const double available = width * 96.0 / logicalDpiX();
    setZoom(available / (m_report.pageSize(currentPage()).width() + 2 * kGap));
}

void ReportPreview::fitPage()
{
    if (m_report.pageCount() == 0)
        return;
    const QSizeF page = m_report.pageSize(currentPage()) + QSizeF(2 * kGap, 2 * kGap);
    const QSizeF available = QSizeF(m_scroll->viewport()->size()) * 96.0 / logicalDpiX();
    // The smaller ratio lets both the width and the height fit.
    setZoom(qMin(available.width() / page.width(), available.height() / page.height()));
}

int ReportPreview::currentPage() const
{
    if (m_report.pageCount() == 0)
        return 0;
    // Scrolled to the end, the last page is the current one, though its top may not reach the
    // top of the view.
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    // When the whole report fits, value and maximum are both 0; without the first test that would
    // count as the end.
    if (bar->maximum() > 0 && bar->value() == bar->maximum())
        return m_report.pageCount() - 1;
    const double scale = m_zoom * logicalDpiX() / 96.0;
    // Half a unit more, for the scroll position's rounding to whole pixels.
    const double top = bar->value() / scale + kGap + 0.5;
    // Finds the first page that starts below the position; the one before it is current. The
    // closing entry of m_tops is left out. With the tops 12 and 1024 at scale 1, a scroll value of
    // 1012 gives 1024.5, past both, hence index 1.
    const auto after = std::upper_bound(m_tops.cbegin(), m_tops.cend() - 1, top);
    return qBound(0, int(after - m_tops.cbegin()) - 1, m_report.pageCount() - 1);
}

void ReportPreview::showPage(int index)
{
    if (m_report.pageCount() == 0)
        return;
    // The buttons may ask for a page before the first or after the last; they end up at the
    // nearest one.
    index = qBound(0, index, m_report.pageCount() - 1);
    const double scale = m_zoom * logicalDpiX() / 96.0;
    // Leaves the gap visible above the page; adding 0.5 rounds to the nearest pixel.
    m_scroll->verticalScrollBar()->setValue(int((m_tops.at(index) - kGap) * scale + 0.5));
    // Needed when the scroll bar does not move, as it then sends no signal: the box would keep a
    // typed number that is not the current page.
    updatePageBox();
}

void ReportPreview::updatePageBox()
{
    // The box follows the view here; its change must not count as input from the user.
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setValue(currentPage() + 1);
}

void ReportPreview::printReport()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString error;
    // Printing sets the paper from the report's pages after the dialog, so a size chosen there
    // gives way to theirs.
    if (!ReportOutput::print(m_report, &printer, &error))
        QMessageBox::warning(this, QStringLiteral("打印"), error);
}

} // namespace Report
