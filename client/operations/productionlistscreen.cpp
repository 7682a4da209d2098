/*
 * Sets up the list of production orders and adds a category filter to the filters of the document
 * screen. The constructor places the category box in the existing filter row, onShown fills it,
 * and addPageFilters writes its value into the page request before handing over to the base.
 */
#include "productionlistscreen.h"

#include "documentreplies.h"
#include "models/productionmodel.h"
#include "paramdoc.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Common;

namespace Client {

namespace {

const QString Number = Common::Docs::ProductionOrder::Number;

// Index 0 and below give the pattern "%": that covers the first entry, a combo with nothing
// selected (-1) and a missing combo. With 色母 chosen, the request carries 色母 itself.
QString filterValue(const QComboBox *combo)
{
    if (!combo || combo->currentIndex() <= 0)
        return QStringLiteral("%");
    return combo->currentText();
}

} // namespace

DocumentScreenConfig ProductionListScreen::baseConfig()
{
    DocumentScreenConfig config;
    config.list.functionCode = ProductionModel::FunctionCode;
    config.list.keyField = Number;
    config.list.nameField = Number;
    config.list.deleteFields = {Number};
    config.list.hiddenFields = {Common::Docs::ProductionOrder::Price};
    config.numberField = Number;
    config.linesNumberElement = Number;
    config.hiddenLineFields = {Common::Docs::ProductionOrder::Item,
                               Common::Docs::ProductionOrder::LinePrice,
                               Common::Docs::LineRows::LineNumber};
    // The config is returned by value, so a caller can adjust its copy before passing it to the
    // constructor.
    return config;
}

ProductionListScreen::ProductionListScreen(DocumentScreenConfig config, QWidget *parent)
    : DocumentScreen(config, parent)
    , m_category(new QComboBox(this))
{
    m_category->setObjectName(QStringLiteral("ComboBoxFenLei"));
    // The category stands beside the warehouse in the filter row.
    if (auto *filters = qobject_cast<QHBoxLayout *>(m_layout->itemAt(0)->layout())) {
        // Without a warehouse box the category goes in just before the row's last item.
        const int at
            = warehouseCombo() ? filters->indexOf(warehouseCombo()) + 1 : filters->count() - 1;
        filters->insertWidget(at, m_category);
    }
}

void ProductionListScreen::onShown()
{
    // Clearing first keeps a second showing from doubling the entries, and the filter returns to
    // 全部 each time. The base runs last, so the box is already filled when its own onShown starts.
    m_category->clear();
    m_category->addItems({QStringLiteral("全部"),
                          QStringLiteral("色粉"),
                          QStringLiteral("色母"),
                          QStringLiteral("抽粒"),
                          QStringLiteral("涂料")});
    m_category->setCurrentIndex(0);
    DocumentScreen::onShown();
}

void ProductionListScreen::addPageFilters(QString &request) const
{
    // 分类 follows 仓库; the base writes 仓库 again in place and adds the key and dates.
    ParamDoc::setParam(request, QStringLiteral("仓库"), filterValue(warehouseCombo()));
    ParamDoc::setParam(request, QStringLiteral("分类"), filterValue(m_category));
    DocumentScreen::addPageFilters(request);
}

} // namespace Client
