#pragma once

#include <QtGlobal>

#include <atomic>

struct SoakLedger;

// What the flood of connections that never log in did.
struct SoakFlood
{
    std::atomic<qint64> opened{0}; // connections that sent Connect
    std::atomic<qint64> closed{0}; // of them closed by the server (login deadline, kill)
};

// Holds up to `connections` connections to the ledger's server that call Connect and never log
// in, from the loopback addresses 127.0.3.<n> (30 each), opening a new one for each that the
// server closes, until the ledger says stop.
void runLoginFlood(const SoakLedger &ledger, int connections, SoakFlood &flood);
