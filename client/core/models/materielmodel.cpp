#include "materielmodel.h"

#include "paramdoc.h"
#include "protocol.h"

using namespace Common;

namespace Client {

bool MaterielModel::refreshPrices(bool all, QString &reply)
{
    QString doc;
    ParamDoc::setParam(doc, QStringLiteral("同步"), all);
    return processOperation(FunctionCode, Protocol::RawMaterialOp::RefreshPrices, doc, reply);
}

} // namespace Client
