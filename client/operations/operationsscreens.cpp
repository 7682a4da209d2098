/*
 * Makes the production screens and the entry routine for a new production order known to the
 * registries, so that other code can open them by key.
 */
#include "operationsscreens.h"

#include "productiondialog.h"
#include "productionlossscreen.h"
#include "productionqueryscreen.h"
#include "productionscreen.h"
#include "screens/entryregistry.h"
#include "screens/screenregistry.h"
#include "weighingboard.h"

namespace Client {

void registerOperationsScreens()
{
    // The registry receives a factory, not a screen: each widget is built when its lambda is
    // called, not during registration.
    ScreenRegistry::add(ScreenRegistry::Productions, [] { return new ProductionScreen; });
    ScreenRegistry::add(ScreenRegistry::ProductionLosses, [] { return new ProductionLossScreen; });
    ScreenRegistry::add(ScreenRegistry::ProductionQuery, [] { return new ProductionQueryScreen; });
    ScreenRegistry::add(ScreenRegistry::Weighing, [] { return new WeighingBoard; });
    EntryRegistry::add(EntryRegistry::NewProduction, newProduction, ProductionModel::FunctionCode);
}

} // namespace Client
