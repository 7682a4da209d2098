/*
 * Starts the designer and shows its window, or reports the error on stderr and in a message box
 * and returns 1. A warning does not stop the start; it appears over the window already shown.
 */
#include "datasetlist.h"
#include "designerwindow.h"
#include "startup.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

using namespace Designer;

// layoro [template.fr3]: opens the template in the designer with the dataset names listed in
// layoro.txt beside the program.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("layoro"));

    QString error;
    QString warning;
    // The application object must exist first, as the program path and the arguments come from it.
    // mid(1) drops the program name.
    const auto window = startDesigner(DatasetList::pathFor(QCoreApplication::applicationFilePath()),
                                      app.arguments().mid(1),
                                      &error,
                                      &warning);
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        QMessageBox::critical(nullptr, QStringLiteral("Layoro"), error);
        return 1;
    }
    window->show();
    if (!warning.isEmpty())
        QMessageBox::warning(window.get(), QStringLiteral("提示"), warning);
    return app.exec();
}
