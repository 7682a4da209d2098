// A stand-in server program for the launch test: started with -EMBEDDING, it serves on the
// registered port and ends when its last session ends (or after a while without any).
#include "rpcregistration.h"
#include "rpcserver.h"

#include <QCoreApplication>
#include <QTimer>

using namespace Rpc;

namespace {

class EchoSession : public RpcSession
{
public:
    bool process(const QString &params, QString &result) override
    {
        result = QStringLiteral("embedded:") + params;
        return true;
    }
    bool request(const QString &, QString &) override { return false; }
    bool dataSynch(const QString &, const QString &) override { return false; }
    bool sendAttachment(const QString &, const QByteArray &) override { return false; }
    bool getAttachment(const QString &, QByteArray &) override { return false; }
    bool acceptsLargeFrames(const QString &) const override { return false; }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::optional<RpcRegistration> registration = RpcRegistration::readDefault();
    if (!app.arguments().contains(QStringLiteral("-EMBEDDING")) || !registration)
        return 2;
    RpcServer server([](const QString &) { return std::make_unique<EchoSession>(); });
    if (!server.listen(QHostAddress::LocalHost, registration->port))
        return 3;
    QObject::connect(&server, &RpcServer::sessionEnded, &app, [&server] {
        if (server.sessionCount() == 0)
            QCoreApplication::quit();
    });
    QTimer::singleShot(30000, &app, [&server] {
        if (server.sessionCount() == 0)
            QCoreApplication::quit();
    });
    return app.exec();
}
