/*
 * Starts the desktop client: creates the application object, sets its version and hands
 * ClientProgram::run the program's path and a callback that registers the groups of screens.
 */
#include "basicscreens.h"
#include "clientapplication.h"
#include "clientprogram.h"
#include "formulascreens.h"
#include "operationsscreens.h"
#include "salesscreens.h"
#include "warehousescreens.h"

using namespace Client;

int main(int argc, char *argv[])
{
    ClientApplication app(argc, argv);
    app.setApplicationVersion(QStringLiteral("7.5.1.8"));
    return ClientProgram::run(QCoreApplication::applicationFilePath(), [] {
        registerBasicScreens();
        registerWarehouseScreens();
        registerOperationsScreens();
        registerFormulaScreens();
        registerSalesScreens();
    });
}
