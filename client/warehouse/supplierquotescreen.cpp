#include "supplierquotescreen.h"

#include "supplierquotedialog.h"
#include "supplierquotequeryscreen.h"

#include <QPushButton>

namespace {

DocumentScreenConfig supplierQuoteScreenConfig()
{
    const QString number = QStringLiteral("报价单号");
    DocumentScreenConfig config;
    ListScreenConfig &list = config.list;
    list.caption = QStringLiteral("供应商报价管理");
    list.functionCode = SupplierQuoteDialog::FunctionCode;
    list.keyField = number;
    list.nameField = number;
    list.deleteFields = {number};
    list.size = QSize(754, 494);
    list.newEntry = newSupplierQuote;
    list.editEntry = editSupplierQuote;
    config.numberField = number;
    config.headerFields = {number,
                           QStringLiteral("attn"),
                           QStringLiteral("fm"),
                           QStringLiteral("供应商名称"),
                           QStringLiteral("备注"),
                           QStringLiteral("报价日期")};
    config.linesNumberElement = number;
    config.hiddenLineFields = {QStringLiteral("物料编号")};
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
    if (!m_query)
        m_query = new SupplierQuoteQueryScreen;
    m_query->show();
    m_query->raise();
}
