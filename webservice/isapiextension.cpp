// The exported entry points of libTintoraWeb.so. The host calls HttpExtensionProc from several
// threads at a time; the web module and the service object keep no per-call state.

#include "isapi.h"
#include "isapibridge.h"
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

__attribute__((visibility("default"))) BOOL TerminateExtension(DWORD)
{
    return 1;
}

} // extern "C"
