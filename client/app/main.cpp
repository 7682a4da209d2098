#include "basicscreens.h"
#include "clientapp.h"
#include "clientapplication.h"
#include "clientstate.h"
#include "forms/shareddata.h"
#include "formulascreens.h"
#include "operationsscreens.h"
#include "salesscreens.h"
#include "screens/logindialog.h"
#include "screens/mainwindow.h"
#include "warehousescreens.h"
#include "widgets/balloonhint.h"

int main(int argc, char *argv[])
{
    ClientApplication app(argc, argv);
    app.setApplicationVersion(QStringLiteral("7.5.1.8"));
    ClientApp::startUp(QCoreApplication::applicationFilePath());
    SharedData::instance();
    BalloonHint::install();
    registerBasicScreens();
    registerWarehouseScreens();
    registerOperationsScreens();
    registerFormulaScreens();
    registerSalesScreens();

    showLoginDialog();
    int result = 0;
    if (clientState().loginOK) {
        MainWindow window;
        window.show();
        result = app.exec();
    }
    ClientApp::shutDown();
    return result;
}
