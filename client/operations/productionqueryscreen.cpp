/*
 * Runs six production reports through one paged list screen. The entry chosen in m_kind selects a
 * row of Kinds, which gives both the operation that pageRequest sends and the report name that
 * print and exportRows use. onShown refills the combo boxes and then loads page 1. pageRequest
 * reads the filter widgets at the moment it is called, so a filter changed between two pages
 * already applies to the next page requested.
 */
#include "productionqueryscreen.h"

#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "models/productionmodel.h"
#include "paramdoc.h"
#include "protocol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QVBoxLayout>

using namespace Common;

namespace Client {

namespace {

ListScreenConfig queryConfig()
{
    ListScreenConfig config;
    config.caption = QStringLiteral("生产用料查询");
    config.functionCode = ProductionModel::FunctionCode;
    config.commands = false;
    config.size = QSize(807, 501);
    return config;
}

// Entry 0 is the "全部" entry of its combo, so it and an empty combo (index -1) both send "%", the
// LIKE wildcard. From index 1 on, the text itself is sent.
QString filterValue(const QComboBox *combo)
{
    return combo->currentIndex() <= 0 ? QStringLiteral("%") : combo->currentText();
}

} // namespace

// Entry 1 has its own operation, the total of material use; the others follow in order.
const ProductionQueryScreen::Kind ProductionQueryScreen::Kinds[6] = {
    {"生产用料查询", Protocol::ProductionOp::MaterialUse, "生产用料查询表"},
    {"生产用料汇总", Protocol::ProductionOp::MaterialUseTotal, "生产用料汇总"},
    {"生产成品查询", Protocol::ProductionOp::Products, "生产成品查询表"},
    {"成品仓库查询", Protocol::ProductionOp::FinishedStock, "成品仓库查询表"},
    {"生产报损查询", Protocol::ProductionOp::WriteOffs, "生产报损查询表"},
    {"生产成本查询", Protocol::ProductionOp::Cost, "生产成本查询表"},
};

ProductionQueryScreen::ProductionQueryScreen(QWidget *parent)
    : ListScreen(queryConfig(), parent)
    , m_kind(new QComboBox(this))
    , m_customer(new QComboBox(this))
    , m_warehouse(new QComboBox(this))
    , m_category(new QComboBox(this))
    , m_first(new QDateEdit(this))
    , m_second(new QDateEdit(this))
    , m_exact(new QCheckBox(this))
    , m_exactLabel(new QLabel(QStringLiteral("使用精确查询"), this))
{
    setObjectName(QStringLiteral("frmProductionQuery"));
    m_kind->setObjectName(QStringLiteral("ComboSearch"));
    m_customer->setObjectName(QStringLiteral("ComBoCustumer"));
    m_customer->setEditable(true);
    // A long customer name shows whole once chosen.
    m_customer->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_warehouse->setObjectName(QStringLiteral("ComboStorage"));
    m_category->setObjectName(QStringLiteral("ComboBoxFenLei"));
    m_first->setObjectName(QStringLiteral("frmDatePickerFirst"));
    m_first->setProperty("tag", 1);
    m_second->setObjectName(QStringLiteral("frmDatePickerSecond"));
    m_second->setProperty("tag", 2);
    for (QDateEdit *date : {m_first, m_second}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    m_exact->setObjectName(QStringLiteral("frmCheckBox_Query"));
    m_exactLabel->setObjectName(QStringLiteral("Label_Query"));
    // A QLabel has no clicked signal, so eventFilter watches for the mouse release to make the
    // caption work like the check box's own text.
    m_exactLabel->installEventFilter(this);

    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("项目："), this));
    filters->addWidget(m_kind);
    filters->addWidget(new QLabel(QStringLiteral("客户："), this));
    filters->addWidget(m_customer);
    filters->addWidget(new QLabel(QStringLiteral("仓库："), this));
    filters->addWidget(m_warehouse);
    filters->addWidget(m_category);
    filters->addStretch(1);
    auto *dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("日期范围："), this));
    dates->addWidget(m_first);
    dates->addWidget(new QLabel(QStringLiteral("至"), this));
    dates->addWidget(m_second);
    dates->addWidget(m_exact);
    dates->addWidget(m_exactLabel);
    dates->addStretch(1);
    // Positions 0 and 1 put the two filter rows above whatever the base class has already laid
    // out.
    m_layout->insertLayout(0, filters);
    m_layout->insertLayout(1, dates);

    connect(addButton(QStringLiteral("BtnPrint"), QStringLiteral("打印")),
            &QPushButton::clicked,
            this,
            &ProductionQueryScreen::print);
    connect(addButton(QStringLiteral("btnExport"), QStringLiteral("导出Excel")),
            &QPushButton::clicked,
            this,
            &ProductionQueryScreen::exportRows);
    // activated fires when the user picks an entry, not when onShown clears and refills the combo,
    // so filling it sends no extra requests. It loads page 1 because the page number belonged to
    // the previous report.
    connect(m_kind, &QComboBox::activated, this, [this] { loadPage(1); });
    setupForm();
}

const ProductionQueryScreen::Kind &ProductionQueryScreen::currentKind() const
{
    // The combo is empty until onShown has run; its index is then -1 and the first report stands
    // in. The bound 6 has to follow the size of Kinds.
    const int index = m_kind->currentIndex();
    return Kinds[index >= 0 && index < 6 ? index : 0];
}

// Puts the key and all four combos back to their starting state; the dates and the exact box are
// left as they are.
void ProductionQueryScreen::onShown()
{
    keyEdit()->clear();
    QStringList names;
    m_warehouse->clear();
    m_warehouse->addItem(QStringLiteral("全部仓库"));
    lookups().getStoreHouseNames(names);
    m_warehouse->addItems(names);
    // findText answers -1 for an unknown name, and index 0 is "全部仓库", so both end at 0. A default
    // warehouse that is the third name stands at index 3 and is chosen.
    const int preferred = m_warehouse->findText(clientState().defaultStorge);
    m_warehouse->setCurrentIndex(preferred > 0 ? preferred : 0);
    // Emptied before its second use, so that no warehouse name can end up among the customers.
    names.clear();
    m_customer->clear();
    m_customer->addItem(QStringLiteral("全部客户"));
    lookups().getCustomerNames(names);
    m_customer->addItems(names);
    m_customer->setCurrentIndex(0);
    m_category->clear();
    m_category->addItems({QStringLiteral("全部"),
                          QStringLiteral("色粉"),
                          QStringLiteral("色母"),
                          QStringLiteral("抽粒"),
                          QStringLiteral("涂料")});
    m_category->setCurrentIndex(0);
    m_kind->clear();
    // The entries must follow the order of Kinds, because currentKind uses the combo's index
    // directly as the array index.
    for (const Kind &kind : Kinds)
        m_kind->addItem(QString::fromUtf8(kind.name));
    m_kind->setCurrentIndex(0);
    // Comes last because the request is built from the combos filled above.
    loadPage(1);
}

QString ProductionQueryScreen::pageRequest(int page) const
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, ProductionModel::FunctionCode);
    ParamDoc::setParam(request, Protocol::Element::Operation, currentKind().operation);
    ParamDoc::setParam(request, QStringLiteral("客户"), filterValue(m_customer));
    ParamDoc::setParam(request, QStringLiteral("仓库"), filterValue(m_warehouse));
    ParamDoc::setParam(request, QStringLiteral("分类"), filterValue(m_category));
    ParamDoc::setParam(request,
                       Protocol::Element::SearchKey,
                       ClientUtil::makeLikePattern(keyEdit()->text(), m_exact->isChecked()));
    ParamDoc::setParam(request, QStringLiteral("开始日期"), m_first->date());
    ParamDoc::setParam(request, QStringLiteral("结束日期"), m_second->date());
    // The offset counts the rows before the page: with a page size of 50, page 1 sends 0 and page
    // 3 sends 100.
    ParamDoc::setParam(
        request, Protocol::Element::RecordOffset, (page - 1) * clientState().pageSize);
    return request;
}

bool ProductionQueryScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The event is not consumed: it still goes on to the base class, which decides the result.
    if (watched == m_exactLabel && event->type() == QEvent::MouseButtonRelease)
        m_exact->toggle();
    return ListScreen::eventFilter(watched, event);
}

void ProductionQueryScreen::print()
{
    if (!dataset()->isActive())
        return;
    // The grid is not repainted while the report works on its dataset. The guard turns updates on
    // again however the function is left, by an exception too.
    grid()->setUpdatesEnabled(false);
    const auto attach = qScopeGuard([this] { grid()->setUpdatesEnabled(true); });
    model().print(dataset(), nullptr, QString::fromUtf8(currentKind().reportName));
}

void ProductionQueryScreen::exportRows()
{
    if (!dataset()->isActive())
        return;
    // Takes the grid rather than the dataset, under the same report name that print uses.
    exportToExcel(grid(), QString::fromUtf8(currentKind().reportName));
}

} // namespace Client
