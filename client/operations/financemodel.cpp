#include "financemodel.h"

#include "paramdoc.h"

bool FinanceModel::updatePaidState(const QString &document)
{
    QString request;
    ParamDoc::setParam(request, m_number, ParamDoc::getParam(document, m_number));
    QString reply;
    return send(UpdatePaidStateOp, request, reply);
}

bool FinanceModel::setCheckDay(const QString &document, QString &reply)
{
    CommandModel deliveries(DeliveryFunction);
    return deliveries.send(SetCheckDayOp, document, reply);
}
