#pragma once

#include "itintoraweb.h"

namespace Web {

// The web service's operations over the server core. Every call sets up a session of its own and
// ends it before it answers, on the database connection that its worker thread keeps open from
// one call to the next (settings are loaded once per process; scratch rows and earlier days'
// tokens are purged once a day; a token's user and rights are looked up in every call). Calls run
// concurrently and meet only in the database and in the process-wide state.
//
// Process and Request take the caller's user from the session token; without a valid token
// only the login and the account names for the login box run. The attachment operations need a
// valid token as well. DataSynch runs only while Synchronization is on and only for the peers
// listed in SynchPeers.
class TintoraWeb : public ITintoraWeb
{
public:
    QString test(const QString &input) override;
    // The caller's address counts its failed logins.
    bool process(const QString &token,
                 const QString &params,
                 QString &result,
                 const CallerInfo &caller) override;
    bool request(const QString &token,
                 const QString &params,
                 QString &result,
                 const CallerInfo &caller) override;
    bool dataSynch(const QString &params, const CallerInfo &caller) override;
    bool sendAttachment(const QString &token,
                        const QString &fileName,
                        const QByteArray &attachment) override;
    bool
    getAttachment(const QString &token, const QString &fileName, QByteArray &attachment) override;

    // Whether address is one of the comma-separated peers (IPv4-mapped IPv6 counts as IPv4).
    static bool isListedPeer(const QString &address, const QString &peers);
};

} // namespace Web
