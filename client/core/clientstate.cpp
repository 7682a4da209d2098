/*
 * Keeps the one client state, built on first use.
 */
#include "clientstate.h"

namespace Client {

namespace {
ClientState &stateStorage()
{
    static ClientState state;
    return state;
}
} // namespace

ClientState &clientState()
{
    return stateStorage();
}

void resetClientState()
{
    // Assigned in place, so references handed out stay valid.
    stateStorage() = ClientState();
}

} // namespace Client
