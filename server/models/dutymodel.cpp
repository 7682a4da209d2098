#include "dutymodel.h"

#include "modelregistry.h"
#include "protocol.h"

using namespace Common::Registers;

namespace Server {

TINTORA_REGISTER_MODEL(Common::Protocol::Function::InvoiceData, DutyModel)

namespace {

RegisterDef invoiceData()
{
    return {
        .table = "开票资料",
        .module = "客户管理",
        .noun = QStringLiteral("开票资料"),
        .request = InvoiceData::Request,
        .listColumns = {"编号", "名称", "帐号", "开户行", "税号", "地址", "电话", "联系人"},
        .searchColumns = {"名称", "联系人", "地址", "税号", "帐号", "开户行", "电话"},
        .stampsCreation = false,
        .duplicateOnModify = QStringLiteral("该开票资料名称已经存在！"),
        .inUse = QString(),
        .references = {},
    };
}

} // namespace

DutyModel::DutyModel()
    : RegisterModel(invoiceData())
{}

} // namespace Server
