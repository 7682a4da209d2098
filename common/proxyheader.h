#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Common {

// The PROXY protocol header with which a load balancer (HAProxy's send-proxy and send-proxy-v2)
// begins a connection to tell the address of the client it passes on: the text form (version 1,
// one line of at most 107 bytes) or the binary form (version 2: 16 bytes, then the length they
// announce, address block and TLVs).
class ProxyHeader
{
public:
    enum class Status {
        NeedMore,  // the start of a header, or of what may be one: more bytes must come
        Absent,    // the stream does not begin with a header
        Malformed, // it begins like one, and is none
        Complete,
    };

    struct Result
    {
        Status status = Status::NeedMore;
        size_t length = 0;  // bytes of the header, once Complete
        std::string source; // the client's address; empty when the balancer speaks for itself
                            // (v2 LOCAL, as in its health checks; v1 UNKNOWN; no address family)
        int sourcePort = 0;
    };

    static constexpr size_t MaxTextLength = 107;
    static constexpr size_t BinaryPrefixLength = 16;

    // Reads the header at the start of stream. Bounded: at most MaxTextLength bytes of a text
    // header, and of a binary one the 16 bytes and the length they announce (at most 64 KiB).
    static Result parse(std::string_view stream);

    // Absent when the stream cannot begin with a header, NeedMore while it may, Complete (length
    // 0) as soon as it plainly does; for connections from addresses that may not send one.
    static Status begins(std::string_view stream);
};

// An IP address in the one text form every count and log uses (IPv4-mapped IPv6 addresses in
// their IPv4 form); empty when text is no address.
std::string canonicalAddress(std::string_view text);

// True when address is one of the comma-separated addresses of list.
bool addressListed(std::string_view address, std::string_view list);

} // namespace Common
