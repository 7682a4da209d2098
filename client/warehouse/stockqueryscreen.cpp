/*
 * Runs one of a fixed list of stock queries chosen in a combo box. The Queries table ties a combo
 * position to an operation code and a report title, so filling the combo, building the request and
 * naming the report all depend on combo index and table index being equal. fillFilters loads the
 * combos, queryRequest turns their state and the two dates into a request document, and a choice
 * in the query combo triggers runQuery directly. A delegate on the grid colours paid rows by
 * reading the dataset behind it.
 */
#include "stockqueryscreen.h"

#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "forms/gridmodel.h"
#include "paramdoc.h"
#include "protocol.h"
#include "queryreplies.h"
#include "screens/documentscreen.h"
#include "supplierfilter.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>

using namespace Common;

namespace Client {

namespace {

// The strings are UTF-8 bytes behind plain char pointers, so they must pass through
// QString::fromUtf8 before display.
struct Query
{
    const char *item;
    int operation;
    const char *report;
};

// The position of an entry is its index in the query combo, so item, operation and title must move
// together when entries are reordered. Index 2, for example, shows "物料转移查询", sends Transfers and
// reports as "物料转移查询表".
const Query Queries[] = {
    {"物料库存查询", Protocol::StockReportOp::StockOnHand, "物料库存查询表"},
    {"物料进仓查询", Protocol::StockReportOp::Receipts, "物料进仓查询表"},
    {"物料转移查询", Protocol::StockReportOp::Transfers, "物料转移查询表"},
    {"物料报损查询", Protocol::StockReportOp::WriteOffs, "物料报损查询表"},
    {"配粉用料查询", Protocol::StockReportOp::PremixUse, "配粉用料查询表"},
    {"库存变动查询", Protocol::StockReportOp::Movements, "库存变动查询表"},
    {"物料进仓对帐单", Protocol::StockReportOp::SupplierStatement, "进仓对帐单"},
};
constexpr int QueryCount = int(sizeof(Queries) / sizeof(Queries[0]));

// "%" while the first item (or none) is selected, else the selected text.
QString listFilter(const QComboBox *combo)
{
    // An empty combo has index -1 and the "all" entry sits at 0, so one comparison covers both. In
    // the paid combo, index 0 gives "%" and index 1 gives "已付款".
    return combo->currentIndex() <= 0 ? QStringLiteral("%") : combo->currentText();
}

// Draws the rows whose 收款 reads "已付款" on green.
class PaidRowDelegate : public QStyledItemDelegate
{
public:
    PaidRowDelegate(QTableView *grid, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_grid(grid)
    {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call must come first: it fills the option from the model, background included,
        // and would overwrite a brush set earlier.
        QStyledItemDelegate::initStyleOption(option, index);
        const QString &paid = Common::Queries::StockReports::Paid;
        const DataSetModel *dataset = GridModel::datasetOf(m_grid);
        // The grid's row number is translated into a dataset row before any text is read from the
        // dataset.
        const int row = GridModel::datasetRow(m_grid, index.row());
        // One delegate serves the results of all the queries, so the column is looked for before
        // it is read. The test ignores the column of index, which is why a paid row is coloured
        // across its whole width.
        if (dataset && dataset->hasField(paid)
            && dataset->text(row, paid) == QStringLiteral("已付款")) {
            option->backgroundBrush = DocumentScreen::paidColour();
        }
    }

private:
    QTableView *m_grid;
};

} // namespace

StockQueryScreen::StockQueryScreen(QWidget *parent)
    : QueryScreen(QStringLiteral("库存查询"), QSize(807, 459), parent)
    , m_search(new QComboBox(this))
    , m_warehouse(new QComboBox(this))
    , m_paid(new QComboBox(this))
    , m_supplier(new QComboBox(this))
    , m_first(new QDateEdit(this))
    , m_second(new QDateEdit(this))
{
    setObjectName(QStringLiteral("frmStorage"));
    m_search->setObjectName(QStringLiteral("ComboSearch"));
    m_warehouse->setObjectName(QStringLiteral("ComboStorage"));
    m_paid->setObjectName(QStringLiteral("UseCombobox"));
    m_supplier->setObjectName(QStringLiteral("ComboSupplier"));
    m_supplier->setEditable(true);
    m_first->setObjectName(QStringLiteral("frmDatePickerFirst"));
    m_first->setProperty("tag", 1);
    m_second->setObjectName(QStringLiteral("frmDatePickerSecond"));
    m_second->setProperty("tag", 2);
    for (QDateEdit *date : {m_first, m_second}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }

    m_filters->addWidget(new QLabel(QStringLiteral("项目："), this));
    m_filters->addWidget(m_search);
    m_filters->addWidget(new QLabel(QStringLiteral("日期范围："), this));
    m_filters->addWidget(m_first);
    m_filters->addWidget(m_second);
    m_filters->addWidget(new QLabel(QStringLiteral("供应商："), this));
    m_filters->addWidget(m_supplier, 1);
    // The warehouse and the paid state stand beside the key, so that no list is cut.
    m_toolbar->insertWidget(2, new QLabel(QStringLiteral("仓库："), this));
    // Each position follows from the insert before it: label at 2, warehouse at 3, paid state at
    // 4. A widget inserted ahead of them shifts all three.
    m_toolbar->insertWidget(3, m_warehouse);
    m_toolbar->insertWidget(4, m_paid);

    connect(addButton(QStringLiteral("BtnPrint"), QStringLiteral("打印")),
            &QPushButton::clicked,
            this,
            &QueryScreen::print);
    connect(addButton(QStringLiteral("btnExport"), QStringLiteral("导出Excel")),
            &QPushButton::clicked,
            this,
            &StockQueryScreen::exportRows);
    // setItemDelegate does not take ownership, so the screen is passed as parent and deletes the
    // delegate.
    grid()->setItemDelegate(new PaidRowDelegate(grid(), this));
    setupForm();
    // Choosing a query runs it at once.
    connect(m_search, &QComboBox::activated, this, &QueryScreen::runQuery);
}

int StockQueryScreen::queryOperation(int index)
{
    // The range check also covers the -1 of an empty combo: index 4 gives PremixUse, while -1 and
    // 7 both give -1.
    return index >= 0 && index < QueryCount ? Queries[index].operation : -1;
}

QString StockQueryScreen::queryReportName(int index)
{
    // The title may differ from the combo text: index 6 is listed as "物料进仓对帐单" but reported as
    // "进仓对帐单".
    return index >= 0 && index < QueryCount ? QString::fromUtf8(Queries[index].report) : QString();
}

void StockQueryScreen::fillFilters()
{
    // Clearing first keeps a repeated call from doubling the entries.
    m_warehouse->clear();
    m_warehouse->addItem(QStringLiteral("全部仓库"));
    QStringList names;
    lookups().getStoreHouseNames(names);
    m_warehouse->addItems(names);
    m_warehouse->setCurrentIndex(0);
    // findText gives -1 for an unknown name, and 0 is the "all" entry; in both cases the combo
    // stays on "全部仓库". The default is shared client state, which the write-off dialog also sets.
    const int preferred = m_warehouse->findText(clientState().defaultStorge);
    if (preferred > 0)
        m_warehouse->setCurrentIndex(preferred);

    m_search->clear();
    for (const Query &query : Queries)
        m_search->addItem(QString::fromUtf8(query.item));
    // Setting the index in code does not emit activated, so filling the combo does not start a
    // query.
    m_search->setCurrentIndex(0);

    m_paid->clear();
    // "全部" must stay first, because listFilter turns index 0 into "%". The other texts are sent
    // literally.
    m_paid->addItems({QStringLiteral("全部"), QStringLiteral("已付款"), QStringLiteral("未付款")});
    m_paid->setCurrentIndex(0);

    SupplierFilter::fill(m_supplier, lookups());
}

QString StockQueryScreen::queryRequest() const
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, FunctionCode);
    ParamDoc::setParam(
        request, Protocol::Element::Operation, queryOperation(m_search->currentIndex()));
    ParamDoc::setParam(request, QStringLiteral("仓库"), listFilter(m_warehouse));
    ParamDoc::setParam(request, QStringLiteral("收款"), listFilter(m_paid));
    ParamDoc::setParam(request, QStringLiteral("供应商"), SupplierFilter::value(m_supplier));
    ParamDoc::setParam(
        request, Protocol::Element::SearchKey, ClientUtil::makeLikePattern(keyEdit()->text()));
    ParamDoc::setParam(request, QStringLiteral("开始日期"), m_first->date());
    ParamDoc::setParam(request, QStringLiteral("结束日期"), m_second->date());
    return request;
}

QString StockQueryScreen::reportName() const
{
    return queryReportName(m_search->currentIndex());
}

void StockQueryScreen::exportRows()
{
    // Without an active result the button does nothing.
    if (dataset()->isActive())
        exportToExcel(grid(), reportName());
}

} // namespace Client
