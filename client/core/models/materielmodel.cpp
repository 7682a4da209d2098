#include "materielmodel.h"

#include "paramdoc.h"

bool MaterielModel::refreshPrices(bool all, QString &reply)
{
    QString doc;
    ParamDoc::setParam(doc, QStringLiteral("同步"), all);
    return processOperation(FunctionCode, 200405, doc, reply);
}
