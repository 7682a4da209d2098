// The SOAP message reader: a request body as the web host hands it to the service.
#include "soapmessage.h"

#include <QByteArray>

using namespace Web;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        Soap::parseCall(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const Soap::Fault &) {
    }
    return 0;
}
