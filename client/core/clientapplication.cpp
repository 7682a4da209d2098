#include "clientapplication.h"

#include "clientapp.h"
#include "clientstyle.h"
#include "qttranslation.h"

#include <exception>

namespace Client {

ClientApplication::ClientApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("palvora"));
    setStyle(new ClientStyle);
    Common::installChineseQtTexts(this);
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
