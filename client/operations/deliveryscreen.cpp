/*
 * Adapts the generic document screen to delivery notes and adds a customer filter and a choice of
 * report. The constructor hands the base class a finished configuration and creates the two boxes,
 * onShown fills them before the base class does its own part, and addPageFilters writes the
 * customer choice into the request. Printing takes the report name straight from its box.
 */
#include "deliveryscreen.h"

#include "datasetmodel.h"
#include "deliverydialog.h"
#include "documentfields.h"
#include "documentreplies.h"
#include "paramdoc.h"
#include "protocol.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>

using namespace Common;

namespace Client {

namespace {

namespace Doc = Common::Docs::Delivery;

// Both the first item's caption and the text addPageFilters compares with; if the two differed,
// the unfiltered state would no longer be recognised.
const QString AllCustomers = QStringLiteral("全部客户");

DocumentScreenConfig deliveryScreenConfig()
{
    DocumentScreenConfig config = numberedDocuments(QStringLiteral("送货管理"),
                                                    DeliveryDialog::FunctionCode,
                                                    Doc::Number,
                                                    newDelivery,
                                                    editDelivery);
    config.list.size = QSize(800, 560);
    // These fields match the header that editDelivery expects in its document argument, so the two
    // lists have to change together.
    config.headerFields += {Doc::Warehouse,
                            Common::Docs::PartyNames::CustomerName,
                            Doc::Paid,
                            Doc::Order,
                            Doc::Packing,
                            Doc::Transport,
                            Doc::Remark,
                            Doc::Date};
    config.hiddenLineFields += Doc::BasePerQuoteUnit;
    config.warehouseFilter = false;
    config.paidElement = Doc::Paid;
    config.paidValues = {QStringLiteral("已收款"), QStringLiteral("未收款")};
    config.showLines = true;
    return config;
}

} // namespace

DeliveryScreen::DeliveryScreen(QWidget *parent)
    : DocumentScreen(deliveryScreenConfig(), parent)
    , m_customer(new QComboBox(this))
    , m_printList(new QComboBox(this))
{
    setObjectName(QStringLiteral("frmDelivery"));
    m_customer->setObjectName(QStringLiteral("ComboCustmer"));
    m_customer->setEditable(true);
    m_customer->setMinimumWidth(140);
    addFilter(QStringLiteral("客户："), m_customer);
    m_printList->setObjectName(QStringLiteral("PrintComboBox"));
    m_toolbar->addWidget(m_printList);
    connect(addToolButton(QStringLiteral("BtnPrint"), QStringLiteral("打印")),
            &QPushButton::clicked,
            this,
            &DeliveryScreen::printSelected);
}

QStringList DeliveryScreen::printNames(const QString &listFile)
{
    QStringList names;
    QFile file(listFile);
    // A list file that cannot be opened counts as an empty one, which leaves just the standard
    // names.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QStringList read = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (const QString &line : read) {
            const QString name = line.trimmed();
            if (!name.isEmpty())
                names.append(name);
        }
    }
    // Each missing name is prepended, so the array runs against the order shown: without a file
    // the list reads 送货单, 纸箱标签, 快递单. A name the file already holds keeps its place there.
    for (const char *standard : {"快递单", "纸箱标签", "送货单"}) {
        const QString name = QString::fromUtf8(standard);
        if (!names.contains(name))
            names.prepend(name);
    }
    return names;
}

void DeliveryScreen::onShown()
{
    m_customer->clear();
    m_customer->addItem(AllCustomers);
    QStringList names;
    lookups().getCustomerNames(names);
    m_customer->addItems(names);
    m_customer->setCurrentIndex(0);
    m_printList->clear();
    m_printList->addItems(
        printNames(QCoreApplication::applicationDirPath() + QStringLiteral("/送货.txt")));
    m_printList->setCurrentIndex(0);
    // The base class comes last, so that its own work on showing finds both boxes filled and the
    // customer filter back on its first item.
    DocumentScreen::onShown();
}

void DeliveryScreen::addPageFilters(QString &request) const
{
    ParamDoc::setParam(request, Protocol::Element::SearchKey, QString());
    // The first item lists every customer; a name chosen or typed filters by it.
    const QString customer = m_customer->currentText();
    // Both index and text are tested because the box is editable: typing can change the text while
    // the index still stands at 0, and such a name has to filter.
    const bool all = m_customer->currentIndex() == 0 && customer == AllCustomers;
    ParamDoc::setParam(request,
                       QStringLiteral("客户"),
                       all || customer.isEmpty() ? QStringLiteral("%") : customer);
    DocumentScreen::addPageFilters(request);
}

void DeliveryScreen::printSelected()
{
    // Takes the dataset rows from 0 to recordCount - 1, so the printout covers the whole loaded
    // list whatever is marked in the grid.
    QList<int> rows;
    for (int row = 0; row < dataset()->recordCount(); ++row)
        rows.append(row);
    printDocuments(m_printList->currentText(), rows, QString());
}

} // namespace Client
