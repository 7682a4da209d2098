#pragma once

#include <QStringList>

namespace Server {

// The program's start-up switches. A switch is an argument that starts with "-" or "/" ("\" too
// for CONSOLE) and names it in any letter case.
struct StartSwitches
{
    bool console = false; // do the start-up work, then end without serving
    bool embedding
        = false; // started by a client (EMBEDDING or AUTOMATION): end with the last session
    bool regServer = false;   // register and end
    bool unregServer = false; // remove the registration and end

    static StartSwitches parse(const QStringList &arguments);
};

} // namespace Server
