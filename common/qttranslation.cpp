/*
 * Loads Qt's Chinese catalogue and lays a small translator over it for three folder-kind words. Qt
 * asks the translator installed last first, so the small one answers ahead of the catalogue and
 * passes on whatever it does not know.
 */
#include "qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace Common {

namespace {

// Texts of Qt's file dialogs that its Chinese translation lacks (the kind of a folder).
class MissingQtTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    QString translate(const char *context,
                      const char *sourceText,
                      const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        if (qstrcmp(sourceText, "Folder") == 0)
            return QStringLiteral("文件夹");
        if (qstrcmp(sourceText, "Drive") == 0)
            return QStringLiteral("驱动器");
        if (qstrcmp(sourceText, "Unknown") == 0)
            return QStringLiteral("未知");
        // A null string means no translation here, so Qt goes on to the catalogue; an empty but
        // non-null one would end the search.
        return QString();
    }

    // With no file loaded the base class reports empty, and installTranslator() would then return
    // false.
    bool isEmpty() const override { return false; }
};

} // namespace

// The first call decides: later ones return its result, even a failure, and ignore their argument.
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
        return QCoreApplication::installTranslator(translator)
               && QCoreApplication::installTranslator(new MissingQtTexts(application));
    }();
    return installed;
}

} // namespace Common
