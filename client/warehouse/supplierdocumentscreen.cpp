/*
 * Adds a supplier filter to the generic document list. The combo is refilled at each showing, and
 * its value is put into the page request ahead of the filters the base class adds.
 */
#include "supplierdocumentscreen.h"

#include "paramdoc.h"
#include "protocol.h"
#include "supplierfilter.h"

#include <QComboBox>
#include <QHBoxLayout>

using namespace Common;

namespace Client {

SupplierDocumentScreen::SupplierDocumentScreen(const DocumentScreenConfig &config,
                                               const QString &comboName,
                                               QWidget *parent)
    : DocumentScreen(config, parent)
    , m_supplier(new QComboBox(this))
{
    m_supplier->setObjectName(comboName);
    m_supplier->setEditable(true);
    m_supplier->setMinimumWidth(140);
    // A long supplier name shows whole once chosen.
    m_supplier->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    addFilter(QStringLiteral("供应商："), m_supplier);
}

void SupplierDocumentScreen::onShown()
{
    // Filling comes before the base call, so anything that call requests already sees the filter
    // reset to "全部供应商".
    SupplierFilter::fill(m_supplier, lookups());
    DocumentScreen::onShown();
}

void SupplierDocumentScreen::addPageFilters(QString &request) const
{
    // sKey first, then the supplier, then the date range.
    ParamDoc::setParam(request, Protocol::Element::SearchKey, QString());
    // The "all" entry becomes "%" here, while typed text goes out unchanged.
    ParamDoc::setParam(request, QStringLiteral("供应商"), SupplierFilter::value(m_supplier));
    DocumentScreen::addPageFilters(request);
}

} // namespace Client
