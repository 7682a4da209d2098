// The PROXY protocol header reader: a whole stream, and every prefix of it as it arrives.
#include "proxyheader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view stream(reinterpret_cast<const char *>(data), size);
    const Common::ProxyHeader::Result whole = Common::ProxyHeader::parse(stream);
    if (whole.status == Common::ProxyHeader::Status::Complete
        && (whole.length == 0 || whole.length > size))
        std::abort();
    // A prefix never completes differently from the whole: the reader decides on bytes it has.
    for (size_t cut = 0; cut < size && cut <= 128; ++cut) {
        const Common::ProxyHeader::Result part = Common::ProxyHeader::parse(stream.substr(0, cut));
        if (part.status != Common::ProxyHeader::Status::NeedMore
            && (part.status != whole.status || part.length != whole.length))
            std::abort();
        Common::ProxyHeader::begins(stream.substr(0, cut));
    }
    Common::addressListed(stream.substr(0, 64), stream.substr(size > 64 ? 64 : size));
    return 0;
}
