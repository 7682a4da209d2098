/*
 * Shows the stock alarm of one warehouse as a query screen and turns selected rows into a receipt.
 * The base class gets the filters, the request and the report name from the overrides here. The
 * batch receipt reads the rows of the current result, lets the user complete the receipt in its
 * dialog, and runs the query again once it was saved.
 */
#include "stockalarmscreen.h"

#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "forms/gridmodel.h"
#include "messages.h"
#include "paramdoc.h"
#include "protocol.h"
#include "purchasedialog.h"
#include "screens/commandmodel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace Common;

namespace Client {

StockAlarmScreen::StockAlarmScreen(QWidget *parent)
    : QueryScreen(QStringLiteral("库存报警"), QSize(754, 459), parent)
    , m_warehouse(new QComboBox(this))
{
    setObjectName(QStringLiteral("frmWarning"));
    m_warehouse->setObjectName(QStringLiteral("Edit_StoreHouse"));
    m_filters->addWidget(new QLabel(QStringLiteral("仓库："), this));
    m_filters->addWidget(m_warehouse);
    m_filters->addStretch(1);
    connect(addButton(QStringLiteral("BtnPrint"), QStringLiteral("打印")),
            &QPushButton::clicked,
            this,
            &QueryScreen::print);
    connect(addButton(QStringLiteral("BtnBat"), QStringLiteral("批量入仓")),
            &QPushButton::clicked,
            this,
            &StockAlarmScreen::batchReceipt);
    setupForm();
}

void StockAlarmScreen::fillFilters()
{
    // The list keeps its names; names that are new are added.
    QStringList names;
    lookups().getStoreHouseNames(names);
    for (const QString &name : std::as_const(names)) {
        if (m_warehouse->findText(name) < 0)
            m_warehouse->addItem(name);
    }
    // The first warehouse is the fallback, and the user's default one replaces it when the list
    // has it. Without any warehouse the index is -1 and the request carries an empty name.
    m_warehouse->setCurrentIndex(m_warehouse->count() > 0 ? 0 : -1);
    const int preferred = m_warehouse->findText(clientState().defaultStorge);
    if (preferred >= 0)
        m_warehouse->setCurrentIndex(preferred);
}

QString StockAlarmScreen::queryRequest() const
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, Protocol::Function::StockReports);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::StockReportOp::Alarm);
    ParamDoc::setParam(
        request, Protocol::Element::SearchKey, ClientUtil::makeLikePattern(keyEdit()->text()));
    ParamDoc::setParam(request, QStringLiteral("仓库"), m_warehouse->currentText());
    return request;
}

QString StockAlarmScreen::reportName() const
{
    return QStringLiteral("库存报警表");
}

void StockAlarmScreen::batchReceipt()
{
    const QList<int> rows = GridModel::selectedRows(grid());
    if (!dataset()->isActive() || dataset()->recordCount() == 0 || rows.isEmpty())
        return;
    // The string starts as the bare warehouse name, not as a parameter document.
    QString document = m_warehouse->currentText();
    CommandModel receipts(PurchaseDialog::FunctionCode);
    // The lambdas refer to the local row list and command model, so both must live until
    // DocumentSave::enter returns.
    const auto batch = [this, &rows](QString &document, DocumentSave *save) {
        return newPurchaseBatch(*dataset(), rows, document, save);
    };
    const auto add = [&receipts](const QString &document, QString &reply) {
        return receipts.add(document, reply);
    };
    if (!DocumentSave::enter(this, batch, document, add))
        return;
    // Dropping the selection makes a second click do nothing until rows are chosen again, as an
    // empty selection returns at the top.
    grid()->clearSelection();
    runQuery();
}

} // namespace Client
