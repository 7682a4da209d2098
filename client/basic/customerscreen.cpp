#include "customerscreen.h"

#include "entryfields.h"
#include "models/storagelookups.h"
#include "registerfields.h"

namespace Client {

using namespace EntryFields;
using namespace Common::Registers;

namespace {

const QSize DialogSize(560, 369);

QList<EntryField> buildFields()
{
    EntryField checkDay = combo(Customer::CheckDay,
                                "Edit_Calc",
                                "对帐日：",
                                2,
                                &StorageLookups::getCustomerCheckDays,
                                false);
    checkDay.value = EntryField::IntegerOr1;
    EntryField payDay = text(Customer::PayDay, "Edit_Pay", "付款日：", 2);
    payDay.value = EntryField::IntegerOr1;
    payDay.initialText = QStringLiteral("1");
    return partnerFields(&StorageLookups::getCustomerPaymentValues,
                         &StorageLookups::getCustomerInvoiceValues,
                         {text(Customer::FinanceContact, "Edit_ContentEx", "财务联系人：", 24)},
                         {list(Customer::Mark,
                               "ComboBoxType",
                               "标记：",
                               {QStringLiteral("待开发"),
                                QStringLiteral("重要"),
                                QStringLiteral("一般"),
                                QStringLiteral("不重要"),
                                QStringLiteral("不往来"),
                                QStringLiteral("倒闭")},
                               QStringLiteral("一般")),
                          combo(Customer::Salesman,
                                "Edit_Parlor",
                                "业务员：",
                                24,
                                &StorageLookups::getCustomerSalesmen,
                                false),
                          checkDay,
                          payDay});
}

} // namespace

const QList<EntryField> &customerFields()
{
    static const QList<EntryField> fields = buildFields();
    return fields;
}

bool newCustomer(QString &customer, DocumentSave *save)
{
    return EntryDialog::run(
        QStringLiteral("新建客户"), customerFields(), customer, false, DialogSize, save);
}

bool editCustomer(QString &customer, DocumentSave *save)
{
    return EntryDialog::run(
        QStringLiteral("客户修改"), customerFields(), customer, true, DialogSize, save);
}

namespace {

ListScreenConfig customerConfig()
{
    ListScreenConfig config = keyedList(QStringLiteral("客户"),
                                        CustomerModel::FunctionCode,
                                        Customer::Number,
                                        Customer::Name,
                                        elements(customerFields()));
    config.size = QSize(785, 459);
    config.newEntry = newCustomer;
    config.editEntry = editCustomer;
    return config;
}

} // namespace

CustomerScreen::CustomerScreen(QWidget *parent)
    : ListScreen(customerConfig(), parent)
{
    setObjectName(QStringLiteral("frmCustomer"));
}

} // namespace Client
