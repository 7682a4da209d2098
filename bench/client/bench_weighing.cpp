// The weighing board under a scale that streams 50 frames a second, against a real server on
// SQLite and (when TINTORA_TEST_PG is set) PostgreSQL. The scale is a pair of pseudo-terminals
// linked by socat: the board opens one end as its configured port, and a feeder process (this
// program run with --feed) writes the frames into the other on a fixed 20 ms schedule, so the
// writing costs the board's process nothing.
//   - Stable weights that match no line of the order, for the whole stream: the board's CPU per
//     second of stream and its memory growth, against the CPU of reading the same frames from
//     the pseudo-terminal alone (a socket notifier and read(), measured first in the same run).
//   - Weighings: cycles of 2 s (the empty scale, the filler poured, a stable weight held for
//     0.6 s), each stable weight higher than the one before and within the filler line: the delay
//     between the stream's end and its last weight stored, against the delay of a single weighing
//     without a stream, and whether any weight was stored after a higher (newer) one.
//
//   build/bin/bench_weighing [seconds]     (60 by default; offscreen unless QT_QPA_PLATFORM is set)

#include "benchtable.h"
#include "clientapp.h"
#include "clientsession.h"
#include "dialogrunner.h"
#include "operationsfixture.h"
#include "portsearchdialog.h"
#include "scaleport.h"
#include "testdatabase.h"
#include "weighingboard.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

using namespace Client;

namespace {

constexpr int FrameMs = 20; // 50 frames a second
constexpr int CycleFrames = 100;
constexpr double FirstWeight = 481.0; // the filler line is planned at 500 g, within 20 g
constexpr double WeightStep = 0.5;

qint64 nowMs()
{
    timespec now{}; // the monotonic clock, shared by the feeder and the board's process
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toDouble() * sysconf(_SC_PAGESIZE) / 1048576.0;
}

QByteArray stable(double grams)
{
    return QStringLiteral("ST,NT,+%1g\r\n").arg(grams, 7, 'f', 2).toLatin1();
}

// The feeder: writes the frames of a mode into the pseudo-terminal for the seconds given, each
// frame at its own time from the start, and prints "w <weight> <ms>" for the first frame of each
// stable weighing and "end <ms>" after the last frame (the monotonic clock's milliseconds).
int feed(const QString &path, const QString &mode, int seconds)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOCTTY);
    if (fd < 0)
        return 1;
    const int frames = seconds * 1000 / FrameMs;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (int frame = 0; frame < frames; ++frame) {
        const qint64 at
            = qint64(start.tv_sec) * 1000000000 + start.tv_nsec + qint64(frame) * FrameMs * 1000000;
        const timespec when{time_t(at / 1000000000), long(at % 1000000000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr);
        QByteArray bytes;
        if (mode == QLatin1String("stray")) {
            bytes = stable(200.0 + (frame % 200) * 0.5);
        } else {
            const int cycle = frame / CycleFrames;
            const int step = frame % CycleFrames;
            if (step < 10) {
                bytes = "ST,NT,+  0.000kg\r\n";
            } else if (step < 70) {
                bytes = QStringLiteral("US,GS,+%1g\r\n")
                            .arg(FirstWeight * (step - 10) / 60.0, 7, 'f', 2)
                            .toLatin1();
            } else {
                const double weight = FirstWeight + WeightStep * cycle;
                bytes = stable(weight);
                if (step == 70)
                    std::printf("w %.2f %lld\n", weight, nowMs());
            }
        }
        if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
            return 1;
    }
    std::printf("end %lld\n", nowMs());
    std::fflush(stdout);
    ::close(fd);
    return 0;
}

// The growth of the memory from before to after, judged by its goal of 2 MiB at most; memory
// given back is a growth below zero.
void growthRow(const QString &name, double before, double after)
{
    const double growth = after - before;
    BenchTable::judgedRow(name,
                          BenchTable::figure(growth, QStringLiteral("MiB")),
                          BenchTable::figure(before, QStringLiteral("MiB")),
                          QString::number(after / before, 'f', 3),
                          QStringLiteral("<= 2 MiB"),
                          before > 0 && growth <= 2 ? BenchTable::Verdict::Met
                                                    : BenchTable::Verdict::Failed);
}

// The scale: socat's pair of pseudo-terminals, the board's end under a link of its own.
class Scale
{
public:
    bool start()
    {
        m_socat.start(QStringLiteral("socat"),
                      {QStringLiteral("PTY,link=%1,raw,echo=0").arg(port()),
                       QStringLiteral("PTY,link=%1,raw,echo=0").arg(feedPath())});
        if (!m_socat.waitForStarted())
            return false;
        QElapsedTimer waited;
        waited.start();
        while (!(QFile::exists(port()) && QFile::exists(feedPath())) && waited.elapsed() < 5000)
            QTest::qWait(20);
        // Held open, so that the feeder's end closing does not end socat.
        m_feed = ::open(QFile::encodeName(feedPath()).constData(), O_RDWR | O_NOCTTY);
        return m_feed >= 0;
    }
    ~Scale()
    {
        if (m_feed >= 0)
            ::close(m_feed);
        m_socat.terminate();
        m_socat.waitForFinished();
    }
    QString port() const { return m_dir.filePath(QStringLiteral("scale")); }
    QString feedPath() const { return m_dir.filePath(QStringLiteral("feed")); }
    void write(const QByteArray &bytes) const
    {
        if (::write(m_feed, bytes.constData(), size_t(bytes.size())) != bytes.size())
            std::fprintf(stderr, "the scale took no frame\n");
    }

    // Runs the feeder for a mode, the event loop turning meanwhile; its output.
    QList<QByteArray> stream(const QString &mode, int seconds) const
    {
        QProcess feeder;
        feeder.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--feed"), feedPath(), mode, QString::number(seconds)});
        QElapsedTimer waited;
        waited.start();
        while (feeder.state() != QProcess::NotRunning && waited.elapsed() < seconds * 1000 + 10000)
            QTest::qWait(50);
        if (feeder.exitCode() != 0)
            std::fprintf(stderr, "the feeder failed: %d\n", feeder.exitCode());
        return feeder.readAllStandardOutput().split('\n');
    }

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    int m_feed = -1;
};

// The end time among a feeder's output lines, or -1.
qint64 endOf(const QList<QByteArray> &output)
{
    for (const QByteArray &line : output) {
        if (line.startsWith("end "))
            return line.mid(4).toLongLong();
    }
    return -1;
}

// CPU seconds per second of stream of a process reading the frames of stray weights from the
// scale's end alone.
double rawReadCost(const Scale &scale, int seconds)
{
    const int fd
        = ::open(QFile::encodeName(scale.port()).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    qint64 bytes = 0;
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [fd, &bytes] {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
            bytes += got;
    });
    const double cpu = cpuSeconds();
    scale.stream(QStringLiteral("stray"), seconds);
    const double used = cpuSeconds() - cpu;
    ::close(fd);
    std::fprintf(stderr, "raw read: %lld bytes in %d s\n", bytes, seconds);
    return used / seconds;
}

// Shows the board with its search run and the order current, the board the active window.
bool open(WeighingBoard &board, DialogScript &script, const QString &order, const Scale &scale)
{
    QTimer emptyScale;
    QObject::connect(&emptyScale, &QTimer::timeout, &emptyScale, [&scale] {
        scale.write("ST,NT,+  0.000kg\r\n");
    });
    emptyScale.start(100);
    script.add([](QDialog *dialog) { static_cast<PortSearchDialog *>(dialog)->searchPorts(); });
    if (!Fixture::shown(&board) || board.openPortCount() != 1
        || !Fixture::selectRowOf(&board, QStringLiteral("生产单号"), order))
        return false;
    emptyScale.stop();
    QTest::qWait(300);
    board.activateWindow();
    return QTest::qWaitForWindowActive(&board);
}

QString fillerWeighed(const OperationsServer &server, const QString &order)
{
    return server
        .scalar(QStringLiteral("select 称重 from 生产明细 where 生产单号=? and 物料编号=?"),
                {order, int(OperationsServer::T)})
        .toString();
}

int savesOf(const OperationsServer &server, const QString &order)
{
    return server
        .scalar(QStringLiteral("select count(*) from UserLogs where 描述=?"),
                {QStringLiteral("生产单称重:") + order})
        .toInt();
}

// The filler weights stored while the event loop turns, with the time each was first seen.
class StoredWeights
{
public:
    StoredWeights(const OperationsServer &server, const QString &order)
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this, &server, order] {
            const QString value = fillerWeighed(server, order);
            if (!value.isEmpty() && (m_seen.isEmpty() || m_seen.last().first != value.toDouble()))
                m_seen.append({value.toDouble(), nowMs()});
        });
        m_poll.start();
    }
    const QList<std::pair<double, qint64>> &seen() const { return m_seen; }

private:
    QTimer m_poll;
    QList<std::pair<double, qint64>> m_seen;
};

void runKind(const QString &kind, const Scale &scale, int seconds, double rawCost)
{
    OperationsServer *server = useOperations(kind);
    const QString order = QStringLiteral("SC-W1");
    if (!server || !server->addOrder(order)) {
        std::fprintf(stderr, "no server or order for %s\n", qPrintable(kind));
        BenchTable::noteFailure();
        return;
    }
    ScalePortTable::setConfiguredPaths({scale.port()});
    DialogScript script;
    WeighingBoard board;
    if (!open(board, script, order, scale)) {
        std::fprintf(stderr, "the board did not open on %s\n", qPrintable(kind));
        BenchTable::noteFailure();
        return;
    }
    // A short stream first: what the board sets up once for its readings is not growth.
    scale.stream(QStringLiteral("stray"), 2);
    QTest::qWait(200);

    const int savesBefore = savesOf(*server, order);
    const double memoryBefore = residentMiB();
    const double cpu = cpuSeconds();
    scale.stream(QStringLiteral("stray"), seconds);
    const double strayCost = (cpuSeconds() - cpu) / seconds;
    QTest::qWait(200);
    const double memoryAfter = residentMiB();
    const int straySaves = savesOf(*server, order) - savesBefore;
    std::fprintf(stderr, "%s: %d saves for stray weights\n", qPrintable(kind), straySaves);
    const QString streamed = QStringLiteral("%1 s of 50 frames/s, %2").arg(seconds).arg(kind);
    BenchTable::row(QStringLiteral("board CPU per second of stable weights matching no line "
                                   "(%1 server calls), %2 vs reading the frames alone")
                        .arg(straySaves)
                        .arg(streamed),
                    strayCost,
                    rawCost,
                    QStringLiteral("core"),
                    QStringLiteral("<= 0.1 core"));
    if (straySaves != 0)
        BenchTable::noteFailure();
    growthRow(QStringLiteral("board memory growth over weights matching no line, %1 vs the "
                             "memory before")
                  .arg(streamed),
              memoryBefore,
              memoryAfter);

    // A single weighing with no stream: the delay of one save and the lines' reload.
    QList<std::pair<double, qint64>> single;
    {
        const StoredWeights stored(*server, order);
        const qint64 sent = nowMs();
        scale.write(stable(FirstWeight - 1));
        QElapsedTimer waited;
        waited.start();
        while (stored.seen().isEmpty() && waited.elapsed() < 5000)
            QTest::qWait(5);
        single = stored.seen();
        if (!single.isEmpty())
            single.first().second -= sent;
    }
    const double singleMs = single.isEmpty() ? -1 : double(single.first().second);

    const double memoryBeforeWeighings = residentMiB();
    const StoredWeights stored(*server, order);
    const QList<QByteArray> output = scale.stream(QStringLiteral("weighings"), seconds);
    const qint64 end = endOf(output);
    int weighings = 0;
    double last = 0;
    qint64 lastSent = -1;
    for (const QByteArray &line : output) {
        if (line.startsWith("w ")) {
            ++weighings;
            last = line.split(' ').value(1).toDouble();
            lastSent = line.split(' ').value(2).toLongLong();
        }
    }
    QElapsedTimer waited;
    waited.start();
    while ((stored.seen().isEmpty() || stored.seen().last().first != last)
           && waited.elapsed() < 5000)
        QTest::qWait(5);
    QTest::qWait(500);
    const double memoryAfterWeighings = residentMiB();
    const QList<std::pair<double, qint64>> seen = stored.seen();
    qint64 lastStored = -1;
    int older = 0;
    for (qsizetype i = 0; i < seen.size(); ++i) {
        if (seen.at(i).first == last && lastStored < 0)
            lastStored = seen.at(i).second;
        if (i > 0 && seen.at(i).first < seen.at(i - 1).first)
            ++older;
    }
    const QString weighed = QStringLiteral("%1 (%2 weighings)").arg(streamed).arg(weighings);
    const bool measured = end >= 0 && lastSent >= 0 && lastStored >= 0;
    BenchTable::row(QStringLiteral("delay of the last stable weight stored from its first frame, "
                                   "%1 vs a single weighing's")
                        .arg(weighed),
                    measured ? double(lastStored - lastSent) : -1,
                    singleMs,
                    QStringLiteral("ms"),
                    QStringLiteral("(no goal)"));
    // Stored while the stream still held the weight is stored in time: the goal is met.
    const qint64 afterEnd = lastStored - end;
    BenchTable::judgedRow(
        QStringLiteral("last stable weight stored after the end of %1 (negative: "
                       "before the end)")
            .arg(weighed),
        measured ? QStringLiteral("%1 ms").arg(afterEnd) : QStringLiteral("never"),
        QStringLiteral("-"),
        QStringLiteral("-"),
        QStringLiteral("<= 1 s"),
        measured && afterEnd <= 1000 ? BenchTable::Verdict::Met : BenchTable::Verdict::Failed);
    BenchTable::judgedRow(QStringLiteral("weights stored after a newer one, %1").arg(weighed),
                          QStringLiteral("%1 of %2 stored").arg(older).arg(seen.size()),
                          QStringLiteral("-"),
                          QStringLiteral("-"),
                          QStringLiteral("none"),
                          older == 0 && !seen.isEmpty() ? BenchTable::Verdict::Met
                                                        : BenchTable::Verdict::Failed);
    growthRow(
        QStringLiteral("board memory growth over weighings, %1 vs the memory before").arg(weighed),
        memoryBeforeWeighings,
        memoryAfterWeighings);
    board.close();
    QTest::qWait(100);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 5 && qstrcmp(argv[1], "--feed") == 0) {
        return feed(QString::fromLocal8Bit(argv[2]),
                    QString::fromLocal8Bit(argv[3]),
                    QByteArray(argv[4]).toInt());
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TINTORA_BIN_DIR"))
        qputenv("TINTORA_BIN_DIR", TINTORA_BIN_DIR);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(2, QByteArray(argv[1]).toInt()) : 60;
    QStandardPaths::setTestModeEnabled(true);
    ClientApp::startUp(QCoreApplication::applicationFilePath());
    Scale scale;
    if (!scale.start()) {
        std::fprintf(stderr, "socat made no scale\n");
        return 1;
    }
    BenchTable::header();
    const double rawCost = rawReadCost(scale, seconds);
    for (const QString &kind : TestDatabases::kinds())
        runKind(kind, scale, seconds, rawCost);
    if (!TestDatabases::postgresAvailable())
        std::fprintf(stderr, "postgres skipped (TINTORA_TEST_PG not set)\n");
    return 0;
}
