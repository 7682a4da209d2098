// Report pages against the data query: the material list template over 10,000 rows, laid out
// and written to PDF, against the bare SQL that reads those rows (SQLite in memory, same run).
// Also pages per second and peak memory at 1,000 and 10,000 rows (each size in a process of its
// own, so that peak memory is its own): the growth of the peak per page (the slope between the
// two sizes) against the data's own, the peak of the fr3topdf program writing the PDF from a
// data packet file (reading the data included), the memory of the preview paged through to its
// end, and what stays once the preview is closed; and the embedded font bytes of the PDF against
// the whole fonts. Prints markdown table rows (benchtable.h).
#include "benchtable.h"
#include "datapacket.h"
#include "pagefile.h"
#include "reportdataset.h"
#include "reportoutput.h"
#include "reportpreview.h"
#include "reportprinter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace Common;
using namespace Report;

namespace {

const QStringList kFields = {QStringLiteral("物料编号"),
                             QStringLiteral("货号"),
                             QStringLiteral("分类"),
                             QStringLiteral("颜色"),
                             QStringLiteral("环保"),
                             QStringLiteral("原货号"),
                             QStringLiteral("适用范围"),
                             QStringLiteral("货价"),
                             QStringLiteral("最小库存"),
                             QStringLiteral("备注")};

QVariantList row(int i)
{
    return {10000 + i,
            QStringLiteral("SM-%1").arg(i, 5, 10, QLatin1Char('0')),
            QStringLiteral("色母粒"),
            QStringLiteral("大红"),
            QStringLiteral("是"),
            QStringLiteral("R%1").arg(i),
            QStringLiteral("聚乙烯、聚丙烯"),
            12.5 + i % 100,
            100.0,
            i % 7 == 0 ? QStringLiteral("耐高温，适用于注塑与吹膜，避光保存") : QString()};
}

// The data query: the rows read from SQLite into the dataset the report prints from.
double queryMs(int rows, TableDataset *out)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    db.open();
    QSqlQuery q(db);
    q.exec(QStringLiteral("create table 物料(%1)").arg(kFields.join(QLatin1Char(','))));
    db.transaction();
    q.prepare(QStringLiteral("insert into 物料 values(?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < rows; ++i) {
        const QVariantList values = row(i);
        for (int f = 0; f < values.size(); ++f)
            q.bindValue(f, values.at(f));
        q.exec();
    }
    db.commit();
    QElapsedTimer timer;
    timer.start();
    QSqlQuery select(db);
    select.setForwardOnly(true);
    select.exec(QStringLiteral("select * from 物料 order by 物料编号"));
    while (select.next()) {
        QVariantList values;
        for (int f = 0; f < kFields.size(); ++f)
            values.append(select.value(f));
        out->appendRow(values);
    }
    return timer.nsecsElapsed() / 1e6;
}

struct Run
{
    int pages = 0;
    double reportMs = 0;
    double queryMs = 0;
    double peakKiB = 0;
    double baseKiB = 0;
    qint64 pdfBytes = 0;
    qint64 fontBytes = 0;      // embedded font programs
    double dataKiB = 0;        // peak once the rows are read
    double previewPeakKiB = 0; // peak while the preview is paged through
    double beforePreviewKiB = 0;
    double afterPreviewKiB = 0; // resident once the preview is closed
};

double peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss);
}

double residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * (sysconf(_SC_PAGESIZE) / 1024.0);
}

// Opens the preview of the pages, shows every page in turn and closes it; the peak resident
// memory while it is open.
double previewPeak(const PageSource &pages)
{
    double peak = residentKiB();
    ReportPreview preview(pages, QStringLiteral("bench"));
    preview.show();
    QCoreApplication::processEvents();
    for (int i = 0; i < pages.pageCount(); ++i) {
        preview.showPage(i);
        preview.grab();
        if (i % 50 == 0)
            peak = qMax(peak, residentKiB());
    }
    peak = qMax(peak, residentKiB());
    preview.close();
    return peak;
}

// Lengths of the embedded font programs (FontFile2 / FontFile3 streams) of a PDF; Qt writes each
// length as a reference to an object that holds the number.
qint64 embeddedFontBytes(const QByteArray &pdf)
{
    auto objectAt = [&](const QByteArray &number) {
        return pdf.indexOf("\n" + number + " 0 obj");
    };
    static const QRegularExpression ref(QStringLiteral("/FontFile[23]? (\\d+) 0 R"));
    static const QRegularExpression length(QStringLiteral("^/Length (\\d+)( 0 R)?"));
    static const QRegularExpression number(QStringLiteral("^\\s*(\\d+)"));
    qint64 total = 0;
    for (auto it = ref.globalMatch(QString::fromLatin1(pdf)); it.hasNext();) {
        const qsizetype at = objectAt(it.next().captured(1).toLatin1());
        const qsizetype key = at < 0 ? -1 : pdf.indexOf("/Length ", at);
        if (key < 0)
            continue;
        const auto hit = length.match(QString::fromLatin1(pdf.mid(key, 40)));
        if (!hit.hasMatch())
            continue;
        if (hit.captured(2).isEmpty()) {
            total += hit.captured(1).toLongLong();
            continue;
        }
        const qsizetype value = objectAt(hit.captured(1).toLatin1());
        const qsizetype body = value < 0 ? -1 : pdf.indexOf(" obj", value) + 4;
        if (body > 3)
            total += number.match(QString::fromLatin1(pdf.mid(body, 20))).captured(1).toLongLong();
    }
    return total;
}

// Runs one size in this process and prints "pages report query peak base pdf fonts".
int child(int rows, const QString &prints)
{
    const double base = peakKiB();
    TableDataset list(kFields);
    const double query = queryMs(rows, &list);
    const double data = peakKiB();
    ReportPrinter::Settings settings;
    settings.printsDir = prints;
    settings.loginUser = [] {
        return QStringLiteral("bench");
    };
    ReportPrinter printer(settings);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    QElapsedTimer timer;
    timer.start();
    PageFile report;
    QString error;
    if (!printer.render(
            printer.templatePath(QStringLiteral("货号表")), &list, nullptr, &report, &error)
        || !ReportOutput::writePdf(report, pdf, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    const double peak = peakKiB();
    // A client has drawn windows and text on screen before it previews: a preview of the first
    // page loads the widgets' and the screen fonts' one-time state.
    {
        ReportPreview first(report, QStringLiteral("bench"));
        first.show();
        first.grab();
    }
    QCoreApplication::processEvents();
    const double beforePreview = residentKiB();
    const double previewPeakKiB = previewPeak(report);
    QCoreApplication::processEvents();
    const double afterPreview = residentKiB();
    QFile f(pdf);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    std::printf("%d %.3f %.3f %.0f %.0f %lld %lld %.0f %.0f %.0f %.0f\n",
                report.pageCount(),
                ms,
                query,
                peak,
                base,
                qint64(bytes.size()),
                embeddedFontBytes(bytes),
                data,
                previewPeakKiB,
                beforePreview,
                afterPreview);
    return 0;
}

bool runChild(const QString &program, int rows, const QString &prints, Run *run)
{
    QProcess p;
    p.start(program, {QStringLiteral("--child"), QString::number(rows), prints});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s", p.readAllStandardError().constData());
        return false;
    }
    const QStringList v = QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char(' '));
    if (v.size() < 11)
        return false;
    *run = {v.at(0).toInt(),
            v.at(1).toDouble(),
            v.at(2).toDouble(),
            v.at(3).toDouble(),
            v.at(4).toDouble(),
            v.at(5).toLongLong(),
            v.at(6).toLongLong()};
    run->dataKiB = v.at(7).toDouble();
    run->previewPeakKiB = v.at(8).toDouble();
    run->beforePreviewKiB = v.at(9).toDouble();
    run->afterPreviewKiB = v.at(10).trimmed().toDouble();
    return true;
}

// The size of the whole fonts the list prints with: their outline tables.
qint64 wholeFontBytes()
{
    qint64 total = 0;
    for (const char *family : {"DejaVu Sans", "Noto Sans CJK SC"}) {
        QFont font(QString::fromLatin1(family));
        const QRawFont raw = QRawFont::fromFont(font);
        total += raw.fontTable("glyf").size() + raw.fontTable("CFF ").size();
    }
    return total;
}

// A row of texts, judged by its goal on ratio (or on value, in unit, when the goal names one).
void printRow(const char *name,
              const QString &measured,
              const QString &baseline,
              double ratio,
              const char *goal,
              double value = 0,
              const QString &unit = {})
{
    const QString goalText = QString::fromUtf8(goal);
    BenchTable::judgedRow(QString::fromUtf8(name),
                          measured,
                          baseline,
                          QString::number(ratio, 'f', 3),
                          goalText,
                          BenchTable::judge(value, ratio, unit, goalText));
}

// The list's rows as a data packet file, as a client hands fr3topdf its data.
bool writePacket(int rows, const QString &path)
{
    DataPacket packet;
    for (const QString &field : kFields) {
        const bool number = field == QLatin1String("物料编号");
        const bool amount = field == QLatin1String("货价") || field == QLatin1String("最小库存");
        packet.addField(field,
                        number   ? DataPacket::FieldType::Int32
                        : amount ? DataPacket::FieldType::Double
                                 : DataPacket::FieldType::String,
                        number || amount ? 0 : 40);
    }
    for (int i = 0; i < rows; ++i)
        packet.appendRow(row(i));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(packet.toXml().toUtf8()) > 0;
}

// The peak resident memory (KiB) of fr3topdf writing the list of rows to PDF from a packet
// file; -1 when it fails.
double fr3topdfPeakKiB(int rows, const QString &prints, QTemporaryDir &dir)
{
    const QString packet = dir.filePath(QStringLiteral("list%1.xml").arg(rows));
    if (!writePacket(rows, packet))
        return -1;
    QByteArray program = (QCoreApplication::applicationDirPath() + "/fr3topdf").toLocal8Bit();
    QByteArray master = packet.toLocal8Bit();
    QByteArray fr3 = (prints + QStringLiteral("/货号表.fr3")).toLocal8Bit();
    QByteArray pdf = dir.filePath(QStringLiteral("fr3topdf%1.pdf").arg(rows)).toLocal8Bit();
    QByteArray option("--master");
    char *argv[] = {program.data(), option.data(), master.data(), fr3.data(), pdf.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return double(usage.ru_maxrss);
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString prints = QStringLiteral(TINTORA_SOURCE_DIR "/prints");
    if (args.size() > 2 && args.at(1) == QLatin1String("--child"))
        return child(args.at(2).toInt(), args.value(3, prints));

    Run small;
    Run large;
    if (!runChild(app.applicationFilePath(), 1000, prints, &small)
        || !runChild(app.applicationFilePath(), 10000, prints, &large))
        return 1;
    BenchTable::header();
    const double perPage = large.reportMs / large.pages;
    const double queryPerPage = large.queryMs / large.pages;
    printRow("report page vs data query, 10,000 rows (layout + PDF)",
             QStringLiteral("%1 ms/page").arg(perPage, 0, 'f', 2),
             QStringLiteral("%1 ms/page").arg(queryPerPage, 0, 'f', 3),
             perPage / queryPerPage,
             "lower than 135");
    const double rateSmall = small.pages / (small.reportMs / 1000);
    const double rateLarge = large.pages / (large.reportMs / 1000);
    printRow("pages per second, 10,000 rows vs 1,000",
             QStringLiteral("%1 pages/s (%2 pages)").arg(rateLarge, 0, 'f', 1).arg(large.pages),
             QStringLiteral("%1 pages/s (%2 pages)").arg(rateSmall, 0, 'f', 1).arg(small.pages),
             rateLarge / rateSmall,
             ">= 0.8");
    // Growth per page: the slope of the peak above the process's start between the two sizes,
    // against the slope of the data's own (the rows read).
    const double extraPages = large.pages - small.pages;
    const double growth
        = ((large.peakKiB - large.baseKiB) - (small.peakKiB - small.baseKiB)) / extraPages;
    const double dataGrowth
        = ((large.dataKiB - large.baseKiB) - (small.dataKiB - small.baseKiB)) / extraPages;
    printRow("peak memory growth per page, slope from 1,000 to 10,000 rows vs the data's",
             QStringLiteral("%1 KiB/page").arg(growth, 0, 'f', 1),
             QStringLiteral("%1 KiB/page").arg(dataGrowth, 0, 'f', 1),
             dataGrowth > 0 ? growth / dataGrowth : -1,
             "<= 1.25");
    QTemporaryDir files;
    const double toolSmall = fr3topdfPeakKiB(1000, prints, files);
    const double toolLarge = fr3topdfPeakKiB(10000, prints, files);
    printRow("fr3topdf peak memory with reading its data, 10,000 rows vs 1,000",
             QStringLiteral("%1 MiB").arg(toolLarge / 1024, 0, 'f', 1),
             QStringLiteral("%1 MiB").arg(toolSmall / 1024, 0, 'f', 1),
             toolSmall > 0 && toolLarge > 0 ? toolLarge / toolSmall : -1,
             "<= 1.5");
    const double viewSmall = small.previewPeakKiB - small.beforePreviewKiB;
    const double viewLarge = large.previewPeakKiB - large.beforePreviewKiB;
    printRow("preview peak memory paged to the end, 10,000 rows vs 1,000",
             QStringLiteral("%1 MiB (%2 pages)").arg(viewLarge / 1024, 0, 'f', 1).arg(large.pages),
             QStringLiteral("%1 MiB (%2 pages)").arg(viewSmall / 1024, 0, 'f', 1).arg(small.pages),
             viewLarge / qMax(viewSmall, 1024.0),
             "<= 1.5");
    printRow("resident memory after the preview closes vs before it opened, 10,000 rows",
             QStringLiteral("%1 MiB").arg(large.afterPreviewKiB / 1024, 0, 'f', 1),
             QStringLiteral("%1 MiB").arg(large.beforePreviewKiB / 1024, 0, 'f', 1),
             large.afterPreviewKiB / large.beforePreviewKiB,
             "<= 1.1");
    const qint64 whole = wholeFontBytes();
    printRow("PDF font bytes vs the whole fonts, 10,000 rows",
             QStringLiteral("%1 KiB").arg(large.fontBytes / 1024),
             QStringLiteral("%1 KiB").arg(whole / 1024),
             whole > 0 ? double(large.fontBytes) / whole : 0,
             "<= 0.05");
    return 0;
}
