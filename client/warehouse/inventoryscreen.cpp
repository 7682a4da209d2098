#include "inventoryscreen.h"

#include "documentreplies.h"
#include "messages.h"
#include "protocol.h"
#include "screens/documentdialog.h"
#include "stockentrydialog.h"

#include <QMetaObject>
#include <QPushButton>

using namespace Common;

namespace Client {

namespace {

DocumentScreenConfig inventoryScreenConfig()
{
    const QString number = Common::Docs::Stocktake::Number;
    DocumentScreenConfig config;
    ListScreenConfig &list = config.list;
    list.caption = QStringLiteral("库存盘点");
    list.functionCode = InventoryScreen::FunctionCode;
    list.keyField = number;
    list.nameField = number;
    list.hiddenFields = {Common::Docs::StockLine::Item};
    list.deleteFields = {number, Common::Docs::LineRows::Code};
    list.size = QSize(754, 494);
    list.newEntry = newInventory;
    config.numberField = number;
    config.reportName = QStringLiteral("库存盘点表");
    return config;
}

} // namespace

InventoryScreen::InventoryScreen(QWidget *parent)
    : DocumentScreen(inventoryScreenConfig(), parent)
    , m_initial(addToolButton(QStringLiteral("BtnInitial"), QStringLiteral("调整初始库存")))
{
    setObjectName(QStringLiteral("frmInventory"));
    // Counts are not edited: a wrong count is deleted and counted again.
    if (auto *edit = findChild<QPushButton *>(QStringLiteral("BtnEdit")))
        edit->hide();
    if (auto *remove = findChild<QPushButton *>(QStringLiteral("BtnDel")))
        remove->setObjectName(QStringLiteral("BtnDelete"));
    connect(m_initial, &QPushButton::clicked, this, &InventoryScreen::addInitialStock);
}

void InventoryScreen::addInitialStock()
{
    // The stocktake kind sets an initial stock value with its second command.
    const auto send = [this](const QString &document, QString &reply) {
        return model().send(Protocol::StocktakeOp::SetOpeningStock, document, reply);
    };
    QString document;
    if (!DocumentSave::enter(this, newInitialStock, document, send))
        return;
    QMetaObject::invokeMethod(m_initial, &QPushButton::click, Qt::QueuedConnection);
}

void InventoryScreen::onDoubleClick()
{
    ListScreen::onDoubleClick();
}

} // namespace Client
