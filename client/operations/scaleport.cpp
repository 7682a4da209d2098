/*
 * Maps COM names to Linux devices, reads the scale's settings and keeps one serial port alive
 * while its device comes and goes. Received bytes pass through readAvailable into the frame buffer
 * and leave as frameReceived. The timer and port errors both lead to deviceAnswers; when it fails,
 * lose closes the port, and m_lost makes watch try open on each tick until it succeeds. Connect to
 * the signals before awaitDevice, which emits lost at once.
 */
#include "scaleport.h"

#include "clientapp.h"
#include "clientstate.h"
#include "inifile.h"

#include <QDir>
#include <QEventLoop>
#include <QSerialPort>
#include <QTimer>

#include <cmath>
#include <optional>
#include <termios.h>

using namespace Common;

namespace Client {

namespace {

using ScalePortTable::FirstPort;
constexpr int LastPort = 64;

// Without a value, or with an empty list, configuredPaths falls back to the settings file.
std::optional<QStringList> &overriddenPaths()
{
    static std::optional<QStringList> paths;
    return paths;
}

bool configure(QSerialPort &port)
{
    // Called on an open port, where each setter reaches the device at once, so false means that
    // the device refused a setting.
    return port.setBaudRate(clientState().baudRate) && port.setDataBits(QSerialPort::Data8)
           && port.setParity(QSerialPort::NoParity) && port.setStopBits(QSerialPort::OneStop)
           && port.setFlowControl(QSerialPort::NoFlowControl);
}

} // namespace

namespace ScalePortTable {

int portNumber(const QString &name)
{
    if (!name.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive))
        return 0;
    bool ok = false;
    const int number = name.mid(3).toInt(&ok);
    return ok && number > 0 ? number : 0;
}

QStringList configuredPaths()
{
    if (overriddenPaths() && !overriddenPaths()->isEmpty())
        return *overriddenPaths();
    IniFile ini;
    if (!ini.load(ClientApp::settingsFilePath()))
        return {};
    const QString value = ini.value(QStringLiteral("Scale"), QStringLiteral("ScalePorts"));
    QStringList paths;
    // Blank parts are dropped and take no number: "/dev/a; ;/dev/b" makes /dev/a COM2 and /dev/b
    // COM3.
    for (const QString &path : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!path.trimmed().isEmpty())
            paths.append(path.trimmed());
    }
    return paths;
}

void setConfiguredPaths(const QStringList &paths)
{
    overriddenPaths() = paths;
}

QString devicePath(const QString &name)
{
    const int number = portNumber(name);
    if (number == 0)
        return {};
    const QStringList configured = configuredPaths();
    if (!configured.isEmpty()) {
        // COM2 is index 0. A number outside the list gives no path, with no fallback to the
        // built-in table.
        const int index = number - FirstPort;
        return index >= 0 && index < configured.size() ? configured.at(index) : QString();
    }
    // Device nodes are not regular files, so QDir::System is needed to list them.
    const QStringList adapters
        = QDir(QStringLiteral("/dev"))
              .entryList({QStringLiteral("ttyUSB*")}, QDir::System | QDir::Files, QDir::Name);
    // Counts by position in the sorted list: with two adapters, COM64 is the first, COM63 the
    // second, and COM62 falls through to /dev/ttyS61.
    const int adapter = LastPort - number;
    if (adapter >= 0 && adapter < adapters.size())
        return QStringLiteral("/dev/") + adapters.at(adapter);
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
}

} // namespace ScalePortTable

namespace ScaleSettings {

double emptyDrift()
{
    constexpr double Default = 1.0;
    IniFile ini;
    if (!ini.load(ClientApp::settingsFilePath()))
        return Default;
    bool ok = false;
    const double drift
        = ini.value(QStringLiteral("Scale"), QStringLiteral("EmptyDrift")).trimmed().toDouble(&ok);
    // "inf" parses as a number and passes the test for 0 or more, hence the check for a finite
    // value.
    return ok && drift >= 0 && std::isfinite(drift) ? drift : Default;
}

} // namespace ScaleSettings

bool probeSerialPort(const QString &name)
{
    const QString path = ScalePortTable::devicePath(name);
    if (path.isEmpty())
        return false;
    QSerialPort port;
    port.setPortName(path);
    if (!port.open(QIODevice::ReadOnly))
        return false;
    const bool ok = configure(port);
    // Discards bytes received during the probe; clearing needs the port still open.
    port.clear();
    port.close();
    return ok;
}

ScalePort::ScalePort(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_port(new QSerialPort(this))
    , m_watch(new QTimer(this))
{
    m_watch->setInterval(WatchInterval);
    connect(m_port, &QSerialPort::readyRead, this, &ScalePort::readAvailable);
    // A device that went away may report read errors without end, or nothing at all: each error
    // is a reason to look, not a proof. Queued: the port is closed outside its own notification.
    connect(
        m_port,
        &QSerialPort::errorOccurred,
        this,
        [this](QSerialPort::SerialPortError error) {
            // The port may have been closed between the error and this queued call; checking
            // isOpen avoids using a dead handle or reporting one loss twice.
            if (error != QSerialPort::NoError && m_port->isOpen() && !deviceAnswers())
                lose();
        },
        Qt::QueuedConnection);
    connect(m_watch, &QTimer::timeout, this, &ScalePort::watch);
}

ScalePort::~ScalePort()
{
    stop();
}

bool ScalePort::start()
{
    stop();
    if (!open())
        return false;
    m_watch->start();
    return true;
}

void ScalePort::awaitDevice()
{
    stop();
    // Set after stop, which resets it; watch then tries to open the port.
    m_lost = true;
    m_watch->start();
    emit lost();
}

bool ScalePort::open()
{
    // Looked up on every attempt, so a lone adapter that returns under another ttyUSB number is
    // still found.
    const QString path = ScalePortTable::devicePath(m_name);
    if (path.isEmpty())
        return false;
    m_port->setPortName(path);
    if (!m_port->open(QIODevice::ReadOnly))
        return false;
    if (!configure(*m_port)) {
        m_port->close();
        return false;
    }
    return true;
}

void ScalePort::stop()
{
    m_watch->stop();
    m_lost = false;
    if (m_port->isOpen())
        m_port->close();
    m_buffer.clear();
    m_readingSeen = false;
}

// A terminal whose line settings can no longer be read is gone: an unplugged adapter, or a
// pseudo-terminal whose other end closed, is hung up, and reading it only gives end of file.
bool ScalePort::deviceAnswers() const
{
    termios settings{};
    return ::tcgetattr(int(m_port->handle()), &settings) == 0;
}

void ScalePort::watch()
{
    if (!m_lost) {
        if (m_port->isOpen() && !deviceAnswers())
            lose();
    } else if (open()) {
        // Cleared before the signal, so receivers already see the port as recovered.
        m_lost = false;
        emit restored();
    }
}

void ScalePort::lose()
{
    // The timer keeps running, unlike in stop, so that watch can reopen the port. Clearing the
    // buffer keeps half a reading from joining bytes that arrive after the reconnection.
    m_port->close();
    m_buffer.clear();
    m_lost = true;
    emit lost();
}

bool ScalePort::waitForReading(int ms)
{
    m_readingSeen = false;
    if (!isOpen())
        return false;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // A nested event loop keeps the port being read meanwhile. Frames that are no reading do not
    // end the wait, and neither does a lost device: the timeout does.
    const QMetaObject::Connection seen = connect(this, &ScalePort::frameReceived, &loop, [&] {
        if (m_readingSeen)
            loop.quit();
    });
    loop.exec();
    disconnect(seen);
    return m_readingSeen;
}

bool ScalePort::isOpen() const
{
    return m_port->isOpen();
}

void ScalePort::readAvailable()
{
    const QList<QString> frames = m_buffer.feed(m_port->readAll());
    for (const QString &frame : frames) {
        // Set before the signal, because waitForReading checks the flag in its slot; frames that
        // are no reading are still reported.
        if (ScaleReading::parse(frame).valid)
            m_readingSeen = true;
        emit frameReceived(frame);
    }
}

} // namespace Client
