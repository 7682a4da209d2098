#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QTcpSocket;
class ReplyReader;

// How a client at a loopback address reaches its server: corvesta's RPC (a Connect, then
// Process calls), or webhost's SOAP Process calls, from the address itself or through a trusted
// proxy at 127.0.0.1 that names the address in a PROXY v1 header.
enum class Wire { Rpc, Soap, SoapProxied };

// Connects from address (a loopback address of its own) and logs uid in, blocking; the reply's
// token (empty when refused or closed; the refusal or error then in *error) and the milliseconds
// from the connection's start to the login's answer in *ms.
QString loginFrom(const QString &address,
                  quint16 port,
                  const QString &uid,
                  const QString &password,
                  double *ms,
                  QString *error = nullptr,
                  Wire wire = Wire::Rpc);

// A client at a loopback address of its own (127.0.0.x) that guesses passwords as a crowd of
// guessers does: wrong passwords, one after another, for each account in turn (perAccount each),
// over a connection it opens again whenever the server closes it, until the server has checked
// them all. Counts the checked ones (refused as a wrong password, not as locked) in checked.
// Runs on the event loop of the thread that made it.
class PasswordGuesser
{
public:
    PasswordGuesser(const QString &address,
                    quint16 port,
                    const QStringList &accounts,
                    int perAccount,
                    std::atomic<int> &checked,
                    Wire wire = Wire::Rpc);
    ~PasswordGuesser();
    PasswordGuesser(const PasswordGuesser &) = delete;
    PasswordGuesser &operator=(const PasswordGuesser &) = delete;

    // A guess was sent.
    bool sent() const { return m_sent > 0; }
    // A guess was checked: the server counts the address as failing.
    bool refused() const { return m_checkedHere > 0; }

private:
    void open();
    void read();
    void guess();
    bool done() const;

    QString m_address;
    quint16 m_port;
    QStringList m_accounts;
    int m_perAccount;
    std::atomic<int> &m_checked;
    Wire m_wire;
    QObject m_life; // what the guesser queues for itself goes with it
    std::unique_ptr<QTcpSocket> m_socket;
    std::unique_ptr<ReplyReader> m_reader;
    int m_sent = 0;
    int m_checkedHere = 0;
};
