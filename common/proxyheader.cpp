/*
 * Recognises and decodes a PROXY header at the start of a byte stream, and brings IP addresses to
 * one text form for comparison. The signature decides which reader runs, and a stream too short to
 * tell is answered NeedMore. Nothing is kept between calls, so the caller passes the stream from
 * its first byte again when more has arrived. Source addresses from either reader and those given
 * to canonicalAddress end in addressText, so equal addresses compare equal as strings.
 */
#include "proxyheader.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <vector>

namespace Common {

namespace {

constexpr std::string_view TextSignature = "PROXY ";
// The length is given because the fifth byte is NUL: built from the pointer alone, the view would
// end after four bytes.
constexpr std::string_view BinarySignature{"\r\n\r\n\0\r\nQUIT\n", 12};

// Version 2: command in the low nibble of byte 12, address family and transport in byte 13.
constexpr unsigned char CommandLocal = 0x0;
constexpr unsigned char CommandProxy = 0x1;
constexpr unsigned char FamilyUnspecified = 0x0;
constexpr unsigned char FamilyInet = 0x1;
constexpr unsigned char FamilyInet6 = 0x2;
constexpr unsigned char FamilyUnix = 0x3;
constexpr unsigned char TransportUnspecified = 0x0;
constexpr unsigned char TransportStream = 0x1;
// Source and destination address, then two 2-byte ports: 2 * 4 + 4 = 12 and 2 * 16 + 4 = 36. A
// Unix block is two 108-byte paths without ports.
constexpr size_t Inet4Block = 12;
constexpr size_t Inet6Block = 36;
constexpr size_t UnixBlock = 216;

using Result = ProxyHeader::Result;
using Status = ProxyHeader::Status;

Result status(Status value)
{
    Result result;
    result.status = value;
    return result;
}

// True while stream is a proper prefix of signature.
bool startOf(std::string_view stream, std::string_view signature)
{
    // An empty stream is a prefix of either signature, so a connection that has sent nothing yet
    // reads as NeedMore.
    return stream.size() < signature.size() && signature.substr(0, stream.size()) == stream;
}

// An address in its one text form: IPv4-mapped IPv6 addresses in their IPv4 form.
std::string addressText(int family, const void *bytes)
{
    if (family == AF_INET6 && IN6_IS_ADDR_V4MAPPED(static_cast<const in6_addr *>(bytes)))
        return addressText(AF_INET, &static_cast<const in6_addr *>(bytes)->s6_addr[12]);
    char text[INET6_ADDRSTRLEN] = {};
    return ::inet_ntop(family, bytes, text, sizeof(text)) ? std::string(text) : std::string();
}

// A port of the text form: 1 to 5 digits, at most 65535.
bool portText(std::string_view text, int *port)
{
    // Five digits reach 99999 at most, so value cannot overflow before the range test at the end.
    if (text.empty() || text.size() > 5)
        return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    *port = value;
    return value <= 65535;
}

// Splits at each single space, so two spaces in a row give an empty word and spoil the count that
// parseText checks. The result has at least one word, which makes front() valid even for an empty
// line. The words are views into line.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> result;
    size_t at = 0;
    for (;;) {
        const size_t space = line.find(' ', at);
        result.push_back(line.substr(at, space == std::string_view::npos ? space : space - at));
        if (space == std::string_view::npos)
            return result;
        at = space + 1;
    }
}

// "PROXY TCP4|TCP6 <source> <destination> <source port> <destination port>\r\n" or
// "PROXY UNKNOWN[ anything]\r\n".
Result parseText(std::string_view stream)
{
    const size_t end = stream.find_first_of("\r\n");
    if (end == std::string_view::npos) {
        // A line end may still come while fewer than 107 bytes are there; after that no valid
        // header is possible.
        return status(stream.size() >= ProxyHeader::MaxTextLength ? Status::Malformed
                                                                  : Status::NeedMore);
    }
    if (end + 2 > ProxyHeader::MaxTextLength)
        return status(Status::Malformed);
    // The CR is the last byte so far and its LF may be on the way. This has to precede the next
    // test, which reads the byte after the CR.
    if (end + 1 >= stream.size() && stream[end] == '\r')
        return status(Status::NeedMore);
    if (stream[end] != '\r' || stream[end + 1] != '\n')
        return status(Status::Malformed);
    // Printable ASCII only: a NUL or control byte inside a field would be cut off unseen by the
    // address parser ("127.0.0.1\0junk" read as 127.0.0.1).
    for (size_t i = TextSignature.size(); i < end; ++i) {
        if (stream[i] < 0x20 || stream[i] > 0x7E)
            return status(Status::Malformed);
    }
    const std::vector<std::string_view> parts
        = words(stream.substr(TextSignature.size(), end - TextSignature.size()));
    Result result;
    result.length = end + 2;
    if (parts.front() == "UNKNOWN") {
        result.status = Status::Complete;
        return result;
    }
    const bool inet = parts.front() == "TCP4";
    // The count is tested before parts[1] to parts[4] are read.
    if ((!inet && parts.front() != "TCP6") || parts.size() != 5)
        return status(Status::Malformed);
    unsigned char bytes[sizeof(in6_addr)];
    const int family = inet ? AF_INET : AF_INET6;
    int destinationPort = 0;
    // The destination is checked like the source but not kept; a bad one still makes the header
    // malformed.
    for (size_t i = 1; i <= 2; ++i) {
        // inet_pton needs a terminated string, which a view into the stream is not.
        const std::string address(parts[i]);
        if (::inet_pton(family, address.c_str(), bytes) != 1)
            return status(Status::Malformed);
        if (i == 1)
            result.source = addressText(family, bytes);
    }
    if (!portText(parts[3], &result.sourcePort) || !portText(parts[4], &destinationPort))
        return status(Status::Malformed);
    result.status = Status::Complete;
    return result;
}

// The TLVs after the address block: type, 16-bit length, value; together exactly the rest.
bool tlvsFit(std::string_view tlvs)
{
    // Each pass removes at least the 3 bytes of type and length, so the loop ends. With length
    // bytes 00 02, it removes 5.
    while (!tlvs.empty()) {
        if (tlvs.size() < 3)
            return false;
        const size_t length = size_t(static_cast<unsigned char>(tlvs[1])) << 8
                              | static_cast<unsigned char>(tlvs[2]);
        if (tlvs.size() - 3 < length)
            return false;
        tlvs.remove_prefix(3 + length);
    }
    return true;
}

Result parseBinary(std::string_view stream)
{
    if (stream.size() < ProxyHeader::BinaryPrefixLength)
        return status(Status::NeedMore);
    // Plain char may be signed; without the cast a byte from 0x80 up would turn negative and spoil
    // the shifts and comparisons.
    const auto byte = [&](size_t at) {
        return static_cast<unsigned char>(stream[at]);
    };
    const unsigned char version = byte(12) >> 4;
    const unsigned char command = byte(12) & 0x0F;
    const unsigned char family = byte(13) >> 4;
    const unsigned char transport = byte(13) & 0x0F;
    // High byte first: 00 0C announces 12 bytes, so the whole header takes 28.
    const size_t length = size_t(byte(14)) << 8 | byte(15);
    // Tested before waiting for the block, so a wrong version or command is refused without up to
    // 65535 more bytes.
    if (version != 2 || (command != CommandLocal && command != CommandProxy))
        return status(Status::Malformed);
    if (stream.size() < ProxyHeader::BinaryPrefixLength + length)
        return status(Status::NeedMore);
    const std::string_view block = stream.substr(ProxyHeader::BinaryPrefixLength, length);
    Result result;
    // Counts the whole announced block, even where its content is ignored, so that the caller
    // skips all of it.
    result.length = ProxyHeader::BinaryPrefixLength + length;
    result.status = Status::Complete;
    // LOCAL: the balancer's own connection (a health check); its address block is ignored.
    if (command == CommandLocal)
        return result;
    // PROXY: no address (both nibbles unspecified), or one of a stream; any other pair of family
    // and transport is no header of the format.
    if (family == FamilyUnspecified && transport == TransportUnspecified)
        return result;
    if (transport != TransportStream)
        return status(Status::Malformed);
    size_t addresses = 0;
    if (family == FamilyInet || family == FamilyInet6)
        addresses = family == FamilyInet ? Inet4Block : Inet6Block;
    else if (family == FamilyUnix)
        addresses = UnixBlock;
    else
        return status(Status::Malformed);
    // The size test comes first because substr throws when its start lies beyond the end.
    if (block.size() < addresses || !tlvsFit(block.substr(addresses)))
        return status(Status::Malformed);
    if (family == FamilyUnix)
        return result;
    // The source port follows both addresses: 2 * 4 = 8 or 2 * 16 = 32. Bytes 1F 90 there give
    // 8080.
    const size_t portAt = family == FamilyInet ? 8 : 32;
    result.source = addressText(family == FamilyInet ? AF_INET : AF_INET6, block.data());
    result.sourcePort = int(static_cast<unsigned char>(block[portAt])) << 8
                        | static_cast<unsigned char>(block[portAt + 1]);
    return result;
}

} // namespace

Result ProxyHeader::parse(std::string_view stream)
{
    if (stream.substr(0, TextSignature.size()) == TextSignature)
        return parseText(stream);
    if (stream.substr(0, BinarySignature.size()) == BinarySignature)
        return parseBinary(stream);
    // "PRO" may still become a header, while "GET" matches neither signature and is Absent.
    return status(startOf(stream, TextSignature) || startOf(stream, BinarySignature)
                      ? Status::NeedMore
                      : Status::Absent);
}

// Looks at the signature alone: Complete here can still be NeedMore or Malformed in parse.
ProxyHeader::Status ProxyHeader::begins(std::string_view stream)
{
    if (stream.substr(0, TextSignature.size()) == TextSignature
        || stream.substr(0, BinarySignature.size()) == BinarySignature)
        return Status::Complete;
    return startOf(stream, TextSignature) || startOf(stream, BinarySignature) ? Status::NeedMore
                                                                              : Status::Absent;
}

std::string canonicalAddress(std::string_view text)
{
    const std::string address(text);
    in_addr v4 = {};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return addressText(AF_INET, &v4);
    in6_addr v6 = {};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return {};
    return addressText(AF_INET6, &v6);
}

bool addressListed(std::string_view address, std::string_view list)
{
    const std::string wanted = canonicalAddress(address);
    // An address that does not parse matches nothing, and since wanted is not empty here, an
    // unreadable list item cannot equal it.
    while (!wanted.empty() && !list.empty()) {
        const size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        // The list moves on before the blank test, so the continue below cannot loop on the same
        // item.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        const size_t first = item.find_first_not_of(" \t");
        if (first == std::string_view::npos)
            continue;
        item = item.substr(first, item.find_last_not_of(" \t") - first + 1);
        if (canonicalAddress(item) == wanted)
            return true;
    }
    return false;
}

} // namespace Common
