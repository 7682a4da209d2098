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
    ScreenRegistry::add(ScreenRegistry::Accounts, [] { return new AccountScreen; });
    ScreenRegistry::add(ScreenRegistry::Company, [] { return new CompanyDialog; });
    ScreenRegistry::add(ScreenRegistry::UserLog, [] { return new UserLogScreen; });
    ScreenRegistry::add(ScreenRegistry::AutoNumbers, [] { return new AutoNumberDialog; });
    ScreenRegistry::add(ScreenRegistry::Options, [] { return new OptionsDialog; });
    ScreenRegistry::add(ScreenRegistry::ReportHeaders, [] { return new ReportSetScreen; });
    MainWindow::setPasswordEditor(editPassword);

    ScreenRegistry::add(ScreenRegistry::Warehouses, [] { return new StoreHouseScreen; });
    ScreenRegistry::add(ScreenRegistry::Units, [] { return new UnitsScreen; });
    ScreenRegistry::add(ScreenRegistry::Materiels, [] { return new MaterielScreen; });
    ScreenRegistry::add(ScreenRegistry::Semifinished, [] { return new SemifinishedScreen; });
    ScreenRegistry::add(ScreenRegistry::Customers, [] { return new CustomerScreen; });
    ScreenRegistry::add(ScreenRegistry::Suppliers, [] { return new SupplierScreen; });
    ScreenRegistry::add(ScreenRegistry::Duties, [] { return new DutyScreen; });

    // The material picker's "新增物料" opens these dialogs.
    EntryRegistry::add(EntryRegistry::NewMateriel, newMateriel, MaterielModel::FunctionCode);
    EntryRegistry::add(
        EntryRegistry::NewSemifinished, newSemifinished, SemifinishedModel::FunctionCode);
    // A receipt whose supplier is not on file offers this dialog.
    EntryRegistry::add(EntryRegistry::NewSupplier, newSupplier, SupplierModel::FunctionCode);
}

} // namespace Client
