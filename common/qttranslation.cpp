#include "qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace Common {

bool installChineseQtTexts(QCoreApplication *application)
{
    // Once per process: every program and every window that needs the texts may ask.
    static const bool installed = [application] {
        auto *translator = new QTranslator(application);
        if (!translator->load(QLocale(QLocale::Chinese, QLocale::China),
                              QStringLiteral("qtbase"),
                              QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            delete translator;
            return false;
        }
        return QCoreApplication::installTranslator(translator);
    }();
    return installed;
}

} // namespace Common
