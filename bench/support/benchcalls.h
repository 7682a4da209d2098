#pragma once

#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

// Requests as the client packs them, and the database the benchmarks call.
namespace BenchCalls {

using Params = std::initializer_list<std::pair<const char *, QVariant>>;

// The envelope of a request document with the parameters in their order.
QString envelope(Params params);
// The envelope of the login as "system".
QString login();
// A new database of the kind ("sqlite" or "postgres") with `rows` rows in the customer list.
QString customerDatabase(const QString &kind, int rows);

} // namespace BenchCalls
