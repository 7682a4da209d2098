/*
 * Carries a request out of the ISAPI control block and its answer back through it. readRequest
 * copies the method, path, server variables and body into a WebRequest, and writeResponse sends
 * the status and headers first, then the body. Both work on the connection of the block they are
 * given and keep nothing between calls.
 */
#include "isapibridge.h"

#include <QByteArray>

namespace Web {

namespace {

QString serverVariable(EXTENSION_CONTROL_BLOCK *ecb, const char *name)
{
    // The first call tries 256 bytes. If it fails with a larger size, say 300, that is the room
    // needed, and the call is repeated once with it; any other failure gives an empty string.
    QByteArray buffer(256, '\0');
    DWORD size = DWORD(buffer.size());
    QByteArray variable(name);
    if (!ecb->GetServerVariable(ecb->ConnID, variable.data(), buffer.data(), &size)) {
        if (size <= DWORD(buffer.size()))
            return {};
        buffer.resize(size);
        if (!ecb->GetServerVariable(ecb->ConnID, variable.data(), buffer.data(), &size))
            return {};
    }
    // qstrnlen stops at the first NUL, so the text is the same whether or not size counts the
    // terminator.
    return QString::fromUtf8(buffer.constData(), qstrnlen(buffer.constData(), size));
}

const char *reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

namespace IsapiBridge {

WebRequest readRequest(EXTENSION_CONTROL_BLOCK *ecb)
{
    WebRequest request;
    request.method = QString::fromLatin1(ecb->lpszMethod);
    request.pathInfo = QString::fromUtf8(ecb->lpszPathInfo);
    request.host = serverVariable(ecb, "HTTP_HOST");
    request.scriptName = serverVariable(ecb, "SCRIPT_NAME");
    request.serverName = serverVariable(ecb, "SERVER_NAME");
    request.serverPort = serverVariable(ecb, "SERVER_PORT");
    request.remoteAddress = serverVariable(ecb, "REMOTE_ADDR");
    request.soapAction = serverVariable(ecb, "HTTP_SOAPACTION");

    request.body = QByteArray(reinterpret_cast<const char *>(ecb->lpbData), ecb->cbAvailable);
    const qint64 total = ecb->cbTotalBytes;
    QByteArray chunk(64 * 1024, '\0');
    while (request.body.size() < total) {
        // size goes in as the bytes wanted and comes back as the bytes read: with 100000 expected
        // and 49152 present, the first read asks for 50848. A failed or empty read ends the loop
        // and leaves the body short.
        DWORD size = DWORD(qMin<qint64>(chunk.size(), total - request.body.size()));
        if (!ecb->ReadClient(ecb->ConnID, chunk.data(), &size) || size == 0)
            break;
        request.body.append(chunk.constData(), size);
    }
    return request;
}

DWORD writeResponse(EXTENSION_CONTROL_BLOCK *ecb, const WebResponse &response)
{
    const QByteArray status
        = QByteArray::number(response.status) + ' ' + reasonPhrase(response.status);
    QByteArray header = "Content-Type: " + response.contentType + "\r\n"
                        + "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (!response.allow.isEmpty())
        header += "Allow: " + response.allow + "\r\n";
    header += "\r\n";
    // info holds bare pointers, so status and header must outlive the call that sends them.
    HSE_SEND_HEADER_EX_INFO info = {};
    info.pszStatus = status.constData();
    info.cchStatus = DWORD(status.size());
    info.pszHeader = header.constData();
    info.cchHeader = DWORD(header.size());
    // Keeping the connection open relies on the Content-Length above, which tells the client where
    // the body ends.
    info.fKeepConn = 1;
    ecb->dwHttpStatusCode = DWORD(response.status);
    if (!ecb->ServerSupportFunction(
            ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER_EX, &info, nullptr, nullptr))
        return HSE_STATUS_ERROR;
    DWORD size = DWORD(response.body.size());
    if (size
        && !ecb->WriteClient(ecb->ConnID, const_cast<char *>(response.body.constData()), &size, 0))
        return HSE_STATUS_ERROR;
    return HSE_STATUS_SUCCESS;
}

} // namespace IsapiBridge

} // namespace Web
