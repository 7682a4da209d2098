#pragma once

#include <QString>

#include <string>

namespace Isapi {

// The folder under which the web host serves its extensions: /WebService/<Name>.dll[/<path>].
constexpr const char *VirtualFolder = "/WebService/";

bool equalIgnoringCase(const std::string &a, const std::string &b);

// Where ".dll" ends the extension's name in a decoded path /WebService/<Name>.dll[/<path info>],
// the folder and the suffix in any letter case; npos when the path names no extension.
size_t extensionSuffix(const std::string &path);

// The name of the extension that a request is for, from the target of its request line (the
// request's first bytes) split and decoded as the HTTP server library does before it serves the
// request; empty when it names none.
QString extensionOfRequest(const std::string &request);

} // namespace Isapi
