#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace Designer {

class DesignerWindow;

// The program's start: puts Qt's own texts (buttons, file, font and colour dialogs, the preview)
// in Chinese, reads (or creates) the dataset list, then builds the designer with the template
// named by the first argument. Null with the error when the list holds a name that cannot be
// used; the window is then never built. warning is set when the template exists but cannot be
// read (the designer then starts with an empty report).
std::unique_ptr<DesignerWindow> startDesigner(const QString &listPath,
                                              const QStringList &arguments,
                                              QString *error,
                                              QString *warning);

} // namespace Designer
