#pragma once

#include "clientmodel.h"
#include "protocol.h"

namespace Client {

// A client model of one data kind: the commands add, modify, delete and (for documents with a
// paid state) set-paid send the caller's document with the kind's function code and the
// operation. The caller's document is not changed. On false the reply holds the server's
// refusal or the transport's error text.
class CommandModel : public ClientModel
{
public:
    explicit CommandModel(int functionCode)
        : m_function(functionCode)
    {}

    int functionCode() const { return m_function; }

    bool add(const QString &document, QString &reply)
    {
        return send(Common::Protocol::Op::Add, document, reply);
    }
    bool modify(const QString &document, QString &reply)
    {
        return send(Common::Protocol::Op::Modify, document, reply);
    }
    bool remove(const QString &document, QString &reply)
    {
        return send(Common::Protocol::Op::Remove, document, reply);
    }
    bool setPaid(const QString &document, QString &reply)
    {
        return send(Common::Protocol::Op::SetPaidState, document, reply);
    }

    bool send(int operation, QString document, QString &reply);
    // send without waiting where the call can go at once (ClientModel::processAsync).
    void sendAsync(int operation, QString document, Completion done);

private:
    int m_function;
};

} // namespace Client
