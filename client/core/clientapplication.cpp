#include "clientapplication.h"

#include "clientapp.h"
#include "clientstyle.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <exception>

namespace Client {

ClientApplication::ClientApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("palvora"));
    setStyle(new ClientStyle);
    // Qt's own texts (standard buttons, print preview, print and file dialogs) in Chinese.
    auto *translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China),
                         QStringLiteral("qtbase"),
                         QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
}

bool ClientApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ClientApp::appendLog(QString::fromUtf8(error.what()));
    } catch (...) {
        ClientApp::appendLog(QStringLiteral("未知错误"));
    }
    return false;
}

} // namespace Client
