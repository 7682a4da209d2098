/*
 * Sends the price refresh of the raw materials as one request, with the caller's choice of scope
 * in its Sync element.
 */
#include "materielmodel.h"

#include "paramdoc.h"
#include "protocol.h"
#include "registerfields.h"

using namespace Common;

namespace Client {

bool MaterielModel::refreshPrices(bool all, QString &reply)
{
    QString doc;
    ParamDoc::setParam(doc, Common::Registers::Materiel::Sync, all);
    return processOperation(FunctionCode, Protocol::RawMaterialOp::RefreshPrices, doc, reply);
}

} // namespace Client
