// The request envelope: Base64 lines, DES, zlib, GB18030, as a caller's bytes reach the server.
#include "envelope.h"

#include <QString>

using namespace Common;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        Envelope::unpack(text, Envelope::defaultKeyText());
    } catch (const EnvelopeError &) {
    }
    return 0;
}
