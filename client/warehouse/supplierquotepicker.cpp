#include "supplierquotepicker.h"

#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "forms/gridmodel.h"
#include "paramdoc.h"
#include "pickerrow.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>

namespace {

ListScreenConfig pickerConfig()
{
    ListScreenConfig config;
    config.caption = QStringLiteral("供应商报价单");
    config.functionCode = 100012;
    config.commands = false;
    config.size = QSize(705, 495);
    return config;
}

} // namespace

SupplierQuotePicker::SupplierQuotePicker(const QString &article,
                                         const QString &supplier,
                                         QWidget *parent)
    : ListScreen(pickerConfig(), parent)
    , m_article(article)
    , m_supplier(supplier)
{
    setObjectName(QStringLiteral("frmSupplierQuoteFind"));
    grid()->setSelectionMode(QAbstractItemView::SingleSelection);
}

QString SupplierQuotePicker::pageRequest(int page) const
{
    QString request;
    ParamDoc::setParam(request, QStringLiteral("function"), 100012);
    ParamDoc::setParam(request, QStringLiteral("operation"), 400927);
    ParamDoc::setParam(
        request, QStringLiteral("sKey"), ClientUtil::makeLikePattern(keyEdit()->text()));
    ParamDoc::setParam(request, QStringLiteral("货号"), m_article);
    ParamDoc::setParam(request, QStringLiteral("供应商"), m_supplier);
    ParamDoc::setParam(request, QStringLiteral("RecNo"), (page - 1) * clientState().pageSize);
    return request;
}

void SupplierQuotePicker::onShown()
{
    keyEdit()->clear();
    loadPage(1);
}

void SupplierQuotePicker::onDoubleClick()
{
    choose();
}

void SupplierQuotePicker::choose()
{
    if (!dataset()->isActive())
        return;
    m_chosen = true;
    accept();
}

QString SupplierQuotePicker::readChoice() const
{
    return pickerRow(dataset(), GridModel::currentRow(grid()));
}

bool selectSupplierQuote(QString &document)
{
    SupplierQuotePicker picker(ParamDoc::getParam(document, QStringLiteral("货号")),
                               ParamDoc::getParam(document, QStringLiteral("供应商")),
                               QApplication::activeWindow());
    DialogRunner::exec(&picker);
    document = picker.readChoice();
    return picker.chosen();
}
