#include "operationsscreens.h"

#include "screens/screenregistry.h"
#include "weighingboard.h"

void registerOperationsScreens()
{
    ScreenRegistry::add(ScreenRegistry::Production, 3, [] { return new WeighingBoard; });
}
