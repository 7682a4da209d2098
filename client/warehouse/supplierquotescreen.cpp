/*
 * Builds the supplier quote list from a configuration of the numbered document list and adds a
 * button that opens the quote query in a window of its own. The configuration is finished before
 * the base class constructor receives it. The query window gets no parent, so no Qt parent deletes
 * it and this screen's destructor has to.
 */
#include "supplierquotescreen.h"

#include "documentfields.h"
#include "documentreplies.h"
#include "supplierquotedialog.h"
#include "supplierquotequeryscreen.h"

#include <QPushButton>

namespace Client {

namespace {

namespace Doc = Common::Docs::SupplierQuote;

DocumentScreenConfig supplierQuoteScreenConfig()
{
    DocumentScreenConfig config = numberedDocuments(QStringLiteral("供应商报价管理"),
                                                    SupplierQuoteDialog::FunctionCode,
                                                    Doc::Number,
                                                    newSupplierQuote,
                                                    editSupplierQuote);
    config.list.size = QSize(754, 494);
    config.headerFields
        += {Doc::Attn, Doc::From, Common::Docs::PartyNames::Supplier, Doc::Remark, Doc::Date};
    config.warehouseFilter = false;
    config.reportName = QStringLiteral("供应商报价");
    return config;
}

} // namespace

SupplierQuoteScreen::SupplierQuoteScreen(QWidget *parent)
    : SupplierDocumentScreen(supplierQuoteScreenConfig(), QStringLiteral("frmComboBox"), parent)
{
    setObjectName(QStringLiteral("frmSupplierQuote"));
    connect(addToolButton(QStringLiteral("BtnQueryEx"), QStringLiteral("报价查询")),
            &QPushButton::clicked,
            this,
            &SupplierQuoteScreen::showQuery);
}

SupplierQuoteScreen::~SupplierQuoteScreen()
{
    delete m_query;
}

void SupplierQuoteScreen::showQuery()
{
    // The QPointer turns null when the window is deleted elsewhere, so this test also covers
    // making it again.
    if (!m_query)
        m_query = new SupplierQuoteQueryScreen;
    m_query->show();
    m_query->raise();
}

} // namespace Client
