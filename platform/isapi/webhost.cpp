/*
 * Hosts ISAPI extensions behind an HTTP server. The accept loop hands each socket to the request
 * gate, which calls back with a complete request; that is queued for the workers, and a worker
 * runs it through the HTTP library into serve(). There the extension is called with a control
 * block whose callbacks work on an Exchange kept on the worker's stack, and what it wrote becomes
 * the response. The worker then gives the socket back to the gate or has it closed. bind() has to
 * come before run(), which blocks until the accept loop ends.
 */
#include "webhost.h"

#include "clientstream.h"
#include "extensionpath.h"
#include "requestgate.h"
#include "workerpool.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <httplib.h>
#include <iostream>
#include <limits>
#include <malloc.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>

namespace Isapi {

// The HTTP library's server with its accept loop kept and its per-connection loop replaced:
// every accepted socket goes to the request gate at once, and requests are served one at a time
// by processRequest() on the host's workers.
class HostServer : public httplib::Server
{
public:
    explicit HostServer(std::function<void(int)> admit)
        : m_admit(std::move(admit))
    {
        // Accepted sockets are handed over on the accepting thread itself.
        new_task_queue = [] {
            // With no threads of its own the queue has nothing to join, and the job has finished
            // by the time enqueue() returns.
            return new InlineQueue;
        };
    }

    // Opens the library's protected single-request step to the host. The caller keeps the socket
    // and decides from the result and closedByClient whether it can carry another request.
    bool processRequest(httplib::Stream &stream, bool closeAfter, bool &closedByClient)
    {
        return process_request(stream, closeAfter, closedByClient, nullptr);
    }

private:
    struct InlineQueue : httplib::TaskQueue
    {
        void enqueue(std::function<void()> job) override { job(); }
        void shutdown() override {}
    };

    // Despite the inherited name nothing is processed or closed here. Ownership of the socket
    // passes to the admit callback, so this class must not touch it afterwards.
    bool process_and_close_socket(socket_t socket) override
    {
        m_admit(socket);
        return true;
    }

    std::function<void(int)> m_admit;
};

namespace {

// Requests served on one connection before the host closes it.
constexpr int KeepAliveRequests = 100;
constexpr int ReadTimeoutMs = 30000;
constexpr int WriteTimeoutMs = 30000;
// File descriptors kept free for the extensions' databases and files; each connection is counted
// with the socket and a share of what its request may open.
constexpr int ReservedDescriptors = 64;
constexpr int DescriptorsPerConnection = 2;

// Lowers the wanted number of connections to what the descriptor limit allows, but never below 1.
// With a soft limit of 1024 and 512 wanted, 1024 - 64 = 960 descriptors are usable, and 960 / 2
// gives 480 connections. An unreadable or unlimited limit leaves the wanted number as it is.
int connectionRoom(int wanted)
{
    rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return wanted;
    // rlim_t is unsigned, so the comparison comes before the subtraction; a limit of 64 or less
    // gives 0 instead of wrapping round to a huge number.
    const rlim_t usable
        = limit.rlim_cur > rlim_t(ReservedDescriptors) ? limit.rlim_cur - ReservedDescriptors : 0;
    return std::max(1, int(std::min<rlim_t>(rlim_t(wanted), usable / DescriptorsPerConnection)));
}

// Bytes of the body handed over in lpbData; the extension reads the rest with ReadClient.
constexpr size_t FirstChunk = 48 * 1024;

// The state of one request while an extension handles it; its address is the connection handle.
struct Exchange
{
    const httplib::Request *request = nullptr;
    const std::string *requestBody = nullptr;
    std::map<std::string, std::string> variables;
    // Index of the first body byte that ReadClient has not yet delivered. It starts at the count
    // already offered in lpbData and stays within the body's size.
    size_t readOffset = 0;
    bool headerSent = false;
    int status = 200;
    std::string contentType;
    // A multimap, so a name that the extension sends several times, such as Set-Cookie, keeps all
    // its values.
    httplib::Headers headers;
    std::string body;
};

Exchange *exchangeOf(HCONN connection)
{
    return static_cast<Exchange *>(connection);
}

// Maps a request header to its server variable: "User-Agent" becomes "HTTP_USER_AGENT". The cast
// to unsigned char is needed because std::toupper is undefined for negative values.
std::string variableName(const std::string &header)
{
    std::string name = "HTTP_";
    for (const char c : header)
        name += c == '-' ? '_' : char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Sizes include the terminating zero, so "GET" needs 4 bytes. With a null or too small buffer the
// call fails but leaves the needed size in *size, so that the extension can call again; an unknown
// name fails with size 0, which tells the two cases apart.
BOOL getServerVariable(HCONN connection, LPSTR name, LPVOID buffer, LPDWORD size)
{
    Exchange *exchange = exchangeOf(connection);
    if (!exchange || !name || !size)
        return 0;
    const auto found = exchange->variables.find(name);
    if (found == exchange->variables.end()) {
        *size = 0;
        return 0;
    }
    const DWORD needed = DWORD(found->second.size() + 1);
    if (!buffer || *size < needed) {
        *size = needed;
        return 0;
    }
    std::memcpy(buffer, found->second.c_str(), needed);
    *size = needed;
    return 1;
}

// Only appends to the buffered response; nothing reaches the client before the extension returns.
// An extension may therefore still send its header after it has written body bytes.
BOOL writeClient(HCONN connection, LPVOID buffer, LPDWORD bytes, DWORD)
{
    Exchange *exchange = exchangeOf(connection);
    if (!exchange || !bytes || (*bytes && !buffer))
        return 0;
    exchange->body.append(static_cast<const char *>(buffer), *bytes);
    return 1;
}

// Copies the next part of the body that is already in memory, so it never waits for the client. Of
// a 100000-byte body 49152 bytes were offered at first, and a read of 60000 then returns the
// remaining 50848. At the end of the body it succeeds with size 0.
BOOL readClient(HCONN connection, LPVOID buffer, LPDWORD size)
{
    Exchange *exchange = exchangeOf(connection);
    if (!exchange || !size || (*size && !buffer))
        return 0;
    const std::string &body = *exchange->requestBody;
    const size_t count = std::min<size_t>(*size, body.size() - exchange->readOffset);
    std::memcpy(buffer, body.data() + exchange->readOffset, count);
    exchange->readOffset += count;
    *size = DWORD(count);
    return 1;
}

// "200 OK" and "Name: value\r\n..." as the extension sends them.
void takeHeader(Exchange &exchange, const HSE_SEND_HEADER_EX_INFO &info)
{
    if (info.pszStatus) {
        const std::string status(info.pszStatus, info.cchStatus);
        // atoi stops at the first character that is no digit, so "404 Not Found" gives 404. Text
        // without a leading number gives 0, which falls outside 100 to 599 and becomes 500.
        const int code = std::atoi(status.c_str());
        exchange.status = code >= 100 && code <= 599 ? code : 500;
    }
    if (!info.pszHeader)
        return;
    const std::string block(info.pszHeader, info.cchHeader);
    size_t start = 0;
    while (start < block.size()) {
        size_t end = block.find("\r\n", start);
        if (end == std::string::npos)
            end = block.size();
        const std::string line = block.substr(start, end - start);
        // Skips the line break. After a last line without one, start ends up past the block's size
        // and the loop stops.
        start = end + 2;
        const size_t colon = line.find(':');
        // The blank line that ends a header block has no colon and is dropped here, as is any
        // other line without one.
        if (line.empty() || colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // The content type is held apart because set_content() takes it as an argument. The
        // extension's Content-Length is left out, since the length follows from the body actually
        // collected.
        if (equalIgnoringCase(key, "Content-Type"))
            exchange.contentType = value;
        else if (!equalIgnoringCase(key, "Content-Length"))
            exchange.headers.emplace(std::move(key), std::move(value));
    }
}

// Supports the one request that sends the response header and refuses every other. A second header
// for the same exchange is refused too, so the first status and headers stand.
BOOL serverSupportFunction(HCONN connection, DWORD request, LPVOID buffer, LPDWORD, LPDWORD)
{
    Exchange *exchange = exchangeOf(connection);
    if (!exchange || request != HSE_REQ_SEND_RESPONSE_HEADER_EX || !buffer || exchange->headerSent)
        return 0;
    takeHeader(*exchange, *static_cast<const HSE_SEND_HEADER_EX_INFO *>(buffer));
    exchange->headerSent = true;
    return 1;
}

} // namespace

WebHost::WebHost(const HostSettings &settings)
    : m_settings(settings)
    , m_extensions(settings.folder)
{
    RequestGate::Limits limits;
    limits.maxConnections = connectionRoom(settings.maxConnections);
    limits.maxPerAddress = settings.maxConnectionsPerAddress;
    limits.headerTimeout = std::chrono::seconds(settings.headerTimeout);
    // A whole request never gets less time than its header alone: with 10 seconds for the header
    // and 5 for the request, 10 apply to both.
    limits.requestTimeout
        = std::chrono::seconds(std::max(settings.headerTimeout, settings.requestTimeout));
    limits.maxRequestBytes = uint64_t(settings.maxRequestBytes);
    limits.trustedProxies = settings.trustedProxies.toStdString();
    m_gate = std::make_unique<RequestGate>(
        limits, [this](int socket, std::string readAhead, int served, std::string peer) {
            // The request takes its turn by the standing that its extension gives the client's
            // address, the one a trusted proxy named included.
            const Common::Precedence precedence
                = m_extensions.precedence(extensionOfRequest(readAhead), peer);
            // Converted in a statement of its own because peer is moved into the job below, and
            // the order in which call arguments are evaluated is unspecified.
            const QString address = QString::fromStdString(peer);
            m_workers->enqueue(
                [this, socket, readAhead = std::move(readAhead), served, peer = std::move(peer)] {
                    serveConnection(socket, readAhead, served, peer);
                },
                address,
                precedence);
        });
    m_gate->onProxyHeaderRefused([](const std::string &peer) {
        std::cerr << "webhost: closed a connection from " << peer
                  << " for its PROXY header (TrustedProxies)" << std::endl;
    });
    m_server = std::make_unique<HostServer>([this](int socket) { m_gate->admit(socket); });
    // Setting this callback replaces the library's default one, so the defaults are applied
    // explicitly. The descriptor is remembered for bind(), which has to call listen() on it again.
    m_server->set_socket_options([this](socket_t socket) {
        httplib::default_socket_options(socket);
        m_listener = socket;
    });
    m_server->set_payload_max_length(size_t(settings.maxRequestBytes));
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        serve(request, request.body, response);
    };
    // Bodies are read here so that the size limit also holds for chunked bodies, which the
    // server library does not measure against its own limit.
    const auto reader = [this](const httplib::Request &request,
                               httplib::Response &response,
                               const httplib::ContentReader &content) {
        const size_t limit = size_t(m_settings.maxRequestBytes);
        std::string body;
        bool tooLarge = false;
        const bool complete = content([&](const char *data, size_t length) {
            // A body of exactly the limit is accepted. With a limit of 100 and 90 bytes held, a
            // piece of 10 is appended and one of 11 ends the reading, which makes content() return
            // false.
            if (body.size() + length > limit) {
                tooLarge = true;
                return false;
            }
            body.append(data, length);
            return true;
        });
        if (!complete) {
            // A declared length beyond the limit is refused by the server library (413).
            tooLarge = tooLarge || response.status == 413;
            response.status = tooLarge ? 413 : 400;
            response.set_content(tooLarge ? "Payload Too Large" : "Bad Request", "text/plain");
            // Part of the body may still be unread, and on a connection kept open those bytes
            // would be taken for the next request.
            response.set_header("Connection", "close");
            return;
        }
        serve(request, body, response);
    };
    m_server->Get(".*", handler);
    m_server->Delete(".*", handler);
    m_server->Post(".*", reader);
    m_server->Put(".*", reader);
    m_server->set_exception_handler(
        [](const httplib::Request &, httplib::Response &response, std::exception_ptr) {
            response.status = 500;
            response.set_content("Internal Server Error", "text/plain");
        });
}

WebHost::~WebHost()
{
    unloadExtensions();
}

// Returns the port in use, which for a configured port of 0 is the one the system chose, or a
// negative value when binding failed.
int WebHost::bind()
{
    const std::string address = m_settings.address.toStdString();
    const int port = m_settings.port == 0 ? m_server->bind_to_any_port(address)
                     : m_server->bind_to_port(address, m_settings.port) ? m_settings.port
                                                                        : -1;
    // The library listens with a backlog of 5, so that a few hundred callers at once wait a
    // second for a retried connect; listening again sets the system's maximum (the kernel cuts
    // the value to net.core.somaxconn).
    if (port >= 0)
        ::listen(m_listener, std::numeric_limits<int>::max());
    return port;
}

bool WebHost::run()
{
    // The gate's callback enqueues on m_workers, so the pool must exist before the gate starts.
    m_workers = std::make_unique<WorkerPool>(size_t(std::max(1, m_settings.threads)));
    m_gate->start();
    // The memory that requests freed goes back to the system at most once a second, on a thread
    // of its own, as the RPC server's: a trim per request would keep the workers waiting on the
    // allocator's locks.
    std::mutex trimMutex;
    std::condition_variable trimWake;
    bool serving = true;
    std::thread trimmer([&] {
        std::unique_lock lock(trimMutex);
        // wait_for() returns false when a second passes without a stop, which runs the body, and
        // true once serving is cleared, which ends the loop.
        while (!trimWake.wait_for(lock, std::chrono::seconds(1), [&] { return !serving; })) {
            // The flag is cleared before the trim, so a request that finishes during it sets the
            // flag again and is covered by the next round.
            if (m_trimWanted.exchange(false))
                malloc_trim(0);
        }
    });
    const bool served = m_server->listen_after_bind();
    // Stopping the gate first makes reads and writes on sockets held by workers fail, so that
    // shutdown() need not wait for slow clients.
    m_gate->stop();
    m_workers->shutdown();
    {
        // Changed under the mutex so that the trimmer cannot miss the notification between testing
        // the predicate and going to sleep.
        std::lock_guard lock(trimMutex);
        serving = false;
    }
    trimWake.notify_one();
    trimmer.join();
    return served;
}

void WebHost::serveConnection(int socket,
                              const std::string &readAhead,
                              int served,
                              const std::string &peer)
{
    ClientStream stream(socket, readAhead, peer, ReadTimeoutMs, WriteTimeoutMs);
    // served counts the requests before this one, so the hundredth arrives with 99 and is the
    // last.
    const bool last = served + 1 >= KeepAliveRequests;
    bool closedByClient = false;
    const bool open
        = m_server->processRequest(stream, last, closedByClient) && !closedByClient && !last;
    m_trimWanted = true;
    // Either call gives the socket up, so nothing here may use it afterwards. Bytes read beyond
    // this request go back with resume(), as they may already hold the start of the next one.
    if (open)
        m_gate->resume(socket, stream.unread(), served + 1);
    else
        m_gate->close(socket);
}

void WebHost::stop()
{
    m_server->stop();
}

void WebHost::unloadExtensions()
{
    m_extensions.unloadAll();
}

void WebHost::serve(const httplib::Request &request,
                    const std::string &body,
                    httplib::Response &response)
{
    const std::string folder = VirtualFolder;
    const std::string &path = request.path;
    const size_t dll = extensionSuffix(path);
    if (dll == std::string::npos) {
        response.status = 404;
        response.set_content("Not Found", "text/plain");
        return;
    }
    const QString name = QString::fromStdString(path.substr(folder.size(), dll - folder.size()));
    bool missing = false;
    QString error;
    // Two kinds of failure come back: missing means there is no such extension and gives 404,
    // while a null result without it gives 500, with the reason written to the log and not to the
    // client.
    const Extension *extension = m_extensions.extension(name, &missing, &error);
    if (missing) {
        response.status = 404;
        response.set_content("Not Found", "text/plain");
        return;
    }
    if (!extension) {
        std::cerr << "webhost: " << name.toStdString() << ": " << error.toStdString() << std::endl;
        response.status = 500;
        response.set_content("Internal Server Error", "text/plain");
        return;
    }

    // Lives on this stack frame, so the connection handle is valid only until httpExtensionProc()
    // returns.
    Exchange exchange;
    exchange.request = &request;
    exchange.requestBody = &body;
    // The suffix is four characters long and stays with the script name: if it starts at index 4,
    // characters 0 to 7 form SCRIPT_NAME and the rest PATH_INFO.
    std::string scriptName = path.substr(0, dll + 4);
    std::string pathInfo = path.substr(dll + 4);
    const size_t query = request.target.find('?');
    std::string queryString
        = query == std::string::npos ? std::string() : request.target.substr(query + 1);
    // The control block takes pointers to writable characters, so method, content type and the
    // other texts are local copies that must stay unchanged in size and alive until the call
    // returns.
    std::string method = request.method;
    std::string contentType = request.get_header_value("Content-Type");
    auto &vars = exchange.variables;
    // Names from the client all carry the HTTP_ prefix, so a header such as "Remote-Addr" cannot
    // replace the REMOTE_ADDR set below.
    for (const auto &[key, value] : request.headers)
        vars[variableName(key)] = value;
    vars["REQUEST_METHOD"] = method;
    vars["SCRIPT_NAME"] = scriptName;
    vars["PATH_INFO"] = pathInfo;
    vars["QUERY_STRING"] = queryString;
    vars["CONTENT_TYPE"] = contentType;
    vars["CONTENT_LENGTH"] = std::to_string(body.size());
    vars["REMOTE_ADDR"] = request.remote_addr;
    vars["REMOTE_PORT"] = std::to_string(request.remote_port);
    vars["SERVER_NAME"] = request.local_addr;
    vars["SERVER_PORT"] = std::to_string(request.local_port);
    vars["SERVER_PROTOCOL"] = request.version;

    EXTENSION_CONTROL_BLOCK ecb = {};
    ecb.cbSize = sizeof(ecb);
    ecb.dwVersion = HSE_VERSION;
    ecb.ConnID = &exchange;
    ecb.dwHttpStatusCode = 200;
    ecb.lpszMethod = method.data();
    ecb.lpszQueryString = queryString.data();
    ecb.lpszPathInfo = pathInfo.data();
    ecb.lpszPathTranslated = pathInfo.data();
    ecb.cbTotalBytes = DWORD(body.size());
    ecb.cbAvailable = DWORD(std::min(body.size(), FirstChunk));
    ecb.lpbData = reinterpret_cast<LPBYTE>(const_cast<char *>(body.data()));
    ecb.lpszContentType = contentType.data();
    ecb.GetServerVariable = getServerVariable;
    ecb.WriteClient = writeClient;
    ecb.ReadClient = readClient;
    ecb.ServerSupportFunction = serverSupportFunction;
    // ReadClient continues where lpbData ends; starting at 0 would deliver the first chunk twice.
    exchange.readOffset = ecb.cbAvailable;

    const DWORD result = extension->httpExtensionProc(&ecb);
    // An error result is replaced by a plain 500 only when the extension produced neither header
    // nor body; otherwise its own answer is sent.
    if (result == HSE_STATUS_ERROR && !exchange.headerSent && exchange.body.empty()) {
        response.status = 500;
        response.set_content("Internal Server Error", "text/plain");
        return;
    }
    // Without a header sent through the support function, the status is the one in the control
    // block, 200 unless the extension changed it.
    response.status = exchange.headerSent ? exchange.status : int(ecb.dwHttpStatusCode);
    for (auto &[key, value] : exchange.headers)
        response.set_header(key, value);
    response.set_content(exchange.body,
                         exchange.contentType.empty() ? "text/html" : exchange.contentType);
}

} // namespace Isapi
