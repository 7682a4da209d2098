#include "formulapickers.h"

#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "forms/gridmodel.h"
#include "lookupreplies.h"
#include "paramdoc.h"
#include "protocol.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

using namespace Common;

namespace Client {

namespace {

ListScreenConfig pickerConfig(const QString &caption, const QStringList &hidden)
{
    ListScreenConfig config;
    config.caption = caption;
    config.functionCode = Protocol::Function::Shared;
    config.hiddenFields = hidden;
    config.commands = false;
    config.size = QSize(860, 480);
    return config;
}

QString pickerRequest(int operation, const QString &key, int page)
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, Protocol::Function::Shared);
    ParamDoc::setParam(request, Protocol::Element::Operation, operation);
    ParamDoc::setParam(request, Protocol::Element::SearchKey, ClientUtil::makeLikePattern(key));
    ParamDoc::setParam(
        request, Protocol::Element::RecordOffset, (page - 1) * clientState().pageSize);
    return request;
}

QString rowDocument(const DataSetModel *dataset, int row)
{
    QString document;
    if (row < 0 || !dataset->isActive())
        return document;
    for (const QString &field : dataset->fieldNames()) {
        const QVariant value = dataset->value(row, field);
        if (value.isValid() && !value.isNull())
            ParamDoc::setParam(document, field, value);
    }
    return document;
}

} // namespace

FormulaPicker::FormulaPicker(QWidget *parent)
    : ListScreen(pickerConfig(QStringLiteral("配方资料"),
                              {Common::Lookups::Formula::Id, Common::Lookups::Formula::Customer}),
                 parent)
{
    setObjectName(QStringLiteral("frmFinishedFind"));
    grid()->setSelectionMode(QAbstractItemView::SingleSelection);
}

QString FormulaPicker::pageRequest(int page) const
{
    return pickerRequest(Protocol::SharedOp::PickFormula, keyEdit()->text(), page);
}

void FormulaPicker::onShown()
{
    keyEdit()->clear();
    loadPage(1);
}

void FormulaPicker::onDoubleClick()
{
    if (!dataset()->isActive())
        return;
    m_chosen = true;
    accept();
}

QString FormulaPicker::readChoice() const
{
    return rowDocument(dataset(), GridModel::currentRow(grid()));
}

QuotePicker::QuotePicker(const QString &article, const QString &customer, QWidget *parent)
    : ListScreen(pickerConfig(QStringLiteral("报价单"), {}), parent)
    , m_article(article)
    , m_customer(customer)
    , m_warehouse(new QComboBox(this))
{
    setObjectName(QStringLiteral("frmQuoteFind"));
    grid()->setSelectionMode(QAbstractItemView::SingleSelection);
    m_warehouse->setObjectName(QStringLiteral("Edit_StoreHouse"));
    m_toolbar->insertWidget(0, m_warehouse);
    m_toolbar->insertWidget(0, new QLabel(QStringLiteral("仓库："), this));
}

QString QuotePicker::pageRequest(int page) const
{
    QString request = pickerRequest(Protocol::SharedOp::QuoteLines, keyEdit()->text(), page);
    ParamDoc::setParam(request, QStringLiteral("货号"), m_article);
    ParamDoc::setParam(request, QStringLiteral("客户"), m_customer);
    ParamDoc::setParam(request, QStringLiteral("仓库"), m_warehouse->currentText());
    return request;
}

void QuotePicker::onShown()
{
    keyEdit()->clear();
    m_warehouse->clear();
    QStringList names;
    lookups().getStoreHouseNames(names);
    m_warehouse->addItems(names);
    const int preferred = m_warehouse->findText(clientState().defaultStorge);
    if (preferred >= 0)
        m_warehouse->setCurrentIndex(preferred);
    loadPage(1);
}

void QuotePicker::onDoubleClick()
{
    if (!dataset()->isActive())
        return;
    m_chosen = true;
    accept();
}

QString QuotePicker::readChoice() const
{
    return rowDocument(dataset(), GridModel::currentRow(grid()));
}

bool selectFinished(QString &document)
{
    FormulaPicker picker(QApplication::activeWindow());
    DialogRunner::exec(&picker);
    document = picker.readChoice();
    return picker.chosen();
}

bool selectQuote(QString &document)
{
    QuotePicker picker(ParamDoc::getParam(document, QStringLiteral("货号")),
                       ParamDoc::getParam(document, QStringLiteral("客户")),
                       QApplication::activeWindow());
    DialogRunner::exec(&picker);
    document = picker.readChoice();
    return picker.chosen();
}

} // namespace Client
