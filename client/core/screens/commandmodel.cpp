/*
 * Puts the model's function code and the operation into a copy of the caller's document, then
 * sends it through the client model, either waiting for the reply or handing over a completion.
 */
#include "commandmodel.h"

#include "paramdoc.h"
#include "protocol.h"

using namespace Common;

namespace Client {

bool CommandModel::send(int operation, QString document, QString &reply)
{
    ParamDoc::setParam(document, Protocol::Element::Function, m_function);
    ParamDoc::setParam(document, Protocol::Element::Operation, operation);
    return process(document, reply);
}

void CommandModel::sendAsync(int operation, QString document, Completion done)
{
    ParamDoc::setParam(document, Protocol::Element::Function, m_function);
    ParamDoc::setParam(document, Protocol::Element::Operation, operation);
    processAsync(document, std::move(done));
}

} // namespace Client
