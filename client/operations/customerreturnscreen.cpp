/*
 * Sets up the shared document list for customer returns and adds a customer box to its filter row.
 * onShown refills that box each time the screen appears, and addPageFilters writes its choice into
 * the list request. The two are tied by position: item 0 means all customers.
 */
#include "customerreturnscreen.h"

#include "customerreturndialog.h"
#include "documentfields.h"
#include "documentreplies.h"
#include "paramdoc.h"
#include "protocol.h"

#include <QComboBox>
#include <QHBoxLayout>

using namespace Common;

namespace Client {

namespace {

namespace Doc = Common::Docs::CustomerReturn;

DocumentScreenConfig customerReturnScreenConfig()
{
    // Hands the list the two dialog functions, so adding and editing a return go through
    // CustomerReturnDialog::kind().
    DocumentScreenConfig config = numberedDocuments(QStringLiteral("退货管理"),
                                                    CustomerReturnDialog::FunctionCode,
                                                    Doc::Number,
                                                    newCustomerReturn,
                                                    editCustomerReturn);
    config.list.size = QSize(754, 496);
    config.headerFields += {Common::Docs::PartyNames::CustomerName, Doc::Remark, Doc::Date};
    config.hiddenLineFields += {Doc::Delivery, Common::Docs::StockLine::Price};
    config.warehouseFilter = false;
    return config;
}

} // namespace

CustomerReturnScreen::CustomerReturnScreen(QWidget *parent)
    : DocumentScreen(customerReturnScreenConfig(), parent)
    , m_customer(new QComboBox(this))
{
    setObjectName(QStringLiteral("frmUntread"));
    m_customer->setObjectName(QStringLiteral("ComboCustmer"));
    m_customer->setEditable(true);
    m_customer->setMinimumWidth(140);
    // A long customer name shows whole once chosen; in the filter row it leaves the search box
    // its room.
    m_customer->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The box is still empty here and its index is -1; until onShown has filled it, addPageFilters
    // would send an empty customer name instead of %.
    addFilter(QStringLiteral("客户："), m_customer);
}

void CustomerReturnScreen::onShown()
{
    // Refilling drops the user's earlier choice and picks up customers added since the last
    // showing.
    m_customer->clear();
    // This has to stay the first item, because addPageFilters recognises it by index 0 and not by
    // its text.
    m_customer->addItem(QStringLiteral("全部客户"));
    QStringList names;
    lookups().getCustomerNames(names);
    m_customer->addItems(names);
    m_customer->setCurrentIndex(0);
    // The base class runs last, so anything it requests already finds the customer box filled and
    // set to item 0.
    DocumentScreen::onShown();
}

void CustomerReturnScreen::addPageFilters(QString &request) const
{
    ParamDoc::setParam(request, Protocol::Element::SearchKey, QString());
    // Item 0 lists every customer; any other text, chosen or typed, goes as it is.
    ParamDoc::setParam(request,
                       QStringLiteral("客户"),
                       m_customer->currentIndex() == 0 ? QStringLiteral("%")
                                                       : m_customer->currentText());
    DocumentScreen::addPageFilters(request);
}

} // namespace Client
