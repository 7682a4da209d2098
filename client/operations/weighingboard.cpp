#include "weighingboard.h"

#include "clientutil.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "documentreplies.h"
#include "forms/gridmodel.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "portsearchdialog.h"
#include "scaleport.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace Common;

namespace Client {

namespace {

namespace Doc = Docs::ProductionOrder;
namespace LineRows = Docs::LineRows;
namespace PartyNames = Docs::PartyNames;

const QString Pigment = QStringLiteral("颜料");

DocumentScreenConfig boardConfig()
{
    DocumentScreenConfig config = ProductionListScreen::baseConfig();
    config.list.caption = QStringLiteral("生产电子看板");
    config.list.commands = false;
    config.list.size = QSize(1263, 686);
    config.showLines = true;
    config.hiddenLineFields = {Doc::Item,
                               Doc::LinePrice,
                               LineRows::Colour,
                               Doc::FormulaWeight,
                               LineRows::Protection,
                               LineRows::Kind,
                               LineRows::Range,
                               LineRows::OriginalCode,
                               Doc::Way,
                               Doc::Note,
                               LineRows::LineNumber};
    return config;
}

// The order's edits as the board shows them, row by row: the customer and the remark, the
// longest values, have a row of their own.
struct OrderField
{
    const char *name;
    const char *label; // none for the totals
    int row;
    int stretch; // the edit's share of its row's width
};
const OrderField OrderFields[] = {
    {"Edit_customer", "客户：", 0, 1},
    {"Edit_number", "编号：", 1, 2},
    {"Edit_Qt", "数量：", 1, 1},
    {"Edit_color", "颜色：", 1, 1},
    {"Edit_fQt", "份重：", 2, 1},
    {"Edit_cQt", "打粉次数：", 2, 1},
    {"Edit_total", "合计总重：", 2, 1},
    {"Edit_remark", "备注：", 3, 1},
    {"Edit_single", nullptr, 4, 1},
    {"Edit_log", nullptr, 4, 2},
};
constexpr int OrderRows = 5;

// The order's type, at most and at least: the board gives it the largest with which every line
// of the order still shows.
constexpr int OrderType = 35;
constexpr int SmallestOrderType = 20;
// The lines' type, at most and at least.
constexpr int LinesType = 64;
constexpr int SmallestLinesType = 20;

// The whole value of an order's box, which it may show cut.
const char *const WholeValue = "wholeValue";

// An order's box shows its value in the order's type, and a value too long for that (a long
// customer name, a formula number with its version) in the largest type it fits, down to a
// floor beneath which it is cut with "…" (the tooltip shows it whole).
void fitType(QLineEdit *box, int largest)
{
    const QString value = box->property(WholeValue).toString();
    // The frame and the text margins of the style take about 8 pixels.
    const QMargins margins = box->textMargins();
    const int room = box->width() - margins.left() - margins.right() - 8;
    QFont font = box->font();
    int size = largest;
    for (; size > SmallestOrderType; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(value) <= room)
            break;
    }
    font.setPixelSize(size);
    if (font != box->font())
        box->setFont(font);
    const QFontMetrics metrics(font);
    const QString shown = metrics.horizontalAdvance(value) <= room
                              ? value
                              : metrics.elidedText(value, Qt::ElideRight, room);
    if (box->text() != shown)
        ClientUtil::showFromStart(box, shown);
}

void showValue(QLineEdit *box, const QString &value, int largest)
{
    box->setProperty(WholeValue, value);
    box->setToolTip(value);
    fitType(box, largest);
}

double numberOf(const QString &text)
{
    bool ok = false;
    const double value = NumberText::toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

} // namespace

WeighingBoard::WeighingBoard(QWidget *parent)
    : ProductionListScreen(boardConfig(), parent)
    , m_dateBox(new QCheckBox(QStringLiteral("显示称重时间"), this))
    , m_search(new QPushButton(QStringLiteral("重新搜索设备"), this))
    , m_status(new QLabel(this))
{
    m_clock.start();
    m_staleTimer = new QTimer(this);
    m_staleTimer->setSingleShot(true);
    connect(m_staleTimer, &QTimer::timeout, this, [this] {
        dropStaleReadings();
        watchStaleReadings();
    });
    setObjectName(QStringLiteral("frmProductionLog"));
    m_dateBox->setObjectName(QStringLiteral("CheckBox_date"));
    m_search->setObjectName(QStringLiteral("Button_Search"));
    m_search->setAutoDefault(false);
    // The scale's notice, read from the mixing station like the order.
    m_status->setObjectName(QStringLiteral("Label_Scale"));
    m_status->setStyleSheet(QStringLiteral("color: red; font-weight: bold; font-size: 24px"));

    auto *order = new QVBoxLayout;
    QHBoxLayout *rows[OrderRows];
    for (QHBoxLayout *&row : rows) {
        row = new QHBoxLayout;
        order->addLayout(row);
    }
    const auto maroon = [](QWidget *w) {
        w->setStyleSheet(QStringLiteral("color: maroon"));
        return w;
    };
    for (const OrderField &f : OrderFields) {
        if (f.label) {
            auto *label = new QLabel(QString::fromUtf8(f.label), this);
            rows[f.row]->addWidget(maroon(label));
            m_orderLabels.append(label);
        }
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(f.name));
        edit->setReadOnly(true);
        rows[f.row]->addWidget(maroon(edit), f.stretch);
        edit->installEventFilter(this);
        m_orderBoxes.append(edit);
    }
    field("Edit_log")->setProperty(WholeValue, QStringLiteral("色粉核算：色粉，皮重 ，合计 。"));
    setOrderType(OrderType);

    QTableView *lineGrid = linesGrid();
    QFont linesFont = font();
    linesFont.setPixelSize(LinesType);
    lineGrid->setFont(linesFont);
    lineGrid->setStyleSheet(QStringLiteral("color: maroon"));
    lineGrid->setObjectName(QStringLiteral("DBGrid_Detail"));
    QFont listFont = font();
    listFont.setPixelSize(27);
    grid()->setFont(listFont);
    // Rows as high as their large type.
    lineGrid->verticalHeader()->setDefaultSectionSize(QFontMetrics(linesFont).height() + 6);
    grid()->verticalHeader()->setDefaultSectionSize(QFontMetrics(listFont).height() + 6);

    // The order and its lines on the left, the order list on the right. The filters and the
    // search share one row, and the scale's controls the row of the page buttons, so that the
    // lines have the height.
    m_layout->removeWidget(grid());
    m_layout->removeWidget(lineGrid);
    auto *filters = qobject_cast<QBoxLayout *>(m_layout->itemAt(0)->layout());
    m_layout->removeItem(m_toolbar);
    filters->addLayout(m_toolbar);
    auto *pageBar = qobject_cast<QBoxLayout *>(pageEdit()->parentWidget()->layout());
    pageBar->insertWidget(0, m_search);
    pageBar->insertWidget(1, m_dateBox);
    pageBar->insertWidget(2, m_status);
    auto *left = new QVBoxLayout;
    left->addLayout(order);
    left->addWidget(lineGrid, 1);
    auto *body = new QHBoxLayout;
    body->addLayout(left, 3);
    body->addWidget(grid(), 1);
    m_layout->insertLayout(1, body, 1);

    connect(grid()->selectionModel(),
            &QItemSelectionModel::currentRowChanged,
            this,
            &WeighingBoard::showOrder);
    connect(m_dateBox, &QCheckBox::toggled, this, &WeighingBoard::showWeighingTime);
    // Enabled again after the search, found or not: the scale may be plugged in later.
    connect(m_search, &QPushButton::clicked, this, [this] {
        m_search->setEnabled(false);
        searchScale();
        m_search->setEnabled(true);
    });
    lineGrid->installEventFilter(this);
    // The order list's customer column ends at the list's edge, its long names cut with "…";
    // a cut value shows whole on hover.
    grid()->viewport()->installEventFilter(this);
    connect(grid()->horizontalHeader(),
            &QHeaderView::sectionResized,
            this,
            [this](int column, int, int width) {
                if (!m_narrowing && column == dataset()->columnOfField(PartyNames::CustomerName)) {
                    m_customerWidth = width;
                    fitCustomerColumn();
                }
            });
}

WeighingBoard::~WeighingBoard()
{
    closePorts();
}

QLineEdit *WeighingBoard::field(const char *name) const
{
    return findChild<QLineEdit *>(QString::fromLatin1(name));
}

void WeighingBoard::onShown()
{
    // The board is the station's screen: the first time it opens on a screen larger than itself
    // it takes the screen's free area (maximised, where a window manager draws a frame around
    // it), so that the order's lines have room for their large type.
    if (!m_placed && screen()) {
        m_placed = true;
        const QRect area = screen()->availableGeometry();
        if (area.width() >= width() && area.height() >= height()) {
            setGeometry(area);
            setWindowState(windowState() | Qt::WindowMaximized);
        }
    }
    ProductionListScreen::onShown();
    searchScale();
}

bool WeighingBoard::searchScale()
{
    // The board's port, lost or silent, stays its own with its notice until the search finds a
    // port that sends readings: a search while the scale is unplugged must not leave the board
    // on another port, or on none, when the scale comes back.
    m_quietPorts.clear();
    PortSearchDialog dialog;
    dialog.setProbe([this](const QString &name) { return probePort(name); });
    dialog.setFallback([this] { return openQuietPort(); });
    DialogRunner::exec(&dialog);
    return dialog.found();
}

bool WeighingBoard::probePort(const QString &name)
{
    // The board's own port is open already (or waits for its device): it is found when it sends.
    if (ScalePort *own = m_ports.value(0); own && own->name() == name) {
        if (own->waitForReading(ProbeWait))
            return true;
        noteQuiet(own);
        return false;
    }
    if (!probeSerialPort(name))
        return false;
    auto *port = new ScalePort(name, this);
    if (!port->start() || !port->waitForReading(ProbeWait)) {
        noteQuiet(port);
        delete port;
        return false;
    }
    closePorts();
    adopt(port);
    return true;
}

void WeighingBoard::noteQuiet(const ScalePort *port)
{
    // A port the settings name may be a scale that is silent until something changes.
    if (port->isOpen() && !ScalePortTable::configuredPaths().isEmpty()
        && !m_quietPorts.contains(port->name()))
        m_quietPorts.append(port->name());
}

QString WeighingBoard::openQuietPort()
{
    // A board with a port keeps it: found when it is one of the silent ports, not found (and
    // still waiting for its device) when it is lost.
    if (ScalePort *own = m_ports.value(0))
        return m_quietPorts.contains(own->name()) ? own->name() : QString();
    // The scale of the settings is their first port. Silent, it is taken (a scale that sends
    // only on a change); missing, it is kept and waited for, named as lost, rather than another
    // device of the settings taken in its place.
    if (ScalePortTable::configuredPaths().isEmpty())
        return {};
    const QString name = QStringLiteral("COM%1").arg(ScalePortTable::FirstPort);
    auto *port = new ScalePort(name, this);
    adopt(port);
    if (m_quietPorts.contains(name) && port->start())
        return name;
    port->awaitDevice();
    return {};
}

void WeighingBoard::adopt(ScalePort *port)
{
    const QString name = port->name();
    connect(port, &ScalePort::frameReceived, this, &WeighingBoard::frameReceived);
    connect(port, &ScalePort::lost, this, [this, name] {
        m_status->setText(QStringLiteral("电子秤（%1）已断开，重新连接后自动恢复").arg(name));
    });
    connect(port, &ScalePort::restored, m_status, &QLabel::clear);
    m_ports.append(port);
    m_status->clear();
}

void WeighingBoard::closePorts()
{
    while (!m_ports.isEmpty()) {
        ScalePort *port = m_ports.takeLast();
        port->stop();
        delete port;
    }
    m_status->clear();
}

QString WeighingBoard::scaleStatus() const
{
    return m_status->text();
}

QString WeighingBoard::currentOrder() const
{
    if (!m_refreshed.isEmpty())
        return m_refreshed;
    const int row = GridModel::currentRow(grid());
    return dataset()->isActive() && row >= 0 ? dataset()->text(row, Doc::Number) : QString();
}

void WeighingBoard::frameReceived(const QString &frame)
{
    const ScaleReading reading = ScaleReading::parse(frame);
    if (reading.valid)
        matchWeight(reading.weightText, reading.unitText);
}

void WeighingBoard::matchWeight(const QString &weightText, const QString &unitText)
{
    // The board is closed: what the scale shows now is weighed for no order.
    if (!isVisible())
        return;
    const double grams = ScaleReading::toGrams(weightText, unitText);
    // The order's lines are being read again: the weight waits for them, for the same order.
    if (m_refreshing) {
        m_deferred = std::make_pair(grams, m_clock.elapsed());
        return;
    }
    stamp(grams, m_clock.elapsed());
}

void WeighingBoard::stamp(double grams, qint64 readAt)
{
    const QString order = linesNumber();
    if (order.isEmpty() || order != currentOrder())
        return;
    const int line = matchingLine(*lines(), grams, ScaleSettings::emptyDrift());
    if (line < 0)
        return;
    const Reading reading{order, lines()->text(line, Doc::Item), grams, readAt};
    const auto sameLine = [&reading](const Reading &other) {
        return other.order == reading.order && other.material == reading.material;
    };
    // The latest reading of a line wins over one still waiting.
    m_pending.removeIf(sameLine);
    // The scale shows again what is being stored, or what the line holds already (the numeric
    // column keeps six decimals): nothing to store.
    const QString held = lines()->text(line, Doc::Weighed);
    if ((m_saving && sameLine(*m_saving) && std::abs(m_saving->grams - grams) < 5e-7)
        || (!held.isEmpty() && std::abs(numberOf(held) - grams) < 5e-7))
        return;
    m_pending.append(reading);
    scheduleStore();
    watchStaleReadings();
}

void WeighingBoard::scheduleStore()
{
    // Never from the port's own notification: the port is read again as soon as bytes arrive.
    if (m_storeQueued || m_saving)
        return;
    m_storeQueued = true;
    QMetaObject::invokeMethod(this, &WeighingBoard::storePending, Qt::QueuedConnection);
}

void WeighingBoard::storePending()
{
    m_storeQueued = false;
    dropStaleReadings();
    // A save under way, or another window active: the reading waits, while it stays fresh.
    if (m_saving || !isActiveWindow()) {
        watchStaleReadings();
        return;
    }
    if (m_pending.isEmpty())
        return;
    const Reading reading = m_pending.takeFirst();
    m_saving = reading;
    QString document;
    ParamDoc::setParam(document, Doc::Number, reading.order);
    ParamDoc::setParam(document, Doc::Item, reading.material);
    ParamDoc::setParam(document, Doc::Weighed, reading.grams);
    // A refused weight shows nothing: the lines read again simply lack it.
    const QPointer<WeighingBoard> board(this);
    m_production.saveWeighing(document, [board, reading](bool, const QString &) {
        if (board)
            board->saved(reading);
    });
}

void WeighingBoard::dropStaleReadings()
{
    const qint64 now = m_clock.elapsed();
    m_pending.removeIf([this, now](const Reading &reading) {
        return now - reading.readAt > m_readingLifetime || reading.order != currentOrder()
               || reading.order != linesNumber();
    });
}

void WeighingBoard::watchStaleReadings()
{
    if (m_pending.isEmpty()) {
        m_staleTimer->stop();
        return;
    }
    qint64 oldest = m_pending.constFirst().readAt;
    for (const Reading &reading : std::as_const(m_pending))
        oldest = std::min(oldest, reading.readAt);
    m_staleTimer->start(
        int(std::max<qint64>(0, oldest + m_readingLifetime + 1 - m_clock.elapsed())));
}

void WeighingBoard::saved(const Reading &reading)
{
    const QPointer<WeighingBoard> board(this);
    reloadLines(reading.order, [board](bool shown) {
        if (board)
            board->reloaded(shown);
    });
}

void WeighingBoard::reloaded(bool shown)
{
    if (shown)
        showOrder();
    m_saving.reset();
    // Readings kept meanwhile are matched again with the lines read now (a line may hold one's
    // weight already), those of an order no longer shown dropped: a reading counts only for the
    // order it was read for.
    for (const Reading &pending : std::exchange(m_pending, {})) {
        if (pending.order == linesNumber())
            stamp(pending.grams, pending.readAt);
    }
    scheduleStore();
}

void WeighingBoard::hideEvent(QHideEvent *event)
{
    m_pending.clear();
    m_deferred.reset();
    ProductionListScreen::hideEvent(event);
}

bool WeighingBoard::event(QEvent *event)
{
    // Back on the board: the order may have been changed meanwhile (its batches, say).
    if (event->type() == QEvent::WindowActivate) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                refreshOrder();
                scheduleStore();
            },
            Qt::QueuedConnection);
    }
    return ProductionListScreen::event(event);
}

void WeighingBoard::fitCustomerColumn()
{
    const int column = dataset()->columnOfField(PartyNames::CustomerName);
    if (column < 0 || m_customerWidth <= 0)
        return;
    int before = 0;
    for (int c = 0; c < column; ++c)
        before += grid()->columnWidth(c);
    // Never narrower than its title's first characters, where the list is too narrow for that.
    const int least
        = grid()->horizontalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("客户…"));
    const int width
        = std::min(m_customerWidth, std::max(least, grid()->viewport()->width() - before));
    if (grid()->columnWidth(column) == width)
        return;
    m_narrowing = true;
    grid()->setColumnWidth(column, width);
    m_narrowing = false;
}

bool WeighingBoard::showCutValue(const QHelpEvent *help)
{
    const QModelIndex index = grid()->indexAt(help->pos());
    const QString value = index.data().toString();
    const int padding = 2 * grid()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 2;
    if (!index.isValid()
        || grid()->fontMetrics().horizontalAdvance(value) + padding
               <= grid()->visualRect(index).width()) {
        QToolTip::hideText();
        return false;
    }
    QToolTip::showText(help->globalPos(), value, grid()->viewport(), grid()->visualRect(index));
    return true;
}

bool WeighingBoard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == linesGrid() && event->type() == QEvent::Resize)
        fitLines();
    else if (watched == grid()->viewport() && event->type() == QEvent::Resize)
        fitCustomerColumn();
    else if (watched == grid()->viewport() && event->type() == QEvent::ToolTip)
        return showCutValue(static_cast<QHelpEvent *>(event))
               || ProductionListScreen::eventFilter(watched, event);
    else if (auto *box = qobject_cast<QLineEdit *>(watched);
             box && event->type() == QEvent::Resize && m_orderBoxes.contains(box))
        fitType(box, m_orderType);
    return ProductionListScreen::eventFilter(watched, event);
}

int WeighingBoard::matchingLine(const DataSetModel &lines, double grams, double emptyDrift)
{
    for (int row = 0; lines.isActive() && row < lines.recordCount(); ++row) {
        const double tolerance = lines.text(row, LineRows::Category) == Pigment ? 0.1 : 20.0;
        const double planned = numberOf(lines.text(row, Doc::LineWeight));
        const double empty = planned > 0 ? std::min(emptyDrift, planned / 2) : emptyDrift;
        // A small allowance keeps the edge of the range inside despite binary fractions.
        if (grams > empty && std::abs(planned - grams) <= tolerance + 1e-9)
            return row;
    }
    return -1;
}

void WeighingBoard::refreshOrder()
{
    const QString number = currentOrder();
    if (m_refreshing || !isReady() || number.isEmpty())
        return;
    // The requests run the event loop: a weight that arrives meanwhile waits, for this order,
    // while the list and the lines are read again under it.
    m_refreshing = true;
    m_refreshed = number;
    // The page comes back on its first row, which it shows; the order is chosen again when it
    // stands on another.
    loadPage(currentPage());
    for (int row = 0; dataset()->isActive() && row < dataset()->recordCount(); ++row) {
        if (dataset()->text(row, Doc::Number) == number) {
            if (GridModel::currentRow(grid()) != row)
                grid()->selectRow(row);
            break;
        }
    }
    m_refreshed.clear();
    m_refreshing = false;
    // The weight was read for this order: it counts only if the order is still the one shown.
    const auto deferred = std::exchange(m_deferred, std::nullopt);
    if (deferred && currentOrder() == number)
        stamp(deferred->first, deferred->second);
}

void WeighingBoard::showOrder()
{
    const int row = GridModel::currentRow(grid());
    if (!isReady() || !dataset()->isActive() || row < 0)
        return;
    auto text = [this, row](const QString &name) {
        return dataset()->text(row, name);
    };
    auto show = [this](const char *name, const QString &value) {
        showValue(field(name), value, m_orderType);
    };
    show("Edit_customer", text(PartyNames::CustomerName));
    show("Edit_number", text(Doc::FormulaCode));
    show("Edit_Qt", text(Doc::Quantity) + text(Doc::Unit));
    show("Edit_color", text(Formulas::Formula::Colour));
    show("Edit_fQt", text(Formulas::Formula::PortionWeight));
    show("Edit_cQt", text(Doc::Batches));
    show("Edit_remark", text(Doc::Remark));
    show("Edit_total", text(Doc::Weight));
    const double batches = numberOf(text(Doc::Batches));
    // An order without batches shows its whole weight rather than an infinite one.
    const double single
        = batches != 0 ? numberOf(text(Doc::Weight)) / batches : numberOf(text(Doc::Weight));
    show("Edit_single", QStringLiteral("单次重量：") + NumberText::general(single));
    showWeighingTime(m_dateBox->isChecked());
    showTotals();
}

void WeighingBoard::showTotals()
{
    double sum = 0;
    DataSetModel *orderLines = lines();
    for (int row = 0; orderLines->isActive() && row < orderLines->recordCount(); ++row) {
        const QString weighed = orderLines->text(row, Doc::Weighed);
        if (orderLines->text(row, LineRows::Category) == Pigment && !weighed.isEmpty())
            sum += numberOf(weighed);
    }
    QLineEdit *log = field("Edit_log");
    showValue(log,
              QStringLiteral("色粉%1，皮重%2 ，合计%3 ")
                  .arg(NumberText::general(sum),
                       NumberText::general(Tare),
                       NumberText::general(sum + Tare)),
              m_orderType);
}

void WeighingBoard::setOrderType(int size)
{
    m_orderType = size;
    QFont font = this->font();
    font.setPixelSize(size);
    for (QLabel *label : std::as_const(m_orderLabels))
        label->setFont(font);
    for (QLineEdit *box : std::as_const(m_orderBoxes)) {
        box->setFont(font);
        fitType(box, size);
    }
}

void WeighingBoard::fitLines()
{
    QTableView *grid = linesGrid();
    if (m_fitting || !isReady())
        return;
    m_fitting = true;
    const int count = lines()->isActive() ? lines()->recordCount() : 0;
    QHeaderView *titles = grid->horizontalHeader();
    // Applies a type size to the lines; true when the titles and every line then fit the grid,
    // in height and in width.
    const auto fits = [&](int size) {
        QFont font = grid->font();
        font.setPixelSize(size);
        // The headers keep a font of their own under the grid's style sheet.
        for (QWidget *part : QList<QWidget *>{grid, titles, grid->verticalHeader()})
            part->setFont(font);
        const int row = QFontMetrics(font).height() + 6;
        grid->verticalHeader()->setDefaultSectionSize(row);
        fitGridColumns(grid);
        const int room = grid->height() - 2 * grid->frameWidth();
        const int width = grid->width() - 2 * grid->frameWidth()
                          - grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        return grid->verticalHeader()->sizeHint().width() + titles->length() <= width
               && titles->sizeHint().height() + count * row <= room;
    };
    // The largest size of a range that fits: the space needed grows with the size.
    const auto largest = [](int low, int high, const std::function<bool(int)> &fitsAt) {
        while (low < high) {
            const int middle = (low + high + 1) / 2;
            if (fitsAt(middle))
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    };
    // The order's type gives way first, so that every line shows in at least the smallest type;
    // then the lines take the largest type that fits the room left.
    const int orderType = largest(SmallestOrderType, OrderType, [&](int size) {
        setOrderType(size);
        layout()->activate();
        return fits(SmallestLinesType);
    });
    setOrderType(orderType);
    layout()->activate();
    fits(largest(SmallestLinesType, LinesType, fits));
    m_fitting = false;
}

void WeighingBoard::showWeighingTime(bool shown)
{
    if (!lines()->isActive())
        return;
    if (shown)
        showField(Doc::WeighedAt, lines());
    else
        hideField(Doc::WeighedAt, lines());
    fitLines();
}

} // namespace Client
