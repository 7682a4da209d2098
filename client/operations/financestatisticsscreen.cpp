/*
 * Shows the open documents of one side with their totals, and turns selected rows into a receipt
 * or payment. The side's function code decides between receivables and payables, and the date
 * presets, row colours, menu and total texts follow from it. The filters become a request, the
 * reply fills m_dataset, and the grid and status bar show that set. Creating a document or setting
 * a statement day ends in a new query when it succeeded, so the rows are read again.
 */
#include "financestatisticsscreen.h"

#include "clientutil.h"
#include "datasetmodel.h"
#include "datetext.h"
#include "financedateprompt.h"
#include "financemodel.h"
#include "financescreen.h"
#include "forms/gridmodel.h"
#include "messages.h"
#include "paramdoc.h"
#include "protocol.h"
#include "queryreplies.h"
#include "screens/documentdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

using namespace Common;
namespace Settlements = Common::Queries::Settlements;

namespace Client {

// The end starts at today and moves forward for the later items: from 2024-03-15, 后天 sets both
// ends to 2024-03-17, 一周 ends on 2024-03-22 and 一个月, counted as thirty days, on 2024-04-14. 全部
// unchecks the switch, though the query still carries the dates.
void applyComingPreset(
    const QString &item, const QDate &today, QCheckBox *check, QDateEdit *first, QDateEdit *second)
{
    second->setDate(today);
    check->setChecked(item != QStringLiteral("全部"));
    if (item == QStringLiteral("今天")) {
        first->setDate(today);
    } else if (item == QStringLiteral("明天") || item == QStringLiteral("后天")) {
        const QDate day = today.addDays(item == QStringLiteral("明天") ? 1 : 2);
        first->setDate(day);
        second->setDate(day);
    } else if (item == QStringLiteral("一周")) {
        second->setDate(today.addDays(7));
    } else if (item == QStringLiteral("一个月")) {
        second->setDate(today.addDays(30));
    }
}

namespace {

// Rows more than a day overdue are drawn pink, rows not yet due green, when the rows carry
// 超期天数.
class OverdueRowDelegate : public QStyledItemDelegate
{
public:
    OverdueRowDelegate(QTableView *grid, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_grid(grid)
    {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base class fills the option first, background included, so the colour has to be set
        // after it or it would be overwritten.
        QStyledItemDelegate::initStyleOption(option, index);
        const DataSetModel *dataset = GridModel::datasetOf(m_grid);
        const QString &field = Common::Queries::Settlements::Overdue;
        if (!dataset || !dataset->hasField(field))
            return;
        // index.row() counts rows of the grid, which datasetRow turns into a row of the set.
        // Values 0 and 1 keep the normal background, as does an empty value, which toInt reads as
        // 0; 2 is pink and -1 green.
        const int days = dataset->value(GridModel::datasetRow(m_grid, index.row()), field).toInt();
        if (days > 1)
            option->backgroundBrush = QColor(255, 208, 255);
        else if (days < 0)
            option->backgroundBrush = QColor(0, 128, 0);
    }

private:
    QTableView *m_grid;
};

// A missing column adds up to 0 and null cells are skipped, so 100.50, null and 20 give 120.50.
// The sum is a double and is rounded only when totalsText prints it.
double columnSum(const DataSetModel &rows, const QString &field)
{
    double sum = 0;
    if (!rows.hasField(field))
        return sum;
    for (int row = 0; row < rows.recordCount(); ++row) {
        const QVariant value = rows.value(row, field);
        if (!value.isNull())
            sum += value.toDouble();
    }
    return sum;
}

} // namespace

FinanceStatisticsScreen::FinanceStatisticsScreen(const FinanceSide &side, QWidget *parent)
    : BasicDBFormEx(parent)
    , m_side(side)
    , m_model(std::make_unique<CommandModel>(side.functionCode))
    , m_dataset(new DataSetModel(this))
    , m_grid(new QTableView(this))
    , m_key(new QLineEdit(this))
    , m_party(new QLineEdit(this))
    , m_time(new QComboBox(this))
    , m_dateCheck(new QCheckBox(QStringLiteral("日期："), this))
    , m_first(new QDateEdit(this))
    , m_second(new QDateEdit(this))
    , m_status(new QStatusBar(this))
    , m_menu(new QMenu(this))
{
    const bool owed = receivables();
    setObjectName(owed ? QStringLiteral("frmFinanceQuery") : QStringLiteral("frmPaymentQuery"));
    setWindowTitle(owed ? QStringLiteral("应收款统计") : QStringLiteral("应付款统计"));
    const QString create = owed ? QStringLiteral("创建收款单") : QStringLiteral("创建付款单");
    m_key->setObjectName(QStringLiteral("edKey"));
    m_key->installEventFilter(this);
    m_party->setObjectName(QStringLiteral("ComBoCustumer"));
    m_party->installEventFilter(this);
    m_time->setObjectName(QStringLiteral("ComboBoxTime"));
    // Receivables get presets that look ahead, payables ones that look back; applyPreset picks the
    // matching function by the same test. 今天 must stay at index 1 in both lists, because showEvent
    // selects it by position.
    if (owed) {
        m_time->addItems({QStringLiteral("全部"),
                          QStringLiteral("今天"),
                          QStringLiteral("明天"),
                          QStringLiteral("后天"),
                          QStringLiteral("一周"),
                          QStringLiteral("一个月")});
    } else {
        m_time->addItems({QStringLiteral("全部"),
                          QStringLiteral("今天"),
                          QStringLiteral("昨天"),
                          QStringLiteral("前天"),
                          QStringLiteral("当月"),
                          QStringLiteral("上月")});
    }
    connect(m_time, &QComboBox::activated, this, &FinanceStatisticsScreen::applyPreset);
    m_dateCheck->setObjectName(QStringLiteral("Lab_Date"));
    m_first->setObjectName(QStringLiteral("frmDatePickerFirst"));
    m_first->setProperty("tag", 1);
    m_second->setObjectName(QStringLiteral("frmDatePickerSecond"));
    m_second->setProperty("tag", 2);
    for (QDateEdit *date : {m_first, m_second}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    m_grid->setObjectName(QStringLiteral("frmDBGrid"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    GridModel *gridModel = attachGrid(m_grid, m_dataset);
    releaseWhenClosed(m_dataset);
    connect(m_grid->horizontalHeader(),
            &QHeaderView::sectionClicked,
            gridModel,
            &GridModel::sortByColumn);
    // setItemDelegate does not take ownership, so the screen is passed as the delegate's parent.
    if (owed)
        m_grid->setItemDelegate(new OverdueRowDelegate(m_grid, this));
    m_status->setObjectName(QStringLiteral("frmStatusBar"));

    m_menu->setObjectName(QStringLiteral("frmPopupMenu"));
    QAction *all = m_menu->addAction(QStringLiteral("全选"));
    all->setObjectName(QStringLiteral("ITEM_SelAll"));
    connect(all, &QAction::triggered, this, &FinanceStatisticsScreen::selectAll);
    m_menu->addSeparator();
    QAction *createItem = m_menu->addAction(create);
    createItem->setObjectName(QStringLiteral("ITEM_CreateSK"));
    connect(createItem, &QAction::triggered, this, &FinanceStatisticsScreen::createDocument);
    if (owed) {
        QAction *day = m_menu->addAction(QStringLiteral("设置结帐日"));
        day->setObjectName(QStringLiteral("ITEM_SetoDay"));
        connect(day, &QAction::triggered, this, &FinanceStatisticsScreen::setCheckDay);
    }
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the signal gives the position in the viewport's coordinates, so it is
    // mapped through the viewport and not the grid; otherwise the header would shift the menu.
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        m_menu->popup(m_grid->viewport()->mapToGlobal(at));
    });

    auto *queryButton = new QPushButton(QStringLiteral("查询"), this);
    queryButton->setObjectName(QStringLiteral("BtnQuery"));
    connect(queryButton, &QPushButton::clicked, this, &FinanceStatisticsScreen::query);
    auto *addButton = new QPushButton(create, this);
    addButton->setObjectName(QStringLiteral("BtnAdd"));
    connect(addButton, &QPushButton::clicked, this, &FinanceStatisticsScreen::createDocument);
    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("关键字："), this));
    filters->addWidget(m_key);
    filters->addWidget(new QLabel(side.partyLabel, this));
    filters->addWidget(m_party);
    filters->addWidget(m_time);
    filters->addWidget(m_dateCheck);
    filters->addWidget(m_first);
    filters->addWidget(new QLabel(QStringLiteral("至"), this));
    filters->addWidget(m_second);
    filters->addWidget(queryButton);
    filters->addWidget(addButton);
    filters->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_status);
    resize(820, 500);
    setupForm();
}

FinanceStatisticsScreen::~FinanceStatisticsScreen() = default;

bool FinanceStatisticsScreen::receivables() const
{
    return m_side.functionCode == receiptSide().functionCode;
}

// Every show event starts over with empty boxes and 今天. Setting the index does not emit activated,
// so the preset is applied by hand, and it must come before query, which reads the dates.
void FinanceStatisticsScreen::showEvent(QShowEvent *event)
{
    BasicDBFormEx::showEvent(event);
    m_key->clear();
    m_party->clear();
    m_time->setCurrentIndex(1);
    applyPreset();
    query();
}

// Enter queries from the key box at once, and from the party box only after the picker has handed
// back a row. It is consumed either way, so the base class does not act on the same key press.
bool FinanceStatisticsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_key || watched == m_party) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            QString row;
            if (watched == m_key) {
                query();
            } else if (m_side.pickParty && m_side.pickParty(row, m_party->text())) {
                m_party->setText(ParamDoc::getParam(row, Common::Registers::Partner::Name));
                query();
            }
            return true;
        }
    }
    return BasicDBFormEx::eventFilter(watched, event);
}

// Takes the item's text, not its index, because the two lists differ from index 2 on.
void FinanceStatisticsScreen::applyPreset()
{
    const QDate today = QDate::currentDate();
    if (receivables())
        applyComingPreset(m_time->currentText(), today, m_dateCheck, m_first, m_second);
    else
        applyPastPreset(m_time->currentText(), today, m_dateCheck, m_first, m_second);
}

// An empty party goes out as the pattern %, and the dates are sent even when 日期范围 is off. Unlike
// the request of the paged list, this one carries no record offset.
QString FinanceStatisticsScreen::queryRequest() const
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, m_side.functionCode);
    ParamDoc::setParam(
        request, Protocol::Element::Operation, Protocol::SettlementOp::OpenDocuments);
    ParamDoc::setParam(request,
                       m_side.partyElement,
                       m_party->text().isEmpty() ? QStringLiteral("%") : m_party->text());
    ParamDoc::setParam(
        request, Protocol::Element::SearchKey, ClientUtil::makeLikePattern(m_key->text()));
    ParamDoc::setParam(request, QStringLiteral("日期范围"), m_dateCheck->isChecked());
    ParamDoc::setParam(request, QStringLiteral("开始日期"), DateText::dateText(m_first->date()));
    ParamDoc::setParam(request, QStringLiteral("结束日期"), DateText::dateText(m_second->date()));
    return request;
}

// The totals are added up from the loaded rows: amounts of 100 and 50 with 30 and 0 settled give
// 150.00, 30.00 and, from the open column, 120.00. Each arg call fills the lowest marker left, so
// the order of the calls must match the text.
QString FinanceStatisticsScreen::totalsText(const DataSetModel &rows, bool receivables)
{
    const QString &settled = receivables ? Settlements::Received : Settlements::Paid;
    const QString &open = receivables ? Settlements::Unreceived : Settlements::Unpaid;
    const QString format
        = receivables ? QStringLiteral("合计应收款：%1、合计已收金额：%2、合计未收金额：%3")
                      : QStringLiteral("合计应付款：%1、合计已付金额：%2、合计未付金额：%3");
    const auto text = [&rows](const QString &field) {
        return QString::asprintf("%.2f", columnSum(rows, field));
    };
    return format.arg(text(Settlements::Amount), text(settled), text(open));
}

// The sort is dropped before the new rows arrive. A failed request empties the set, so rows of an
// earlier filter do not stay on screen under the new one, and the totals are worked out afterwards
// in both cases.
void FinanceStatisticsScreen::query()
{
    if (auto *gridModel = qobject_cast<GridModel *>(m_grid->model()))
        gridModel->clearSort();
    if (!m_model->requestInto(queryRequest(), *m_dataset))
        m_dataset->clear();
    hideField(Common::Docs::StockLine::Item, m_dataset);
    m_status->showMessage(totalsText(*m_dataset, receivables()));
}

void FinanceStatisticsScreen::selectAll()
{
    if (m_dataset->isActive())
        m_grid->selectAll();
}

// Receivables pass all selected rows on, so one receipt can cover several customers; payables pass
// just the name from the first row.
void FinanceStatisticsScreen::createDocument()
{
    QList<int> rows = GridModel::selectedRows(m_grid);
    if (!m_dataset->isActive() || m_dataset->recordCount() == 0 || rows.isEmpty())
        return;
    // Sorting makes rows.first() the topmost row whatever the order of selection: 5, 2, 3 becomes
    // 2, 3, 5, and the name is taken from row 2.
    std::sort(rows.begin(), rows.end());
    FinanceModel model(m_side.functionCode, m_side.numberElement);
    const auto add = [&model](const QString &document, QString &reply) {
        return model.add(document, reply);
    };
    // The open lines of a payment come from one supplier: the topmost selected one.
    const QString name = m_dataset->text(rows.first(), m_side.partyNameElement);
    // Both lambdas hold references to locals of this method, so they may be used only while enter
    // runs.
    const auto entry = [this, &name, &rows](QString &document, DocumentSave *save) {
        return receivables() ? newReceiptForSelected(name, *m_dataset, rows, document, save)
                             : newFinanceDocument(m_side, name, document, save);
    };
    QString document;
    if (!DocumentSave::enter(this, entry, document, add))
        return;
    model.updatePaidState(document);
    query();
}

// The menu offers this for receivables only, and the test here repeats that, since the method can
// be called without the menu. A false answer from the date prompt sends nothing.
void FinanceStatisticsScreen::setCheckDay()
{
    const int row = GridModel::currentRow(m_grid);
    if (!receivables() || !m_dataset->isActive() || m_dataset->recordCount() == 0 || row < 0)
        return;
    QDate chosen;
    if (!selectDate(QStringLiteral("设置结帐日"), QStringLiteral("请输入结帐日期"), chosen))
        return;
    const QDate delivered = DateText::toDateOrToday(m_dataset->value(row, Settlements::Date));
    QString document;
    ParamDoc::setParam(document, Settlements::Number, m_dataset->text(row, Settlements::Number));
    // 结帐日 goes out as a number of days counted from the note's date, not as a date: 2024-03-01 and
    // 2024-03-31 give 30.
    ParamDoc::setParam(document, QStringLiteral("结帐日"), std::abs(delivered.daysTo(chosen)));
    QString reply;
    // On failure the reply is the text shown to the user, and the list stays as it is.
    if (FinanceModel::setCheckDay(document, reply))
        query();
    else
        Messages::info(this, reply);
}

} // namespace Client
