#pragma once

#include "rpcprotocol.h"

#include <QList>
#include <QString>

#include <optional>

namespace Rpc {

// The registrations of the server program, which stand in for its class registration: the file
// TintoraSvr.reg.ini in the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), one
// section per port, "[Server:<port>]", with ProgID, CLSID, Program (absolute path) and Port. The
// single section "[Server]" of older files still reads as the registration of its port. A client
// that finds no server listening on this machine starts the program registered for the port it
// asked for. Writing the file drops the registrations whose program no longer exists.
struct RpcRegistration
{
    QString progId;
    QString clsId;
    QString program;
    quint16 port = DefaultPort;

    static QString filePath();
    // Registers program (made absolute) as the server of this class on port, replacing the
    // registration of that port only. False when the file cannot be written.
    static bool write(const QString &program, quint16 port);
    // Removes the registration of port; the file goes with the last one. True when none is left
    // for the port.
    static bool remove(quint16 port);
    // Every registration of this class, by port; entries that name another class or no program
    // are skipped. A missing or invalid port reads as the default port.
    static QList<RpcRegistration> readAll();
    // The registration of port, if any.
    static std::optional<RpcRegistration> read(quint16 port);
    // What an address without a port means: the default port's registration, else the only one.
    static std::optional<RpcRegistration> readDefault();
};

} // namespace Rpc
