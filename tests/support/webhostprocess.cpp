/*
 * Runs a webhost program for a test and talks to it as clients would. The start lays out a folder
 * with the service library and settings files, then launches the host, which picks its own port
 * and reports it on standard output. Single requests go out through the two free functions, while
 * the SOAP driver keeps a Python child and exchanges one JSON line each way per call.
 */
#include "webhostprocess.h"

#include "serverprocess.h"
#include "testfiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

namespace {

const char *Python = "/usr/bin/python3";

} // namespace

WebHostProcess::~WebHostProcess()
{
    stop();
}

bool WebHostProcess::start(const QStringList &serviceSettings,
                           qint64 maxRequestBytes,
                           const QStringList &hostSettings)
{
    const QDir dir(m_dir.path());
    // QFile::copy does not overwrite, so start() succeeds once per object; a further run on the
    // same folder goes through restart().
    if (!QFile::copy(ServerProcess::binDir() + "/libTintoraWeb.so",
                     dir.filePath("libTintoraWeb.so")))
        return false;
    // Without settings the service has no file (an empty one stops the host).
    if (!serviceSettings.isEmpty()
        && !TestFiles::writeText(dir.filePath("TintoraSvr.ini"),
                                 "[Information]\n" + serviceSettings.join(u'\n') + u'\n'))
        return false;
    // The first arg() fills %1 with a whole line or nothing, and the second fills %2 and %3 in one
    // pass, so a "%1" inside the path or the test's lines is not replaced. Port=0 lets the system
    // choose a free port.
    if (!TestFiles::writeText(
            dir.filePath("webhost.ini"),
            // The first value of a key counts: the test's own lines come first.
            QStringLiteral("[WebHost]\n%3\nAddress=127.0.0.1\nPort=0\nThreads=32\n"
                           "%1Folder=%2\n")
                .arg(maxRequestBytes > 0
                         ? QStringLiteral("MaxRequestBytes=%1\n").arg(maxRequestBytes)
                         : QString())
                .arg(dir.path(), hostSettings.join(u'\n'))))
        return false;
    return launch(dir.filePath("webhost.ini"));
}

bool WebHostProcess::restart()
{
    stop();
    return launch(m_hostIni, m_program);
}

bool WebHostProcess::launch(const QString &hostIni, const QString &program)
{
    m_hostIni = hostIni;
    m_program = program;
    // Cleared so that a failed launch does not leave the previous run's port behind.
    m_port = 0;
    m_process.setProcessChannelMode(m_keepErrors ? QProcess::SeparateChannels
                                                 : QProcess::ForwardedErrorChannel);
    m_process.setWorkingDirectory(QFileInfo(hostIni).absolutePath());
    m_process.start(program.isEmpty() ? ServerProcess::binDir() + "/webhost" : program, {hostIni});
    // Until the host says where it listens or ends; the deadline only catches a host that hangs.
    const QDeadlineTimer deadline(ServerProcess::StartTimeoutMs);
    if (!m_process.waitForStarted(int(deadline.remainingTime())))
        return false;
    // "webhost: listening on 127.0.0.1:<port>, ..."
    static const QRegularExpression listening(QStringLiteral("listening on [^ ]+:(\\d+),"));
    // Lines already buffered are taken first, since waiting reports only new data. The wait fails
    // when the host ends or the deadline passes, and that ends the loop.
    while (m_process.canReadLine()
           || m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
        const QString line = QString::fromUtf8(m_process.readLine());
        const auto match = listening.match(line);
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            return true;
        }
    }
    return false;
}

void WebHostProcess::stop()
{
    // Makes the call harmless for a host that never started or has already ended, as the
    // destructor and restart() need.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // The host gets 15 seconds to end by itself before it is killed.
    if (!m_process.waitForFinished(15000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QString WebHostProcess::serviceUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/WebService/TintoraWeb.dll").arg(m_port);
}

HttpReply httpRequest(const QString &url, const QByteArray &body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    QNetworkReply *reply;
    if (body.isEmpty()) {
        reply = manager.get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "text/xml; charset=utf-8");
        reply = manager.post(request, body);
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Bounds the wait at 60 seconds. A request without a response by then has no status attribute,
    // so status stays 0, as it does when the connection fails.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpReply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    delete reply;
    return result;
}

int chunkedPost(const QString &url, const QByteArray &body)
{
    const QUrl target(url);
    QTcpSocket socket;
    socket.connectToHost(target.host(), quint16(target.port()));
    // A result of 0 stands for no connection here, and further down for no status line within the
    // wait.
    if (!socket.waitForConnected(10000))
        return 0;
    socket.write("POST " + target.path(QUrl::FullyEncoded).toLatin1()
                 + " HTTP/1.1\r\nHost: " + target.authority().toLatin1()
                 + "\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n");
    for (qsizetype at = 0; at < body.size(); at += 4096) {
        const QByteArray chunk = body.mid(at, 4096);
        // Each chunk is led by its size in hexadecimal: a body of 10000 bytes goes out as 1000,
        // 1000 and 710 (4096, 4096 and 1808 bytes).
        socket.write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
    }
    // The chunk of size zero ends the body; an empty body consists of it alone.
    socket.write("0\r\n\r\n");
    // The host may answer before it has read the whole body.
    QByteArray head;
    while (!head.contains("\r\n") && (socket.bytesAvailable() || socket.waitForReadyRead(10000)))
        head += socket.readAll();
    // "HTTP/1.1 413 Payload Too Large"
    return head.split(' ').value(1).toInt();
}

SoapDriver::~SoapDriver()
{
    if (m_process.state() != QProcess::NotRunning) {
        // End of input lets the child finish its reading; it is killed if it still runs after 10
        // seconds.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
}

bool SoapDriver::available()
{
    // Zero means that the import worked; a missing interpreter gives a negative result and a
    // missing module a nonzero exit code.
    return QProcess::execute(QLatin1String(Python), {"-c", "import zeep"}) == 0;
}

bool SoapDriver::start(const QString &wsdlUrl)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(
        QLatin1String(Python),
        {qEnvironmentVariable("TINTORA_SOURCE_DIR") + "/tests/webservice/soapdriver.py", wsdlUrl});
    // The child's first line is its readiness report. It has to be consumed here, or the first
    // call() would take it for its answer.
    return m_process.waitForStarted(10000) && readLine().value("ok").toBool();
}

QJsonObject SoapDriver::call(const QString &operation, const QJsonObject &args)
{
    const QJsonObject call{{"op", operation}, {"args", args}};
    // Compact JSON has no line breaks, and those inside strings are escaped, so the newline marks
    // the end of the call.
    m_process.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
    return readLine();
}

QJsonObject SoapDriver::readLine()
{
    // After 60 seconds without output, or when the child ends, the object is empty; its "ok" then
    // reads as false, like a failure.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(60000))
            return {};
    }
    return QJsonDocument::fromJson(m_process.readLine()).object();
}
