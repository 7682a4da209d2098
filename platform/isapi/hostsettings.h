#pragma once

#include "protocol.h"

#include <QString>
#include <QStringList>

namespace Isapi {

// Settings of the web host, section "WebHost" of webhost.ini (beside the program unless another
// file is named on the command line). Port 0 binds any free port (the host prints the one taken).
struct HostSettings
{
    QString address = QStringLiteral("0.0.0.0");
    int port = 80;
    QString folder;   // extension libraries; empty: the program's folder
    int threads = 16; // requests served at the same time
    // Larger requests are answered 413. The default takes a SOAP call that carries the largest
    // attachment (Base64, a third larger) with room for its envelope.
    qint64 maxRequestBytes = (Common::Protocol::MaxAttachmentBytes + 2) / 3 * 4 + 1024 * 1024;
    int maxConnections = 512;          // connections open at the same time
    int maxConnectionsPerAddress = 32; // of them from one client address
    int headerTimeout = 10;            // seconds for a whole request header
    int requestTimeout = 60;           // seconds for a whole request, header and body
    QString trustedProxies;            // load balancers whose connections begin with a PROXY header

    // Reads the file; missing keys and a missing file keep the defaults. Values out of range
    // fall back to the defaults.
    static HostSettings load(const QString &path, const QString &programFolder);
    // Why the file stops the start (it exists but cannot be read or parsed); empty when it does not.
    static QString problem(const QString &path);
    // One line for each key of the file that the host does not read, naming key and file.
    static QStringList warnings(const QString &path);
};

} // namespace Isapi
