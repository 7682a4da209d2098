/*
 * Runs one of four delivery reports on the server and shows, prints or exports its rows. Showing
 * the window resets the filter boxes and queries at once; later queries start from the button or
 * from choosing another kind. queryRequest turns the widgets into a request, and query loads the
 * reply into the one dataset behind the grid and keeps the period of that request. Printing and
 * exporting then work on the rows already loaded, without asking for them again.
 */
#include "deliverystatisticsscreen.h"

#include "clientutil.h"
#include "datasetmodel.h"
#include "documentfields.h"
#include "forms/gridmodel.h"
#include "forms/recordviewer.h"
#include "paramdoc.h"
#include "protocol.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

using namespace Common;

namespace Client {

namespace {

// The four kinds: caption, operation of the deliveries, report name.
struct Kind
{
    // UTF-8 bytes, hence fromUtf8 at each use. The text is the item in the kind box and also the
    // report and export name, so changing it changes which report is asked for.
    const char *name;
    int operation;
};
// The order matters: fillFilters adds the box items from this table, and reportName and
// queryRequest use the box's index to look up the entry again.
const Kind Kinds[] = {
    {"对帐单", Protocol::DeliveryOp::Statement},
    {"利润表", Protocol::DeliveryOp::Profit},
    {"亏损表", Protocol::DeliveryOp::ReturnedAtCost},
    {"汇总表", Protocol::DeliveryOp::Summary},
};

// Rows whose 收款 reads "已收款" are drawn on green.
class ReceivedRowDelegate : public QStyledItemDelegate
{
public:
    ReceivedRowDelegate(QTableView *grid, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_grid(grid)
    {}

protected:
    // Runs for each cell, so a row turns green because all its cells test the same field of that
    // row. The view row is mapped to a dataset row first, since sorting by a title makes the two
    // differ. A report without the 收款 field keeps its plain background.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base class fills the option from the model, background included, so the green has to
        // be set after it.
        QStyledItemDelegate::initStyleOption(option, index);
        const DataSetModel *dataset = GridModel::datasetOf(m_grid);
        const QString &field = Common::Docs::Delivery::Paid;
        if (dataset && dataset->hasField(field)
            && dataset->text(GridModel::datasetRow(m_grid, index.row()), field)
                   == QStringLiteral("已收款")) {
            option->backgroundBrush = QColor(0, 128, 0);
        }
    }

private:
    QTableView *m_grid;
};

QString filterValue(const QComboBox *combo)
{
    // Index 0 is the item for everything and -1 means no current item; both become the wildcard %.
    // From index 1 on, the text in the box is the filter value.
    return combo->currentIndex() <= 0 ? QStringLiteral("%") : combo->currentText();
}

} // namespace

DeliveryStatisticsScreen::DeliveryStatisticsScreen(QWidget *parent)
    : BasicDBFormEx(parent)
    , m_model(std::make_unique<CommandModel>(Protocol::Function::Deliveries))
    , m_dataset(new DataSetModel(this))
    , m_grid(new QTableView(this))
    , m_kind(new QComboBox(this))
    , m_customer(new QComboBox(this))
    , m_salesman(new QComboBox(this))
    , m_paid(new QComboBox(this))
    , m_day(new QComboBox(this))
    , m_key(new QLineEdit(this))
    , m_first(new QDateEdit(this))
    , m_second(new QDateEdit(this))
    , m_status(new QStatusBar(this))
{
    setObjectName(QStringLiteral("frmDeliveryQuery"));
    setWindowTitle(QStringLiteral("统计报表"));
    m_kind->setObjectName(QStringLiteral("ComboSearch"));
    m_customer->setObjectName(QStringLiteral("ComBoCustumer"));
    m_customer->setEditable(true);
    // A long customer name shows whole once chosen.
    m_customer->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_salesman->setObjectName(QStringLiteral("ComboParlor"));
    m_paid->setObjectName(QStringLiteral("UseCombobox"));
    m_day->setObjectName(QStringLiteral("ComboBoxDay"));
    m_key->setObjectName(QStringLiteral("edKey"));
    m_first->setObjectName(QStringLiteral("frmDatePickerFirst"));
    m_first->setProperty("tag", 1);
    m_second->setObjectName(QStringLiteral("frmDatePickerSecond"));
    m_second->setProperty("tag", 2);
    for (QDateEdit *date : {m_first, m_second}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    m_grid->setObjectName(QStringLiteral("frmDBGrid"));
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    GridModel *gridModel = attachGrid(m_grid, m_dataset);
    releaseWhenClosed(m_dataset);
    connect(m_grid->horizontalHeader(),
            &QHeaderView::sectionClicked,
            gridModel,
            &GridModel::sortByColumn);
    // A view does not own its delegate, so the screen is given as the parent that deletes it.
    m_grid->setItemDelegate(new ReceivedRowDelegate(m_grid, this));
    connect(m_grid, &QTableView::doubleClicked, this, [this] { showRecordView(m_grid); });
    m_status->setObjectName(QStringLiteral("frmStatusBar"));

    auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    QPushButton *queryButton = button("BtnQuery", "查询");
    QPushButton *printButton = button("BtnPrint", "打印");
    QPushButton *exportButton = button("btnExport", "导出Excel");
    connect(queryButton, &QPushButton::clicked, this, &DeliveryStatisticsScreen::query);
    connect(printButton, &QPushButton::clicked, this, &DeliveryStatisticsScreen::print);
    connect(exportButton, &QPushButton::clicked, this, &DeliveryStatisticsScreen::exportRows);
    // The activated signal comes only from a choice by the user, so refilling the box in
    // fillFilters starts no query.
    connect(m_kind, &QComboBox::activated, this, &DeliveryStatisticsScreen::query);

    auto *first = new QHBoxLayout;
    first->addWidget(new QLabel(QStringLiteral("项目："), this));
    first->addWidget(m_kind);
    first->addWidget(m_customer);
    first->addWidget(m_salesman);
    first->addWidget(m_paid);
    first->addWidget(m_day);
    first->addStretch(1);
    auto *second = new QHBoxLayout;
    second->addWidget(new QLabel(QStringLiteral("关键字："), this));
    second->addWidget(m_key);
    second->addWidget(new QLabel(QStringLiteral("日期范围："), this));
    second->addWidget(m_first);
    second->addWidget(new QLabel(QStringLiteral("至"), this));
    second->addWidget(m_second);
    second->addWidget(queryButton);
    second->addWidget(printButton);
    second->addWidget(exportButton);
    second->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(first);
    layout->addLayout(second);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_status);
    resize(800, 520);
    setupForm();
}

DeliveryStatisticsScreen::~DeliveryStatisticsScreen() = default;

void DeliveryStatisticsScreen::showEvent(QShowEvent *event)
{
    BasicDBFormEx::showEvent(event);
    // Filters are reset before the query, so each showing begins with the first kind and no
    // restriction from the boxes or the key. The two dates are not reset here.
    fillFilters();
    m_key->clear();
    query();
}

void DeliveryStatisticsScreen::fillFilters()
{
    // Each box is cleared before it is filled, as this runs again at every showing and would
    // otherwise repeat the items.
    m_kind->clear();
    for (const Kind &kind : Kinds)
        m_kind->addItem(QString::fromUtf8(kind.name));
    m_kind->setCurrentIndex(0);
    m_paid->clear();
    m_paid->addItems({QStringLiteral("全部"), QStringLiteral("已收款"), QStringLiteral("未收款")});
    m_paid->setCurrentIndex(0);
    // The lookup is passed as a member function of StorageLookups, which lets three boxes share
    // these steps. Its result is not tested: if it delivers no values, the box holds only its
    // first item, which filterValue turns into %.
    const auto fill = [this](QComboBox *box, const QString &all, auto lookup) {
        box->clear();
        box->addItem(all);
        QStringList values;
        (m_lookups.*lookup)(values);
        box->addItems(values);
        box->setCurrentIndex(0);
    };
    fill(m_customer, QStringLiteral("全部客户"), &StorageLookups::getCustomerNames);
    fill(m_salesman, QStringLiteral("全部业务员"), &StorageLookups::getCustomerSalesmen);
    fill(m_day, QStringLiteral("全部"), &StorageLookups::getCustomerCheckDays);
}

QString DeliveryStatisticsScreen::reportName() const
{
    // The index is kept inside the table, so an empty box with index -1 yields the first name,
    // 对帐单.
    const int index = std::max(0, m_kind->currentIndex());
    return QString::fromUtf8(Kinds[std::min<int>(index, std::size(Kinds) - 1)].name);
}

QString DeliveryStatisticsScreen::queryRequest() const
{
    // Limited in the same way as in reportName, so that the operation and the report name belong
    // to the same kind even when the box has no current item.
    const int index = std::clamp<int>(m_kind->currentIndex(), 0, std::size(Kinds) - 1);
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, Protocol::Function::Deliveries);
    ParamDoc::setParam(request, Protocol::Element::Operation, Kinds[index].operation);
    // A typed name that selects no item queries every customer.
    ParamDoc::setParam(request, QStringLiteral("客户"), filterValue(m_customer));
    // A filter left on its first item is still sent, as %, so the request carries the same
    // elements whatever is chosen.
    ParamDoc::setParam(request, QStringLiteral("业务员"), filterValue(m_salesman));
    ParamDoc::setParam(request, QStringLiteral("收款"), filterValue(m_paid));
    ParamDoc::setParam(request, QStringLiteral("结帐日"), filterValue(m_day));
    ParamDoc::setParam(
        request, Protocol::Element::SearchKey, ClientUtil::makeLikePattern(m_key->text()));
    ParamDoc::setParam(request, QStringLiteral("开始日期"), m_first->date());
    ParamDoc::setParam(request, QStringLiteral("结束日期"), m_second->date());
    return request;
}

void DeliveryStatisticsScreen::query()
{
    // The sort belongs to the previous rows and is dropped before new ones arrive; another kind
    // may lack the column that was sorted.
    if (auto *gridModel = qobject_cast<GridModel *>(m_grid->model()))
        gridModel->clearSort();
    const QString request = queryRequest();
    // Taken from the request being sent and not from the date boxes at print time. If the user
    // changes a date without querying again, the printout still names the period of the rows
    // shown.
    m_period = ClientUtil::periodVariables(request);
    // After a failed request the dataset is emptied, so that the rows of the previous query cannot
    // pass for the answer to this one.
    if (!m_model->requestInto(request, *m_dataset))
        m_dataset->clear();
    hideField(Common::Docs::Delivery::Customer, m_dataset);
    hideField(Common::Docs::StockLine::Item, m_dataset);
    m_status->showMessage(QStringLiteral("记录总数：%1").arg(m_dataset->recordCount()));
}

void DeliveryStatisticsScreen::print()
{
    if (!m_dataset->isActive())
        return;
    m_grid->setUpdatesEnabled(false);
    // The guard switches painting back on however the function is left; without it an exception
    // during printing would leave the grid frozen.
    const auto enable = qScopeGuard([this] { m_grid->setUpdatesEnabled(true); });
    m_model->print(m_dataset, nullptr, reportName(), false, {}, {}, m_period);
}

void DeliveryStatisticsScreen::exportRows()
{
    // Export gets the grid while print gets the dataset; both use the name of the kind chosen at
    // that moment.
    if (m_dataset->isActive())
        exportToExcel(m_grid, reportName());
}

} // namespace Client
