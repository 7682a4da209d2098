#include "commandmodel.h"

#include "paramdoc.h"

bool CommandModel::send(int operation, QString document, QString &reply)
{
    ParamDoc::setParam(document, QStringLiteral("function"), m_function);
    ParamDoc::setParam(document, QStringLiteral("operation"), operation);
    return process(document, reply);
}
