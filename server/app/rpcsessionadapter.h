#pragma once

#include "rpcsession.h"

#include <memory>

namespace Server {

class DataModule;

// One client's server object: the RPC session over one session data module. A new session
// connects and upgrades the schema; errors there go to the log and the session is made all the
// same (its calls then answer as the data module allows).
class RpcSessionAdapter : public Rpc::RpcSession
{
public:
    // peerAddress: the client's address, for the limits of failed logins.
    explicit RpcSessionAdapter(const QString &peerAddress);
    ~RpcSessionAdapter() override;

    bool process(const QString &params, QString &result) override;
    bool request(const QString &params, QString &result) override;
    // Only while Synchronization is on and only for the peers of SynchPeers.
    bool dataSynch(const QString &params, const QString &peerAddress) override;
    bool sendAttachment(const QString &name, const QByteArray &data) override;
    bool getAttachment(const QString &name, QByteArray &data) override;
    // After a login, or for a peer that may call DataSynch.
    bool acceptsLargeFrames(const QString &peerAddress) const override;
    // Everything but the login.
    bool quickBeforeLogin(const QString &params) const override;
    // Leaves the session's database connection to the thread's next call.
    void leaveThread() override;

    // peer is one of the comma-separated addresses of peers (IPv4 and its IPv6-mapped form alike).
    static bool peerAllowed(const QString &peer, const QString &peers);

private:
    std::unique_ptr<DataModule> m_module;
    QString m_error; // why there is no data module
};

} // namespace Server
