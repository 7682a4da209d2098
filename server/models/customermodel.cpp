/*
 * Supplies the customer register as a table description; CustomerModel adds only a constructor, so
 * all behaviour comes from RegisterModel working on the values given here.
 */
#include "customermodel.h"

#include "modelregistry.h"
#include "protocol.h"

using namespace Common::Registers;

namespace Server {

TINTORA_REGISTER_MODEL(Common::Protocol::Function::Customers, CustomerModel)

namespace {

RegisterDef customers()
{
    // The list shows 编号 first, then the fields of Customer::All, then 更新日期, which new documents
    // also stamp through markCustomerUpdated(). A further table that keeps a customer number in 客户
    // needs its own pair in references.
    return {
        .table = "客户资料",
        .module = "客户管理",
        .noun = QStringLiteral("客户"),
        .request = Customer::Request,
        .listColumns = QStringList{"编号"} + fieldNames(Customer::All) + QStringList{"更新日期"},
        .searchColumns = {"名称",
                          "联系人",
                          "财务联系人",
                          "地址",
                          "电话",
                          "传真",
                          "付款",
                          "币别",
                          "标记",
                          "业务员",
                          "备注"},
        .stampsCreation = true,
        .duplicateOnModify = QStringLiteral("该客户名称已经存在！"),
        .inUse = QStringLiteral("该客户名称已经在使用中不能删除!"),
        .references = {{"报价主表", "客户"},
                       {"副本主表", "客户"},
                       {"配方主表", "客户"},
                       {"送货主表", "客户"},
                       {"退货主表", "客户"}},
    };
}

} // namespace

CustomerModel::CustomerModel()
    : RegisterModel(customers())
{}

} // namespace Server
