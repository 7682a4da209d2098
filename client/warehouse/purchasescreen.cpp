/*
 * Supplies the goods-receipt list by handing the shared document screen a configuration made of
 * column names, the two paid-state texts and the functions that open the receipt dialog for a new
 * or a stored document. The list behaviour itself comes from the base class. The only addition is
 * a tool button that leads to the supplier returns screen.
 */
#include "purchasescreen.h"

#include "documentfields.h"
#include "purchasedialog.h"
#include "screens/mainwindow.h"

#include <QPushButton>

namespace Client {

namespace {

namespace Doc = Common::Docs::PurchaseReceipt;

DocumentScreenConfig purchaseScreenConfig()
{
    DocumentScreenConfig config = numberedDocuments(QStringLiteral("物料进仓"),
                                                    PurchaseDialog::FunctionCode,
                                                    Doc::Number,
                                                    newPurchase,
                                                    editPurchase);
    config.list.size = QSize(754, 494);
    config.headerFields += {Doc::Warehouse, Doc::Supplier, Doc::Paid, Doc::Remark, Doc::Date};
    config.paidElement = Doc::Paid;
    config.paidValues = {QStringLiteral("已付款"), QStringLiteral("未付款")};
    return config;
}

} // namespace

PurchaseScreen::PurchaseScreen(QWidget *parent)
    : DocumentScreen(purchaseScreenConfig(), parent)
{
    setObjectName(QStringLiteral("frmPurchase"));
    connect(addToolButton(QStringLiteral("BtnUntread"), QStringLiteral("仓库退货")),
            &QPushButton::clicked,
            this,
            &PurchaseScreen::showReturns);
}

void PurchaseScreen::showReturns()
{
    // Without a main window instance the click does nothing.
    if (MainWindow *main = MainWindow::instance())
        main->openScreen(ScreenRegistry::PurchaseReturns);
}

} // namespace Client
