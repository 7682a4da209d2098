#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class ServerProcess;

// Requests as the client packs them, the database the benchmarks call and the memory of a
// server process.
namespace BenchCalls {

using Params = std::initializer_list<std::pair<QString, QVariant>>;

// The envelope of a request document with the parameters in their order.
QString envelope(Params params);
// The envelope of the login as "system".
QString login();
// A figure of a process's memory from /proc/<pid>/status ("VmRSS", "VmHWM") in MiB; 0 when
// it cannot be read.
double processMiB(qint64 pid, const char *field);
// Starts a process's peak memory (VmHWM) again from its resident memory now.
void resetPeak(qint64 pid);
// A new database of the kind ("sqlite" or "postgres") with `rows` rows in the customer list.
QString customerDatabase(const QString &kind, int rows);

// The whole stock of a factory: 6,600 materials, each stocked in the 10 warehouses 仓库0 to
// 仓库9 (66,000 stock rows).
constexpr int StockMaterials = 6600;
constexpr int StockWarehouses = 10;
// A new database of the kind with that stock, its warehouses listed in 仓库资料.
QString stockDatabase(const QString &kind);

// Starts server on the database of connection, which the benchmark's own statements then reach
// through the process's settings too; says why on standard error when it cannot.
bool serve(ServerProcess &server, const QString &connection);

// The median of three calls of text (a request envelope) to the server on port, each from a
// fresh session (connected and logged in anew, not timed) and after before, when given, in
// milliseconds. A call that fails throws.
double freshMs(quint16 port, const QString &text, const std::function<void()> &before = {});

// The middle value of values (the upper one of the two middle values of an even count).
double median(std::vector<double> values);

} // namespace BenchCalls
