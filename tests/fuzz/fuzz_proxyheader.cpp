// The PROXY protocol header reader: a whole stream, and every prefix of it as it arrives; what it
// accepts, of either version, is compared with a strict reading of the format written apart from
// it.
#include "proxyheader.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct Accepted
{
    size_t length = 0;
    std::string source;
    int sourcePort = 0;
};

bool digits(std::string_view text, size_t most)
{
    if (text.empty() || text.size() > most)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Dotted decimal: four numbers of 0..255 without leading zeros.
bool inet4(std::string_view text)
{
    for (int part = 0; part < 4; ++part) {
        const size_t dot = part < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos)
            return false;
        const std::string_view number = text.substr(0, dot);
        if (!digits(number, 3) || (number.size() > 1 && number[0] == '0')
            || std::stoi(std::string(number)) > 255)
            return false;
        text.remove_prefix(part < 3 ? dot + 1 : dot);
    }
    return text.empty();
}

// Hex digits, colons and the dots of an embedded IPv4 form only, and an address as a whole.
bool inet6(std::string_view text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':'
              || c == '.'))
            return false;
    }
    unsigned char bytes[16];
    return !text.empty() && ::inet_pton(AF_INET6, std::string(text).c_str(), bytes) == 1;
}

bool port(std::string_view text)
{
    return digits(text, 5) && std::stoi(std::string(text)) <= 65535;
}

// Version 1, or nothing when the stream holds no complete header of it.
std::optional<Accepted> textHeader(std::string_view stream)
{
    const size_t end = stream.find("\r\n");
    if (stream.substr(0, 6) != "PROXY " || end == std::string_view::npos || end + 2 > 107)
        return std::nullopt;
    const std::string_view line = stream.substr(6, end - 6);
    for (const char c : line) {
        if (c < 0x20 || c > 0x7E)
            return std::nullopt;
    }
    if (line == "UNKNOWN" || line.substr(0, 8) == "UNKNOWN ")
        return Accepted{end + 2, {}};
    std::string_view fields[5];
    std::string_view rest = line;
    for (int i = 0; i < 5; ++i) {
        const size_t space = i < 4 ? rest.find(' ') : rest.size();
        if (space == std::string_view::npos)
            return std::nullopt;
        fields[i] = rest.substr(0, space);
        rest.remove_prefix(i < 4 ? space + 1 : space);
    }
    const bool v4 = fields[0] == "TCP4";
    if (!v4 && fields[0] != "TCP6")
        return std::nullopt;
    const auto address = v4 ? inet4 : inet6;
    if (!address(fields[1]) || !address(fields[2]) || !port(fields[3]) || !port(fields[4]))
        return std::nullopt;
    return Accepted{
        end + 2, Common::canonicalAddress(fields[1]), std::stoi(std::string(fields[3]))};
}

// Version 2: the 12-byte signature; version 2 with LOCAL (0) or PROXY (1) in byte 12; then the
// family and transport in byte 13, and the big-endian length of what follows in bytes 14 and 15.
// LOCAL is the balancer's own connection whatever its block holds. PROXY over a stream names no
// client (family unspecified, or a UNIX socket), an IPv4 client (12 bytes: addresses, then
// ports) or an IPv6 one (36 bytes), each followed by nothing but whole TLVs (type, 16-bit
// length, value); every other byte 13 is refused. Nothing when the stream holds no complete
// header of it.
std::optional<Accepted> binaryHeader(std::string_view stream)
{
    static constexpr std::string_view Signature{"\r\n\r\n\0\r\nQUIT\n", 12};
    if (stream.size() < 16 || stream.substr(0, 12) != Signature)
        return std::nullopt;
    const auto byte = [&](size_t at) {
        return static_cast<unsigned char>(stream[at]);
    };
    const size_t length = 16 + (size_t(byte(14)) << 8 | byte(15));
    if (stream.size() < length || (byte(12) != 0x20 && byte(12) != 0x21))
        return std::nullopt;
    if (byte(12) == 0x20 || byte(13) == 0x00)
        return Accepted{length, {}, 0};
    size_t block = 0;
    switch (byte(13)) {
    case 0x11:
        block = 12;
        break;
    case 0x21:
        block = 36;
        break;
    case 0x31:
        block = 216;
        break;
    default:
        return std::nullopt;
    }
    if (length < 16 + block)
        return std::nullopt;
    for (size_t at = 16 + block; at < length;) {
        if (length - at < 3 || length - at - 3 < (size_t(byte(at + 1)) << 8 | byte(at + 2)))
            return std::nullopt;
        at += 3 + (size_t(byte(at + 1)) << 8 | byte(at + 2));
    }
    if (byte(13) == 0x31)
        return Accepted{length, {}, 0};
    const unsigned char *address = reinterpret_cast<const unsigned char *>(stream.data()) + 16;
    const int port = byte(16 + block - 4) << 8 | byte(16 + block - 3);
    // An IPv4-mapped IPv6 address (::ffff:a.b.c.d) names the IPv4 client.
    const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (byte(13) == 0x21 && std::memcmp(address, mapped, sizeof(mapped)) != 0) {
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, address, text, sizeof(text));
        return Accepted{length, text, port};
    }
    const unsigned char *inet = byte(13) == 0x21 ? address + 12 : address;
    return Accepted{length,
                    std::to_string(inet[0]) + '.' + std::to_string(inet[1]) + '.'
                        + std::to_string(inet[2]) + '.' + std::to_string(inet[3]),
                    port};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view stream(reinterpret_cast<const char *>(data), size);
    const Common::ProxyHeader::Result whole = Common::ProxyHeader::parse(stream);
    if (whole.status == Common::ProxyHeader::Status::Complete
        && (whole.length == 0 || whole.length > size))
        std::abort();
    // A header is accepted exactly when the strict reading of its version accepts it, with its
    // length and client.
    const std::optional<Accepted> strict
        = stream.substr(0, 6) == "PROXY " ? textHeader(stream) : binaryHeader(stream);
    const bool complete = whole.status == Common::ProxyHeader::Status::Complete;
    if (complete != strict.has_value()
        || (complete
            && (whole.length != strict->length || whole.source != strict->source
                || whole.sourcePort != strict->sourcePort)))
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
