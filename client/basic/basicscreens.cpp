#include "basicscreens.h"

#include "customerscreen.h"
#include "dutyscreen.h"
#include "materielscreen.h"
#include "models/materielmodel.h"
#include "models/semifinishedmodel.h"
#include "screens/entryregistry.h"
#include "screens/screenregistry.h"
#include "semifinishedscreen.h"
#include "storehousescreen.h"
#include "supplierscreen.h"
#include "unitsscreen.h"

void registerBasicScreens()
{
    ScreenRegistry::add(ScreenRegistry::Basic, 0, [] { return new StoreHouseScreen; });
    ScreenRegistry::add(ScreenRegistry::Basic, 1, [] { return new UnitsScreen; });
    ScreenRegistry::add(ScreenRegistry::Basic, 2, [] { return new MaterielScreen; });
    ScreenRegistry::add(ScreenRegistry::Basic, 3, [] { return new SemifinishedScreen; });
    ScreenRegistry::add(ScreenRegistry::Basic, 4, [] { return new CustomerScreen; });
    ScreenRegistry::add(ScreenRegistry::Basic, 5, [] { return new SupplierScreen; });
    ScreenRegistry::add(ScreenRegistry::Basic, 6, [] { return new DutyScreen; });

    // The material picker's "新增物料" opens these dialogs.
    EntryRegistry::add(EntryRegistry::NewMateriel, newMateriel, MaterielModel::FunctionCode);
    EntryRegistry::add(
        EntryRegistry::NewSemifinished, newSemifinished, SemifinishedModel::FunctionCode);
}
