#pragma once

#include "basicscreens.h"
#include "clientsession.h"
#include "formulascreens.h"
#include "operationsscreens.h"
#include "salesscreens.h"
#include "warehousescreens.h"

// The client with every screen of its menus registered, as the program starts it.
inline void startClientWithEveryScreen()
{
    Fixture::startClient([] {
        Client::registerBasicScreens();
        Client::registerWarehouseScreens();
        Client::registerOperationsScreens();
        Client::registerFormulaScreens();
        Client::registerSalesScreens();
    });
}
