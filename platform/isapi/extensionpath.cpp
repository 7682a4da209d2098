/*
 * Finds out which extension a raw HTTP request names. extensionOfRequest() cuts the request line
 * out of the first bytes, takes its target, drops the query, decodes the path and lets
 * extensionSuffix() find where the name ends. The functions keep no state between calls.
 */
#include "extensionpath.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <httplib.h>

namespace Isapi {

namespace {

bool startsWithIgnoringCase(const std::string &text, const std::string &prefix)
{
    return text.size() >= prefix.size() && equalIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The target of a request line, as the server library splits it: at spaces, each part trimmed of
// spaces and tabs, empty parts skipped; empty when there is no second part.
std::string requestTarget(const std::string &line)
{
    int part = 0;
    size_t at = 0;
    while (at <= line.size()) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos)
            end = line.size();
        const size_t first = line.find_first_not_of(" \t", at);
        if (first < end) {
            const size_t last = line.find_last_not_of(" \t", end - 1);
            if (++part == 2)
                return line.substr(first, last + 1 - first);
        }
        at = end + 1;
    }
    return {};
}

} // namespace

bool equalIgnoringCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x))
                      == std::tolower(static_cast<unsigned char>(y));
           });
}

size_t extensionSuffix(const std::string &path)
{
    const std::string folder = VirtualFolder;
    if (!startsWithIgnoringCase(path, folder))
        return std::string::npos;
    // The search starts behind the folder, so "/WebService/.dll" gives 12 and thus an empty name.
    // A ".dll" followed by anything but "/" is passed over: "/WebService/a.dllx/b.dll" gives 20,
    // not 13.
    for (size_t at = folder.size(); at + 4 <= path.size(); ++at) {
        if (equalIgnoringCase(path.substr(at, 4), ".dll")
            && (at + 4 == path.size() || path[at + 4] == '/'))
            return at;
    }
    return std::string::npos;
}

QString extensionOfRequest(const std::string &request)
{
    std::string line = request.substr(0, request.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const std::string target = requestTarget(line);
    // The query is cut off before decoding, so that an encoded "%3F" stays part of the path. The
    // false keeps a "+" as it is instead of making it a space.
    const std::string path = httplib::detail::decode_url(target.substr(0, target.find('?')), false);
    const size_t dll = extensionSuffix(path);
    if (dll == std::string::npos)
        return {};
    // For "/WebService/Shop.dll/a" start is 12 and dll is 16, which leaves the 4 characters
    // "Shop".
    const size_t start = std::strlen(VirtualFolder);
    return QString::fromStdString(path.substr(start, dll - start));
}

} // namespace Isapi
