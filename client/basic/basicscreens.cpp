#include "basicscreens.h"

#include "accountscreen.h"
#include "companydialog.h"
#include "customerscreen.h"
#include "dutyscreen.h"
#include "materielscreen.h"
#include "models/materielmodel.h"
#include "models/semifinishedmodel.h"
#include "optionsdialog.h"
#include "reportsetscreen.h"
#include "screens/entryregistry.h"
#include "screens/mainwindow.h"
#include "screens/screenregistry.h"
#include "semifinishedscreen.h"
#include "storehousescreen.h"
#include "supplierscreen.h"
#include "unitsscreen.h"
#include "userlogscreen.h"

namespace Client {

void registerBasicScreens()
{
    using G = ScreenRegistry::Group;
    ScreenRegistry::add(G::System, 0, [] { return new AccountScreen; });
    ScreenRegistry::add(G::System, 1, [] { return new CompanyDialog; });
    ScreenRegistry::add(G::System, 2, [] { return new UserLogScreen; });
    ScreenRegistry::add(G::System, 3, [] { return new AutoNumberDialog; });
    ScreenRegistry::add(G::System, 4, [] { return new OptionsDialog; });
    ScreenRegistry::add(G::ReportHeader, 0, [] { return new ReportSetScreen; });
    MainWindow::setPasswordEditor(editPassword);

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
    // A receipt whose supplier is not on file offers this dialog.
    EntryRegistry::add(EntryRegistry::NewSupplier, newSupplier, SupplierModel::FunctionCode);
}

} // namespace Client
