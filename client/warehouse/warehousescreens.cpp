/*
 * Fills two registries with factories: one for each warehouse screen and one entry for the
 * supplier quote picker. No screen is built while registering; a factory makes a new one, without
 * a parent, each time it is called.
 */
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
    // The lambdas capture nothing, so they stay usable after this function returns. A factory
    // hands out a plain pointer and keeps no copy of it, so ownership lies with the caller.
    ScreenRegistry::add(ScreenRegistry::Purchases, [] { return new PurchaseScreen; });
    ScreenRegistry::add(ScreenRegistry::SemifinishedMakes,
                        [] { return new SemifinishedMakeScreen; });
    ScreenRegistry::add(ScreenRegistry::StorageLosses, [] { return new StorageLossScreen; });
    ScreenRegistry::add(ScreenRegistry::ShiftMoves, [] { return new ShiftMoveScreen; });
    ScreenRegistry::add(ScreenRegistry::StockQuery, [] { return new StockQueryScreen; });
    ScreenRegistry::add(ScreenRegistry::Inventory, [] { return new InventoryScreen; });
    ScreenRegistry::add(ScreenRegistry::StockAlarm, [] { return new StockAlarmScreen; });
    ScreenRegistry::add(ScreenRegistry::PurchaseReturns, [] { return new StoreUntreadScreen; });
    ScreenRegistry::add(ScreenRegistry::SupplierQuotes, [] { return new SupplierQuoteScreen; });
    // A picker saves nothing.
    EntryRegistry::add(EntryRegistry::SelectSupplierQuote,
                       [](QString &row, DocumentSave *) { return selectSupplierQuote(row); });
}

} // namespace Client
