#include "purchasescreen.h"

#include "purchasedialog.h"
#include "screens/mainwindow.h"

#include <QPushButton>

namespace Client {

namespace {

DocumentScreenConfig purchaseScreenConfig()
{
    DocumentScreenConfig config = numberedDocuments(QStringLiteral("物料进仓"),
                                                    PurchaseDialog::FunctionCode,
                                                    QStringLiteral("进仓单号"),
                                                    newPurchase,
                                                    editPurchase);
    config.list.size = QSize(754, 494);
    config.headerFields += {QStringLiteral("仓库"),
                            QStringLiteral("供应商"),
                            QStringLiteral("收款"),
                            QStringLiteral("备注"),
                            QStringLiteral("进仓日期")};
    config.paidElement = QStringLiteral("收款");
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
    if (MainWindow *main = MainWindow::instance())
        main->openScreen(ScreenRegistry::PurchaseReturns);
}

} // namespace Client
