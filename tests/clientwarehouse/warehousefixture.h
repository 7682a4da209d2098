#pragma once

#include "clientsession.h"

// The sessions of these tests run on a database seeded with two warehouses, the units 克 and 公斤,
// a supplier and the articles the warehouse documents use.
namespace Fixture {

// Starts the program's client side once with the warehouse screens registered.
void startClient();
// The seeded server of a database kind (see Fixture::use with a seed). Null on failure.
Session *use(const QString &kind);
// The same, with extra run on the database after the warehouse data on first use.
Session *useWith(const QString &kind, const Seed &extra);
// Two receipts of 华彩化工: JH-R1 (主仓库: Y001 at 0.03 and Y002) and JH-R2 (副仓库: Y001);
// added once per database.
bool seedReceipts(const QString &connection);

} // namespace Fixture
