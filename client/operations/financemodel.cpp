/*
 * Sends two settlement commands over CommandModel: the paid state by document number, and a
 * delivery note's statement day.
 */
#include "financemodel.h"

#include "paramdoc.h"
#include "protocol.h"

using namespace Common;

namespace Client {

bool FinanceModel::updatePaidState(const QString &document)
{
    QString request;
    ParamDoc::setParam(request, m_number, ParamDoc::getParam(document, m_number));
    QString reply;
    return send(Protocol::SettlementOp::UpdatePaidState, request, reply);
}

bool FinanceModel::setCheckDay(const QString &document, QString &reply)
{
    // The command belongs to deliveries, so a separate model carries that function code.
    CommandModel deliveries(Protocol::Function::Deliveries);
    return deliveries.send(Protocol::DeliveryOp::SetCheckDay, document, reply);
}

} // namespace Client
