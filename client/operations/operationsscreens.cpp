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
    ScreenRegistry::add(ScreenRegistry::Production, 0, [] { return new ProductionScreen; });
    ScreenRegistry::add(ScreenRegistry::Production, 1, [] { return new ProductionLossScreen; });
    ScreenRegistry::add(ScreenRegistry::Production, 2, [] { return new ProductionQueryScreen; });
    ScreenRegistry::add(ScreenRegistry::Production, 3, [] { return new WeighingBoard; });
    EntryRegistry::add(EntryRegistry::NewProduction, newProduction, ProductionModel::FunctionCode);
}

} // namespace Client
