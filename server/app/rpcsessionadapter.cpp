#include "rpcsessionadapter.h"

#include "datamodule.h"
#include "globals.h"

#include <QHostAddress>

#include <exception>

namespace Server {

namespace {

void logError(const QString &message)
{
    Globals::instance().appendLog(logStamp() + message);
}

} // namespace

RpcSessionAdapter::RpcSessionAdapter(const QString &peerAddress)
{
    try {
        m_module = std::make_unique<DataModule>();
        m_module->setPeerAddress(peerAddress);
    } catch (const std::exception &e) {
        m_error = QString::fromUtf8(e.what());
        logError(m_error);
    }
}

// A logged-in session's PostgreSQL connection goes to the pool of idle connections for the next
// session, on whichever thread that one runs. A new server process reads each table's pages for
// the first time several times as slowly as one that has read them (140 against 20 ms for a table
// of 2,000 pages) and loads the catalog entries of each table it plans for (a page of customers
// 5 to 20 ms against 1), which a user met at every first search of a session.
RpcSessionAdapter::~RpcSessionAdapter()
{
    if (m_module && m_module->userInfo().loggedIn() && m_module->isConnected()
        && m_module->database()->isPostgres())
        m_module->parkConnection();
}

bool RpcSessionAdapter::process(const QString &params, QString &result)
{
    if (!m_module) {
        result = m_error;
        return false;
    }
    return m_module->process(params, result);
}

bool RpcSessionAdapter::request(const QString &params, QString &result)
{
    if (!m_module) {
        result = m_error;
        return false;
    }
    return m_module->request(params, result);
}

bool RpcSessionAdapter::dataSynch(const QString &params, const QString &peerAddress)
{
    const ServerSettings settings = Globals::instance().settings();
    if (!m_module || !settings.synchronization || !peerAllowed(peerAddress, settings.synchPeers))
        return false;
    return m_module->dataSynch(params);
}

bool RpcSessionAdapter::sendAttachment(const QString &name, const QByteArray &data)
{
    return m_module && m_module->sendAttachment(name, data);
}

bool RpcSessionAdapter::getAttachment(const QString &name, QByteArray &data)
{
    return m_module && m_module->getAttachment(name, data);
}

bool RpcSessionAdapter::acceptsLargeFrames(const QString &peerAddress) const
{
    if (m_module && m_module->userInfo().loggedIn())
        return true;
    const ServerSettings settings = Globals::instance().settings();
    return settings.synchronization && peerAllowed(peerAddress, settings.synchPeers);
}

bool RpcSessionAdapter::quickBeforeLogin(const QString &params) const
{
    return DataModule::quickBeforeLogin(params);
}

void RpcSessionAdapter::leaveThread()
{
    if (m_module)
        m_module->parkConnection();
}

bool RpcSessionAdapter::peerAllowed(const QString &peer, const QString &peers)
{
    const QHostAddress address(peer.trimmed());
    if (address.isNull())
        return false;
    for (const QString &entry : peers.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QHostAddress allowed(entry.trimmed());
        if (!allowed.isNull() && allowed.isEqual(address, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

} // namespace Server
