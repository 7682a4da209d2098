#include "dutyscreen.h"

#include "entryfields.h"
#include "registerfields.h"

namespace Client {

using namespace EntryFields;
using namespace Common::Registers;

namespace {

const QSize DialogSize(520, 220);

const QList<EntryField> &dutyFields()
{
    static const QList<EntryField> fields = {
        required(InvoiceData::Name, "Edit_Name", "名称：", 32, "名称不能为空！"),
        text(InvoiceData::Bank, "Edit_NameEx", "开户行：", 24),
        text(InvoiceData::Account, "Edit_Account", "帐号：", 24),
        text(InvoiceData::Address, "Edit_Address", "地址：", 42),
        text(InvoiceData::Contact, "Edit_Content", "联系人：", 24),
        text(InvoiceData::TaxNumber, "Edit_ID", "税号：", 48),
        text(InvoiceData::Phone, "Edit_Tel", "电话：", 32),
    };
    return fields;
}

ListScreenConfig dutyConfig()
{
    ListScreenConfig config = keyedList(QStringLiteral("开票资料"),
                                        DutyModel::FunctionCode,
                                        InvoiceData::Number,
                                        InvoiceData::Name,
                                        fieldNames(InvoiceData::All));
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
