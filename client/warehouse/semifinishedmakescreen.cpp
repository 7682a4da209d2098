#include "semifinishedmakescreen.h"

#include "datasetmodel.h"
#include "forms/gridmodel.h"
#include "messages.h"
#include "paramdoc.h"
#include "screens/documentdialog.h"
#include "stockentrydialog.h"

#include <QTableView>

using namespace Common;

namespace Client {

namespace {

DocumentScreenConfig semifinishedMakeScreenConfig()
{
    DocumentScreenConfig config;
    ListScreenConfig &list = config.list;
    list.caption = QStringLiteral("配粉调制");
    list.functionCode = SemifinishedMakeScreen::FunctionCode;
    list.keyField = QStringLiteral("序号");
    list.nameField = QStringLiteral("货号");
    // The premix's unit price stays hidden whatever the user's rights.
    list.hiddenFields = {QStringLiteral("序号"), QStringLiteral("单价")};
    list.deleteFields = {QStringLiteral("序号")};
    list.size = QSize(754, 494);
    list.newEntry = newSemifinishedMake;
    config.numberField = QStringLiteral("序号");
    config.reportName = QStringLiteral("配粉入库表");
    return config;
}

} // namespace

SemifinishedMakeScreen::SemifinishedMakeScreen(QWidget *parent)
    : DocumentScreen(semifinishedMakeScreenConfig(), parent)
{
    setObjectName(QStringLiteral("frmSemifinishedMake"));
}

void SemifinishedMakeScreen::editRecord()
{
    const int row = GridModel::currentRow(grid());
    if (!dataset()->isActive() || row < 0)
        return;
    const QString number = dataset()->text(row, QStringLiteral("序号"));
    QString document;
    for (const char *field : {"货号", "仓库", "净重", "备注"}) {
        const QString name = QString::fromUtf8(field);
        ParamDoc::setParam(document, name, dataset()->text(row, name));
    }
    const auto modify = [this, number](QString document, QString &reply) {
        ParamDoc::setParam(document, QStringLiteral("序号"), number);
        return model().modify(document, reply);
    };
    if (DocumentSave::enter(this, editSemifinishedMake, document, modify))
        loadPage(1);
}

void SemifinishedMakeScreen::onDoubleClick()
{
    ListScreen::onDoubleClick();
}

} // namespace Client
