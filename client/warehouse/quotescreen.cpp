/*
 * Lists customer quotes with their lines, adds a customer filter to the shared document screen,
 * and offers a separate window that queries quotes by key, customer, warehouse and date range.
 * Both windows fill their customer box and turn it into a filter through the same two helpers. In
 * the list the customer narrows the page request, while the warehouse goes only into the request
 * for the lines, where it sets their costs. The query window keeps its own model, rows and
 * lookups.
 */
#include "quotescreen.h"

#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "documentfields.h"
#include "documentreplies.h"
#include "forms/gridmodel.h"
#include "forms/recordviewer.h"
#include "paramdoc.h"
#include "protocol.h"
#include "quotedialog.h"
#include "screens/commandmodel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QVBoxLayout>

using namespace Common;

namespace Client {

namespace {

namespace Doc = Common::Docs::Quote;

DocumentScreenConfig quoteScreenConfig()
{
    DocumentScreenConfig config = numberedDocuments(
        QStringLiteral("报价管理"), QuoteDialog::FunctionCode, Doc::Number, newQuote, editQuote);
    config.list.size = QSize(800, 520);
    config.headerFields
        += {Doc::Attn, Doc::From, Common::Docs::PartyNames::CustomerName, Doc::Remark, Doc::Date};
    config.hiddenLineFields += fieldNames(Doc::FormulaColumns);
    config.reportName = QStringLiteral("配方报价");
    return config;
}

// The entry for all customers must stay at index 0, because customerFilter recognises it by
// position. It is added even when no names come back, so a filled box is never empty.
void fillCustomers(StorageLookups &lookups, QComboBox *box)
{
    box->clear();
    box->addItem(QStringLiteral("全部客户"));
    QStringList names;
    lookups.getCustomerNames(names);
    box->addItems(names);
    box->setCurrentIndex(0);
}

// Index 0, or no selection, gives the wildcard %, which stands for any customer. A later index
// gives the name shown there.
QString customerFilter(const QComboBox *box)
{
    return box->currentIndex() > 0 ? box->currentText() : QStringLiteral("%");
}

} // namespace

QuoteScreen::QuoteScreen(QWidget *parent)
    : DocumentScreen(quoteScreenConfig(), parent)
    , m_customer(new QComboBox(this))
{
    setObjectName(QStringLiteral("frmQuote"));
    setWindowTitle(config().caption);
    m_customer->setObjectName(QStringLiteral("frmComboBox"));
    m_customer->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("客户："), this));
    filters->addWidget(m_customer);
    filters->addStretch(1);
    m_layout->insertLayout(0, filters);
    connect(addToolButton(QStringLiteral("BtnQueryEx"), QStringLiteral("报价查询")),
            &QPushButton::clicked,
            this,
            &QuoteScreen::showQuery);
}

void QuoteScreen::onShown()
{
    // Filled before the base class call, so a page request made there already finds a valid
    // customer entry. Each showing puts the filter back to all customers.
    fillCustomers(lookups(), m_customer);
    DocumentScreen::onShown();
    // The warehouse only chooses where the lines are costed: "all warehouses" costs nothing.
    QComboBox *warehouse = warehouseCombo();
    // The text is compared because the entry may already be gone on a later showing, and a real
    // warehouse must not be removed. The count check keeps the box from becoming empty. Removing
    // the entry can change the selected warehouse, so the lines are loaded again with the new
    // costs.
    if (warehouse->count() > 1 && warehouse->itemText(0) == QStringLiteral("全部仓库")) {
        warehouse->removeItem(0);
        loadDetails();
    }
}

void QuoteScreen::addPageFilters(QString &request) const
{
    DocumentScreen::addPageFilters(request);
    ParamDoc::setParam(request, QStringLiteral("客户"), customerFilter(m_customer));
}

void QuoteScreen::addLinesRequestElements(QString &request) const
{
    ParamDoc::setParam(request, QStringLiteral("仓库"), warehouseCombo()->currentText());
}

void QuoteScreen::editRecord()
{
    const QList<int> selected = GridModel::selectedRows(grid());
    if (selected.size() != 1)
        return;
    // After the reload the cursor goes back to the same position in the page.
    const int position = grid()->currentIndex().row();
    DocumentScreen::editRecord();
    // The page may be shorter after the reload. If row 4 was current and only rows 0 to 3 remain,
    // the cursor is left where the reload put it.
    if (position >= 0 && position < grid()->model()->rowCount())
        grid()->setCurrentIndex(grid()->model()->index(position, 0));
}

void QuoteScreen::onDoubleClick()
{
    // Editing from the detail view goes through editRecord, so the single-selection check and the
    // cursor restore apply there too.
    showRecordDetailView(grid(), linesGrid(), [this](QWidget *) { editRecord(); });
}

void QuoteScreen::showQuery()
{
    // One query window is shared by all clicks and keeps its filters and rows while it exists.
    // QPointer turns null when the window is deleted, so the next click creates a new one.
    static QPointer<QuoteQueryScreen> query;
    if (!query)
        query = new QuoteQueryScreen;
    query->show();
    query->raise();
}

QuoteQueryScreen::QuoteQueryScreen(QWidget *parent)
    : BasicDBFormEx(parent)
    , m_model(std::make_unique<CommandModel>(QuoteDialog::FunctionCode))
    , m_rows(new DataSetModel(this))
    , m_grid(new QTableView(this))
    , m_key(new QLineEdit(this))
    , m_customer(new QComboBox(this))
    , m_warehouse(new QComboBox(this))
    , m_first(new QDateEdit(this))
    , m_second(new QDateEdit(this))
    , m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("frmQuoteQuery"));
    setWindowTitle(QStringLiteral("报价查询"));
    m_key->setObjectName(QStringLiteral("edKey"));
    m_customer->setObjectName(QStringLiteral("frmComboBox"));
    m_warehouse->setObjectName(QStringLiteral("Edit_StoreHouse"));
    m_first->setObjectName(QStringLiteral("frmDatePickerFirst"));
    m_second->setObjectName(QStringLiteral("frmDatePickerSecond"));
    for (QDateEdit *date : {m_first, m_second}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // Both ends start at today, so an unchanged range covers a single day.
        date->setDate(QDate::currentDate());
    }
    m_grid->setObjectName(QStringLiteral("frmDBGrid"));
    attachGrid(m_grid, m_rows);
    connect(m_grid, &QTableView::doubleClicked, this, [this] { showRecordView(m_grid); });
    auto *queryButton = new QPushButton(QStringLiteral("查询"), this);
    queryButton->setObjectName(QStringLiteral("BtnQuery"));
    auto *printButton = new QPushButton(QStringLiteral("打印"), this);
    printButton->setObjectName(QStringLiteral("BtnPrint"));
    connect(queryButton, &QPushButton::clicked, this, &QuoteQueryScreen::query);
    connect(printButton, &QPushButton::clicked, this, &QuoteQueryScreen::print);

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("关键字："), this));
    bar->addWidget(m_key);
    bar->addWidget(m_customer);
    bar->addWidget(new QLabel(QStringLiteral("仓库："), this));
    bar->addWidget(m_warehouse);
    bar->addWidget(new QLabel(QStringLiteral("日期范围："), this));
    bar->addWidget(m_first);
    bar->addWidget(m_second);
    bar->addWidget(queryButton);
    bar->addWidget(printButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_status);
    resize(860, 480);
    setupForm();
}

// Defined where CommandModel is a complete type, which unique_ptr needs in order to delete it.
QuoteQueryScreen::~QuoteQueryScreen() = default;

void QuoteQueryScreen::showEvent(QShowEvent *event)
{
    BasicDBFormEx::showEvent(event);
    // fillCustomers leaves at least one entry, so a non-empty box means the lists were loaded
    // before. Returning here keeps the user's choices when the window is shown again. No query is
    // started by showing.
    if (m_customer->count() > 0)
        return;
    fillCustomers(m_lookups, m_customer);
    QStringList names;
    m_lookups.getStoreHouseNames(names);
    m_warehouse->addItems(names);
    const int preferred = m_warehouse->findText(clientState().defaultStorge);
    // Without a match the box stays on its first warehouse.
    if (preferred >= 0)
        m_warehouse->setCurrentIndex(preferred);
}

QString QuoteQueryScreen::statusText() const
{
    return m_status->text();
}

void QuoteQueryScreen::query()
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, QuoteDialog::FunctionCode);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::QuoteOp::Statistics);
    ParamDoc::setParam(
        request, Protocol::Element::SearchKey, ClientUtil::makeLikePattern(m_key->text()));
    ParamDoc::setParam(request, QStringLiteral("客户"), customerFilter(m_customer));
    ParamDoc::setParam(request, QStringLiteral("仓库"), m_warehouse->currentText());
    ParamDoc::setParam(request, QStringLiteral("开始日期"), m_first->date());
    ParamDoc::setParam(request, QStringLiteral("结束日期"), m_second->date());
    // The count is written only after a successful request, so a failed one leaves the status text
    // unchanged.
    if (m_model->requestInto(request, *m_rows))
        m_status->setText(QStringLiteral("记录总数：%1").arg(m_rows->recordCount()));
}

void QuoteQueryScreen::print()
{
    // Until a query has made the dataset active there is nothing to print.
    if (!m_rows->isActive())
        return;
    m_grid->setUpdatesEnabled(false);
    const auto enable = qScopeGuard([this] { m_grid->setUpdatesEnabled(true); });
    m_model->print(m_rows, nullptr, QStringLiteral("报价查询"));
}

} // namespace Client
