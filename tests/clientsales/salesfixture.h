#pragma once

#include "clientsession.h"

// The sessions of these tests run on a database seeded with a warehouse, the units 克 and 公斤,
// two customers, a supplier and two raw materials (Y001, Y002).
namespace Fixture {

// Starts the program's client side once with the sales screens registered.
void startClient();
// The seeded server of a database kind (see Fixture::use with a seed). Null on failure.
Session *use(const QString &kind);

} // namespace Fixture
