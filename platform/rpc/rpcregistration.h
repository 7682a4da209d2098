#pragma once

#include "rpcprotocol.h"

#include <QString>

#include <optional>

// The registration of the server program, which stands in for its class registration: the file
// TintoraSvr.reg.ini in the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config),
// section [Server] with ProgID, CLSID, Program (absolute path) and Port. A client that finds no
// server listening on this machine starts the registered program.
struct RpcRegistration
{
    QString progId;
    QString clsId;
    QString program;
    quint16 port = Rpc::DefaultPort;

    static QString filePath();
    // Registers program (made absolute) as the server of this class on port. False when the file
    // cannot be written.
    static bool write(const QString &program, quint16 port);
    // Removes the registration; true when none is left.
    static bool remove();
    // The registration of this class; none when the file is missing, names another class or no
    // program. A missing or invalid port reads as the default port.
    static std::optional<RpcRegistration> read();
};
