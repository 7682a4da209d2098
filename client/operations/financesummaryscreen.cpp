/*
 * Shows outstanding balances in one grid for either side of the accounts, with a mode box that
 * switches between receivables and payables. The mode box is the state everything else reads:
 * query takes the function code from it, and the report name and the status line follow it too.
 * Showing the screen, choosing a mode, pressing Enter in the key box and clicking the query button
 * all lead to query, which refills the single dataset that the grid, the printout and the double
 * click work on. Nothing is cached per mode, so each switch sends a new request.
 */
#include "financesummaryscreen.h"

#include "clientutil.h"
#include "datasetmodel.h"
#include "documentreplies.h"
#include "financestatisticsscreen.h"
#include "forms/gridmodel.h"
#include "paramdoc.h"
#include "protocol.h"
#include "queryreplies.h"
#include "screens/mainwindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

using namespace Common;

namespace Client {

FinanceSummaryScreen::FinanceSummaryScreen(QWidget *parent)
    : BasicDBFormEx(parent)
    , m_model(std::make_unique<CommandModel>(receiptSide().functionCode))
    , m_dataset(new DataSetModel(this))
    , m_grid(new QTableView(this))
    , m_mode(new QComboBox(this))
    , m_key(new QLineEdit(this))
    , m_status(new QStatusBar(this))
{
    setObjectName(QStringLiteral("frmInOutQuery"));
    setWindowTitle(QStringLiteral("应收应付汇总"));
    m_mode->setObjectName(QStringLiteral("ComboBoxTime"));
    m_mode->addItems({QStringLiteral("应收账款"), QStringLiteral("应付账款")});
    // The activated signal comes from a choice by the user, not from setCurrentIndex. That is why
    // showEvent can reset the mode without setting off a second query, and why it has to call
    // query itself.
    connect(m_mode, &QComboBox::activated, this, &FinanceSummaryScreen::query);
    m_key->setObjectName(QStringLiteral("edKey"));
    m_key->installEventFilter(this);
    m_grid->setObjectName(QStringLiteral("frmDBGrid"));
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    GridModel *gridModel = attachGrid(m_grid, m_dataset);
    releaseWhenClosed(m_dataset);
    connect(m_grid->horizontalHeader(),
            &QHeaderView::sectionClicked,
            gridModel,
            &GridModel::sortByColumn);
    connect(m_grid, &QTableView::doubleClicked, this, &FinanceSummaryScreen::openDeliveries);
    m_status->setObjectName(QStringLiteral("frmStatusBar"));
    auto *queryButton = new QPushButton(QStringLiteral("查询"), this);
    queryButton->setObjectName(QStringLiteral("BtnQuery"));
    connect(queryButton, &QPushButton::clicked, this, &FinanceSummaryScreen::query);
    auto *printButton = new QPushButton(QStringLiteral("打印"), this);
    printButton->setObjectName(QStringLiteral("BtnPrint"));
    connect(printButton, &QPushButton::clicked, this, &FinanceSummaryScreen::print);
    auto *filters = new QHBoxLayout;
    filters->addWidget(m_mode);
    filters->addWidget(new QLabel(QStringLiteral("关键字："), this));
    filters->addWidget(m_key);
    filters->addWidget(queryButton);
    filters->addWidget(printButton);
    filters->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_status);
    resize(800, 480);
    setupForm();
}

FinanceSummaryScreen::~FinanceSummaryScreen() = default;

// An index of -1, a combo box without a selection, counts as receivables just as index 0 does, so
// there is always a side to query.
bool FinanceSummaryScreen::receivables() const
{
    return m_mode->currentIndex() <= 0;
}

// The mode box is read at the time of the call. Because choosing a mode also runs query, the title
// matches the rows in the grid.
QString FinanceSummaryScreen::reportName() const
{
    return receivables() ? QStringLiteral("应收款汇总") : QStringLiteral("应付款汇总");
}

// Each time the screen is shown it starts over with an empty key and receivables. Both are reset
// before query, which reads them.
void FinanceSummaryScreen::showEvent(QShowEvent *event)
{
    BasicDBFormEx::showEvent(event);
    m_key->clear();
    m_mode->setCurrentIndex(0);
    query();
}

bool FinanceSummaryScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_key && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            query();
            // The key press ends here, so neither the line edit nor the form handles the same
            // Enter again.
            return true;
        }
    }
    return BasicDBFormEx::eventFilter(watched, event);
}

void FinanceSummaryScreen::query()
{
    // The sort belongs to the rows about to be replaced, so it is dropped before the new ones are
    // loaded.
    if (auto *gridModel = qobject_cast<GridModel *>(m_grid->model()))
        gridModel->clearSort();
    QString request;
    // The request names its function itself: m_model was built with the receipt side's code but
    // serves both modes, so the code has to be set to the current side each time.
    ParamDoc::setParam(request,
                       Protocol::Element::Function,
                       receivables() ? receiptSide().functionCode : paymentSide().functionCode);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::SettlementOp::Balances);
    ParamDoc::setParam(
        request, Protocol::Element::SearchKey, ClientUtil::makeLikePattern(m_key->text()));
    // After a failed request the old rows are removed. Otherwise balances of the other mode or of
    // an earlier key could stay under the new heading and totals.
    if (!m_model->requestInto(request, *m_dataset))
        m_dataset->clear();
    namespace Settlements = Common::Queries::Settlements;
    m_dataset->hideFields({Settlements::Amount, Settlements::Received, Settlements::Paid});
    m_status->showMessage(FinanceStatisticsScreen::totalsText(*m_dataset, receivables()));
}

// Without an active dataset or without rows there is nothing to print, and the call returns
// silently.
void FinanceSummaryScreen::print()
{
    if (!m_dataset->isActive() || m_dataset->recordCount() == 0)
        return;
    m_model->print(m_dataset, nullptr, reportName());
}

// Whether the rows are customers is told from the dataset's own fields rather than from the mode
// box, so supplier rows are ignored. The delivery screen is opened as a whole; the row clicked is
// not passed to it.
void FinanceSummaryScreen::openDeliveries()
{
    if (!m_dataset->isActive() || m_dataset->recordCount() == 0
        || !m_dataset->hasField(Common::Docs::PartyNames::CustomerName))
        return;
    if (MainWindow *main = MainWindow::instance())
        main->openScreen(ScreenRegistry::Deliveries);
}

} // namespace Client
