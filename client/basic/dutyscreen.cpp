#include "dutyscreen.h"

#include "entryfields.h"

namespace Client {

using namespace EntryFields;

namespace {

const QSize DialogSize(520, 220);

const QList<EntryField> &dutyFields()
{
    static const QList<EntryField> fields = {
        required("名称", "Edit_Name", "名称：", 32, "名称不能为空！"),
        text("开户行", "Edit_NameEx", "开户行：", 24),
        text("帐号", "Edit_Account", "帐号：", 24),
        text("地址", "Edit_Address", "地址：", 42),
        text("联系人", "Edit_Content", "联系人：", 24),
        text("税号", "Edit_ID", "税号：", 48),
        text("电话", "Edit_Tel", "电话：", 42),
    };
    return fields;
}

ListScreenConfig dutyConfig()
{
    ListScreenConfig config;
    config.caption = QStringLiteral("开票资料");
    config.functionCode = DutyModel::FunctionCode;
    config.keyField = QStringLiteral("编号");
    config.nameField = QStringLiteral("名称");
    config.hiddenFields = {QStringLiteral("编号")};
    for (const char *field : {"名称", "联系人", "税号", "开户行", "帐号", "地址", "电话"})
        config.editFields.append(QString::fromUtf8(field));
    config.deleteFields = {QStringLiteral("编号"), QStringLiteral("名称")};
    config.newEntry = newDuty;
    config.editEntry = editDuty;
    return config;
}

} // namespace

bool newDuty(QString &duty, DocumentSave *save)
{
    return EntryDialog::run(
        QStringLiteral("新建开票资料"), dutyFields(), duty, false, DialogSize, save);
}

bool editDuty(QString &duty, DocumentSave *save)
{
    return EntryDialog::run(
        QStringLiteral("开票资料修改"), dutyFields(), duty, true, DialogSize, save);
}

DutyScreen::DutyScreen(QWidget *parent)
    : ListScreen(dutyConfig(), parent)
{
    setObjectName(QStringLiteral("frmDuty"));
}

} // namespace Client
