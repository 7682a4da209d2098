#include "basicscreens.h"

#include "customerscreen.h"
#include "screens/screenregistry.h"

void registerBasicScreens()
{
    ScreenRegistry::add(ScreenRegistry::Basic, 4, [] { return new CustomerScreen; });
}
