// Renders the material list template with a master list of 10,000 rows to PDF and prints the
// pages per second of rendering and of the whole run, and the peak memory of the process.
#include "reportdataset.h"
#include "reportoutput.h"
#include "reportprinter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rows = args.size() > 1 ? args.at(1).toInt() : 10000;
    const QString prints
        = args.size() > 2 ? args.at(2) : QStringLiteral(TINTORA_SOURCE_DIR "/prints");

    TableDataset list({QStringLiteral("物料编号"),
                       QStringLiteral("货号"),
                       QStringLiteral("分类"),
                       QStringLiteral("颜色"),
                       QStringLiteral("环保"),
                       QStringLiteral("原货号"),
                       QStringLiteral("适用范围"),
                       QStringLiteral("货价"),
                       QStringLiteral("最小库存"),
                       QStringLiteral("备注")});
    for (int i = 0; i < rows; ++i) {
        list.appendRow(
            {10000 + i,
             QStringLiteral("SM-%1").arg(i, 5, 10, QLatin1Char('0')),
             QStringLiteral("色母粒"),
             QStringLiteral("大红"),
             QStringLiteral("是"),
             QStringLiteral("R%1").arg(i),
             QStringLiteral("聚乙烯、聚丙烯"),
             12.5 + i % 100,
             100.0,
             i % 7 == 0 ? QStringLiteral("耐高温，适用于注塑与吹膜，避光保存") : QString()});
    }

    QTemporaryDir dir;
    ReportPrinter::Settings settings;
    settings.printsDir = prints;
    settings.loginUser = [] {
        return QStringLiteral("bench");
    };
    ReportPrinter printer(settings);
    QTextStream out(stdout);

    QElapsedTimer timer;
    timer.start();
    RenderedReport report;
    QString error;
    if (!printer.render(
            printer.templatePath(QStringLiteral("货号表")), &list, nullptr, &report, &error)) {
        out << error << Qt::endl;
        return 1;
    }
    const double renderSeconds = timer.nsecsElapsed() / 1e9;
    timer.restart();
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    if (!ReportOutput::writePdf(report, pdf, &error)) {
        out << error << Qt::endl;
        return 1;
    }
    const double pdfSeconds = timer.nsecsElapsed() / 1e9;
    const int pages = int(report.pages.size());

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    out << QStringLiteral("rows: %1, pages: %2\n").arg(rows).arg(pages);
    out << QStringLiteral("layout: %1 s (%2 pages/s)\n")
               .arg(renderSeconds, 0, 'f', 3)
               .arg(pages / renderSeconds, 0, 'f', 1);
    out << QStringLiteral("pdf: %1 s (%2 pages/s)\n")
               .arg(pdfSeconds, 0, 'f', 3)
               .arg(pages / pdfSeconds, 0, 'f', 1);
    out << QStringLiteral("total: %1 pages/s\n")
               .arg(pages / (renderSeconds + pdfSeconds), 0, 'f', 1);
    out << QStringLiteral("peak memory: %1 MiB\n").arg(usage.ru_maxrss / 1024.0, 0, 'f', 1);
    return 0;
}
