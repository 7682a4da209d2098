// The exported entry points of libTintoraWeb.so. The host calls HttpExtensionProc and
// GetAddressPrecedence from several threads at a time; the web module and the service object keep
// no per-call state.

#include "connectionpool.h"
#include "isapi.h"
#include "isapibridge.h"
#include "loginaddresses.h"
#include "tintoraweb.h"
#include "webmodule.h"
#include "websettings.h"

#include <cstring>

using namespace Web;

namespace {

TintoraWeb &service()
{
    static TintoraWeb instance;
    return instance;
}

const WebModule &webModule()
{
    static const WebModule instance(service());
    return instance;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) BOOL GetExtensionVersion(HSE_VERSION_INFO *pVer)
{
    if (!pVer)
        return 0;
    pVer->dwExtensionVersion = HSE_VERSION;
    std::strncpy(pVer->lpszExtensionDesc, "TintoraWeb", HSE_MAX_EXT_DLL_NAME_LEN - 1);
    pVer->lpszExtensionDesc[HSE_MAX_EXT_DLL_NAME_LEN - 1] = '\0';
    // A host whose settings cannot be used does not start.
    if (!WebSettings::start())
        return 0;
    webModule();
    return 1;
}

__attribute__((visibility("default"))) DWORD HttpExtensionProc(EXTENSION_CONTROL_BLOCK *pECB)
{
    if (!pECB)
        return HSE_STATUS_ERROR;
    try {
        const WebRequest request = IsapiBridge::readRequest(pECB);
        return IsapiBridge::writeResponse(pECB, webModule().handle(request));
    } catch (...) {
        return HSE_STATUS_ERROR;
    }
}

// The standing that the password check gives the address, so that a host serves the requests of
// usual and new addresses before those of addresses whose recent logins all failed.
__attribute__((visibility("default"))) DWORD GetAddressPrecedence(LPCSTR address)
{
    if (!address)
        return HSE_PRECEDENCE_NEW;
    try {
        switch (Server::LoginAddresses::precedence(QString::fromLatin1(address))) {
        case Common::Precedence::Usual:
            return HSE_PRECEDENCE_USUAL;
        case Common::Precedence::Failing:
            return HSE_PRECEDENCE_FAILING;
        case Common::Precedence::New:
            break;
        }
    } catch (...) {
        // A standing that cannot be told counts as new.
    }
    return HSE_PRECEDENCE_NEW;
}

// The host unloads the library next: the connections that its sessions left idle close now, while
// Qt SQL's drivers are still there.
__attribute__((visibility("default"))) BOOL TerminateExtension(DWORD)
{
    Server::ConnectionPool::sessions().clear();
    return 1;
}

} // extern "C"
