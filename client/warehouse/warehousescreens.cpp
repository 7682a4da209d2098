#include "warehousescreens.h"

#include "inventoryscreen.h"
#include "purchasescreen.h"
#include "screens/entryregistry.h"
#include "screens/screenregistry.h"
#include "semifinishedmakescreen.h"
#include "shiftmovescreen.h"
#include "stockalarmscreen.h"
#include "stockqueryscreen.h"
#include "storagelossscreen.h"
#include "storeuntreadscreen.h"
#include "supplierquotepicker.h"
#include "supplierquotescreen.h"

namespace Client {

void registerWarehouseScreens()
{
    ScreenRegistry::add(ScreenRegistry::Storage, 0, [] { return new PurchaseScreen; });
    ScreenRegistry::add(ScreenRegistry::Storage, 1, [] { return new SemifinishedMakeScreen; });
    ScreenRegistry::add(ScreenRegistry::Storage, 2, [] { return new StorageLossScreen; });
    ScreenRegistry::add(ScreenRegistry::Storage, 3, [] { return new ShiftMoveScreen; });
    ScreenRegistry::add(ScreenRegistry::Storage, 4, [] { return new StockQueryScreen; });
    ScreenRegistry::add(ScreenRegistry::Storage, 5, [] { return new InventoryScreen; });
    ScreenRegistry::add(ScreenRegistry::Storage, 6, [] { return new StockAlarmScreen; });
    ScreenRegistry::add(ScreenRegistry::Storage, 7, [] { return new StoreUntreadScreen; });
    ScreenRegistry::add(ScreenRegistry::Storage, 8, [] { return new SupplierQuoteScreen; });
    EntryRegistry::add(EntryRegistry::SelectSupplierQuote, selectSupplierQuote);
}

} // namespace Client
