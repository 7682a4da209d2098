#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A webhost program on a free loopback port, serving a copy of libTintoraWeb.so from a folder
// of its own with the given TintoraSvr.ini lines (section "Information").
class WebHostProcess
{
public:
    ~WebHostProcess();

    // hostSettings: further lines of webhost.ini's section "WebHost" ("Threads=4", ...);
    // maxRequestBytes 0 keeps the host's default.
    bool start(const QStringList &serviceSettings,
               qint64 maxRequestBytes = 1000000,
               const QStringList &hostSettings = {});
    // Starts webhost again on the files start() wrote (a new port).
    bool restart();
    // Starts a webhost program (the built one when empty) on a settings file of one's own.
    bool launch(const QString &hostIni, const QString &program = {});
    int port() const { return m_port; }
    void stop();
    QProcess &process() { return m_process; }
    // Keeps what the next launch writes to its error output for errorOutput() instead of passing
    // it on to the test's.
    void keepErrorOutput() { m_keepErrors = true; }
    QByteArray errorOutput() { return m_process.readAllStandardError(); }
    // "http://127.0.0.1:<port>/WebService/TintoraWeb.dll"
    QString serviceUrl() const;
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_hostIni;
    QString m_program;
    QProcess m_process;
    int m_port = 0;
    bool m_keepErrors = false;
};

struct HttpReply
{
    int status = 0;
    QByteArray body;
};

// One plain HTTP request (the body is sent as text/xml when not empty).
HttpReply httpRequest(const QString &url, const QByteArray &body = {});
// A POST whose body is sent in chunks of 4 KiB without a declared length; the reply's status.
int chunkedPost(const QString &url, const QByteArray &body);

// The python3-zeep client of soapdriver.py, fed one call at a time.
class SoapDriver
{
public:
    ~SoapDriver();
    static bool available(); // python3 with zeep is installed

    bool start(const QString &wsdlUrl);
    // {"ok": true, "result": {"return": ..., <in/out parts>}} or {"ok": false, "fault": text}.
    // Byte values travel as {"base64": text}.
    QJsonObject call(const QString &operation, const QJsonObject &args);

private:
    QJsonObject readLine();
    QProcess m_process;
};
