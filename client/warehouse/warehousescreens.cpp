#include "warehousescreens.h"

#include "purchasescreen.h"
#include "screens/screenregistry.h"

void registerWarehouseScreens()
{
    ScreenRegistry::add(ScreenRegistry::Storage, 0, [] { return new PurchaseScreen; });
}
