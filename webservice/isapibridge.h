#pragma once

#include "isapi.h"
#include "webmodule.h"

namespace Web {

// Moves one request between the extension interface and the web module.
namespace IsapiBridge {

// The request of the control block, its whole body included (the part beyond lpbData is read
// with ReadClient).
WebRequest readRequest(EXTENSION_CONTROL_BLOCK *ecb);
// Sends the status line, headers and body; returns the status for HttpExtensionProc.
DWORD writeResponse(EXTENSION_CONTROL_BLOCK *ecb, const WebResponse &response);

} // namespace IsapiBridge

} // namespace Web
