#pragma once

#include "extensionregistry.h"
#include "hostsettings.h"

#include <atomic>
#include <memory>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace Isapi {

class HostServer;
class RequestGate;
class WorkerPool;

// The HTTP/1.1 server that runs extension libraries: a request for
// /WebService/<Name>.dll/<path> goes to HttpExtensionProc of lib<Name>.so from the settings'
// folder, on one of the server's worker threads; <path> is its PATH_INFO. Connections wait for
// their whole requests, header and body, at the request gate, which holds no worker thread and
// enforces the connection limits and the header and request time-outs; requests larger than the
// settings' limit are answered 413 without reaching an extension.
class WebHost
{
public:
    explicit WebHost(const HostSettings &settings);
    ~WebHost();
    WebHost(const WebHost &) = delete;
    WebHost &operator=(const WebHost &) = delete;

    // Binds the listening socket; returns the port taken, or -1.
    int bind();
    // Serves until stop(); returns false when serving could not start.
    bool run();
    // Safe to call from another thread.
    void stop();
    // Loads the extensions of the folder (see ExtensionRegistry::loadAll).
    bool loadExtensions(QString *error) { return m_extensions.loadAll(error); }
    // Calls TerminateExtension of the loaded extensions and unloads them (after run() ended).
    void unloadExtensions();

private:
    void
    serve(const httplib::Request &request, const std::string &body, httplib::Response &response);
    // On a worker: one request of a connection whose header the gate has read; peer is the
    // client's address (named by a trusted proxy's PROXY header, or the socket's own).
    void
    serveConnection(int socket, const std::string &readAhead, int served, const std::string &peer);

    HostSettings m_settings;
    std::unique_ptr<HostServer> m_server;
    int m_listener = -1; // the listening socket, once bound
    std::unique_ptr<RequestGate> m_gate;
    std::unique_ptr<WorkerPool> m_workers;
    ExtensionRegistry m_extensions;
    std::atomic<bool> m_trimWanted{false}; // a request was served since the last trim
};

} // namespace Isapi
