#pragma once

#include "scaleframe.h"

#include <QObject>
#include <QStringList>

class QSerialPort;
class QTimer;

namespace Client {

// Where the scale's port names lead. The search names ports "COM2" to "COM64"; on this system
// COMn is the device /dev/ttyS{n-1}, except that USB serial adapters (/dev/ttyUSB0, 1, ...) take
// the numbers from COM64 downwards, so the search tries them first. The setting ScalePorts
// (section "Scale" of the settings file, paths separated by ';') replaces that table: its paths
// are COM2, COM3, ... in the order listed.
namespace ScalePortTable {

// The first port the search tries last, and the name of the first path of the setting.
constexpr int FirstPort = 2;

// The number of a port name ("COM7" -> 7), 0 for any other text.
int portNumber(const QString &name);
// The device path of a port name; empty when the table has none.
QString devicePath(const QString &name);
// The paths of the setting, or an empty list when it is not set.
QStringList configuredPaths();
// Replaces the paths of the setting for this run (an empty list: read the settings file again).
void setConfiguredPaths(const QStringList &paths);

} // namespace ScalePortTable

namespace ScaleSettings {

// Readings up to this weight (grams, setting EmptyDrift of section "Scale") are an empty scale:
// an empty scale drifts a little around zero. 1 g when not set or not a number of 0 or more.
double emptyDrift();

} // namespace ScaleSettings

// Opens the port read-only with the scale's line settings (the baud rate of the settings, 8 data
// bits, no parity, one stop bit, no flow control) and closes it again: true when the device
// exists and takes the settings, whether or not a scale is sending.
bool probeSerialPort(const QString &name);

// One open scale port: reads whatever arrives, joins split reads into whole frames and reports
// each frame on the main thread. Once a second, and on every error of the port, it checks that
// the device still answers: a device that went away (the scale's cable or adapter unplugged) is
// reported lost, closed, and opened again under its path, once a second, until it is back.
class ScalePort : public QObject
{
    Q_OBJECT
public:
    static constexpr int WatchInterval = 1000; // milliseconds

    explicit ScalePort(const QString &name, QObject *parent = nullptr);
    ~ScalePort() override;

    QString name() const { return m_name; }
    // Opens the port with the scale's line settings; false when it cannot be opened.
    bool start();
    // Waits for a device that is missing: reported lost now, and opened once it is there.
    void awaitDevice();
    void stop();
    bool isOpen() const;
    // Waits up to ms milliseconds for a scale reading on the open port; true when one arrives
    // meanwhile. The frames read meanwhile are reported as always.
    bool waitForReading(int ms);

signals:
    void frameReceived(const QString &frame);
    void lost();
    void restored();

private:
    bool open();
    bool deviceAnswers() const;
    void readAvailable();
    void watch();
    void lose();

    QString m_name;
    QSerialPort *m_port;
    QTimer *m_watch;
    bool m_lost = false;
    ScaleFrameBuffer m_buffer;
    bool m_readingSeen = false;
};

} // namespace Client
