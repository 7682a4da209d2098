#include "suppliersmodel.h"

#include "modelregistry.h"
#include "protocol.h"

using namespace Common::Registers;

namespace Server {

TINTORA_REGISTER_MODEL(Common::Protocol::Function::Suppliers, SuppliersModel)

namespace {

RegisterDef suppliers()
{
    return {
        .table = "供应商",
        .module = "供应商管理",
        .noun = QStringLiteral("供应商"),
        .request = Supplier::Request,
        .listColumns = QStringList{"编号"} + fieldNames(Supplier::All),
        .searchColumns = {"名称",
                          "地址",
                          "电话",
                          "传真",
                          "联系人",
                          "手机",
                          "邮箱",
                          "银行卡",
                          "付款",
                          "币别",
                          "备注"},
        .stampsCreation = false,
        .duplicateOnModify = QStringLiteral("有相同供应商名称已经存在!"),
        .inUse = QStringLiteral("该供应商名称已经在使用中不能删除!"),
        .references = {{"物料进仓主表", "供应商"}},
    };
}

} // namespace

SuppliersModel::SuppliersModel()
    : RegisterModel(suppliers())
{}

} // namespace Server
