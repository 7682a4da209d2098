/*
 * Shows statistics over supplier quotes, narrowed by key, supplier and date range. The constructor
 * builds the filter row and the print button, fillFilters loads the supplier names, and
 * queryRequest reads the controls afresh each time it is called. The request goes to the same
 * function code as the quote documents; the operation alone marks it as a query.
 */
#include "supplierquotequeryscreen.h"

#include "clientutil.h"
#include "paramdoc.h"
#include "protocol.h"
#include "supplierfilter.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Common;

namespace Client {

SupplierQuoteQueryScreen::SupplierQuoteQueryScreen(QWidget *parent)
    : QueryScreen(QStringLiteral("供应商报价查询"), QSize(807, 459), parent)
    , m_supplier(new QComboBox(this))
    , m_first(new QDateEdit(this))
    , m_second(new QDateEdit(this))
{
    setObjectName(QStringLiteral("frmSupplierQuoteQuery"));
    m_supplier->setObjectName(QStringLiteral("frmComboBox"));
    m_supplier->setEditable(true);
    // A long supplier name shows whole once chosen.
    m_supplier->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_first->setObjectName(QStringLiteral("frmDatePickerFirst"));
    m_first->setProperty("tag", 1);
    m_second->setObjectName(QStringLiteral("frmDatePickerSecond"));
    m_second->setProperty("tag", 2);
    for (QDateEdit *date : {m_first, m_second}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    m_filters->addWidget(new QLabel(QStringLiteral("供应商："), this));
    // No stretch factor is given, so the combo keeps the width its content asks for; the stretch
    // at the end of the row takes up the rest.
    m_filters->addWidget(m_supplier);
    m_filters->addWidget(new QLabel(QStringLiteral("日期范围："), this));
    m_filters->addWidget(m_first);
    m_filters->addWidget(m_second);
    m_filters->addStretch(1);
    connect(addButton(QStringLiteral("BtnPrint"), QStringLiteral("打印")),
            &QPushButton::clicked,
            this,
            &QueryScreen::print);
    setupForm();
}

void SupplierQuoteQueryScreen::fillFilters()
{
    // Refilling also puts the filter back to "全部供应商", dropping an earlier choice.
    SupplierFilter::fill(m_supplier, lookups());
}

QString SupplierQuoteQueryScreen::queryRequest() const
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, Protocol::Function::SupplierQuotes);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::QuoteOp::Statistics);
    // The typed key is turned into a LIKE pattern first, whereas the supplier below is sent as "%"
    // or as its plain text.
    ParamDoc::setParam(
        request, Protocol::Element::SearchKey, ClientUtil::makeLikePattern(keyEdit()->text()));
    ParamDoc::setParam(request, QStringLiteral("供应商"), SupplierFilter::value(m_supplier));
    ParamDoc::setParam(request, QStringLiteral("开始日期"), m_first->date());
    ParamDoc::setParam(request, QStringLiteral("结束日期"), m_second->date());
    return request;
}

QString SupplierQuoteQueryScreen::reportName() const
{
    // The report name is the same text as the screen title and does not depend on the filters.
    return QStringLiteral("供应商报价查询");
}

} // namespace Client
