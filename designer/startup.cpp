/*
 * Prepares a ready-to-show designer window in a fixed order: translation, dataset list, window,
 * then the optional template.
 */
#include "startup.h"

#include "datasetlist.h"
#include "designerwindow.h"
#include "qttranslation.h"

#include <QCoreApplication>

namespace Designer {

std::unique_ptr<DesignerWindow> startDesigner(const QString &listPath,
                                              const QStringList &arguments,
                                              QString *error,
                                              QString *warning)
{
    QtChinese::install(QCoreApplication::instance());
    QStringList datasets;
    // Without a usable list no window is built, since its constructor takes the datasets.
    if (!DatasetList::load(listPath, &datasets, error))
        return nullptr;
    auto window = std::make_unique<DesignerWindow>(datasets);
    QString problem;
    // The template is opened even if warning is null; failure still returns the window, and
    // arguments after the first are ignored.
    if (!arguments.isEmpty() && !window->openTemplate(arguments.first(), &problem) && warning)
        *warning = QStringLiteral("无法打开“%1”：%2").arg(arguments.first(), problem);
    return window;
}

} // namespace Designer
