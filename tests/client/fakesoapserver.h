#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A stand-in for the web service on a free loopback port: records each SOAP call and answers
// what the test's handler says (a reply, a fault, garbage, or nothing at all).
class FakeSoapServer : public QObject
{
    Q_OBJECT

public:
    struct Call
    {
        QString path;
        QByteArray soapAction;
        QString operation;
        QMap<QString, QString> parts;
    };
    struct Answer
    {
        int status = 200;
        QByteArray body;
        bool silent = false; // never answers
        int delayMs = 0;     // answers after this long
    };
    using Handler = std::function<Answer(const Call &)>;

    FakeSoapServer();

    QString host() const; // "127.0.0.1:<port>"
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<Call> &calls() const { return m_calls; }
    int count(const QString &operation) const;
    void clearCalls() { m_calls.clear(); }

    static Answer reply(const QString &operation, const QList<QPair<QString, QString>> &parts);
    static Answer fault(const QString &text);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    QTcpServer m_server;
    Handler m_handler;
    QList<Call> m_calls;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
