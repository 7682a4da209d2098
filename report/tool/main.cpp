// fr3topdf: renders a report template with data packets to a PDF file, or to PNG, HTML, RTF,
// Excel or plain text by the output file's suffix. It needs no display.
#include "datapacket.h"
#include "pagefile.h"
#include "reportdataset.h"
#include "reportexport.h"
#include "reportprinter.h"
#include "reporttemplate.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <memory>

using namespace Common;
using namespace Report;

namespace {

// The file is decoded as UTF-8 before it is parsed. On failure *error carries the path, since both
// data options come through here and main() prints the message as it stands.
bool readPacket(const QString &path, DataPacket *packet, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    if (!packet->fromXml(QString::fromUtf8(f.readAll()))) {
        *error = QStringLiteral("%1: not a data packet").arg(path);
        return false;
    }
    return true;
}

// An empty result is ambiguous: the file may be empty or unreadable. The difference shows in
// *error, which is left untouched on success, so the caller has to pass it in empty.
QString readText(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return {};
    }
    return QString::fromUtf8(f.readAll());
}

} // namespace

// Runs in stages, and the exit code tells a script where it stopped: 1 for a wrong call (argument
// count or output suffix), 2 for a failure while reading, filtering, rendering or writing, 0 once
// the output is written. These messages go to stderr, the closing page count included.
int main(int argc, char *argv[])
{
    // A command-line tool draws into files only: without a platform chosen it runs offscreen,
    // so it works without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The constructor chooses the platform plugin, so the variable above has to be set before this
    // line.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Renders a report template (.fr3) with data packets to PDF, PNG (one file "
                       "per page), HTML, RTF, Excel (.xlsx) or text (.txt), by the output's "
                       "suffix."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("template"),
                                 QStringLiteral("template file (.fr3)"));
    parser.addPositionalArgument(QStringLiteral("output"),
                                 QStringLiteral("file to write (.pdf, .png, .html, .rtf, .xlsx, "
                                                ".txt)"));
    const QCommandLineOption master(QStringLiteral("master"),
                                    QStringLiteral("data packet of \"masterdata\""),
                                    QStringLiteral("file"));
    const QCommandLineOption detail(QStringLiteral("detail"),
                                    QStringLiteral("data packet of \"userdata\""),
                                    QStringLiteral("file"));
    const QCommandLineOption filter(QStringLiteral("filter"),
                                    QStringLiteral("filter of the master rows"),
                                    QStringLiteral("text"));
    const QCommandLineOption user(
        QStringLiteral("user"), QStringLiteral("value of LoginUser"), QStringLiteral("name"));
    const QCommandLineOption sysinfo(QStringLiteral("sysinfo"),
                                     QStringLiteral("system information (parameter document)"),
                                     QStringLiteral("file"));
    const QCommandLineOption resave(
        QStringLiteral("resave"),
        QStringLiteral("also write the template as loaded to this file"),
        QStringLiteral("file"));
    parser.addOptions({master, detail, filter, user, sysinfo, resave});
    // Ends the process by itself for --help and for unknown options, so the code below deals with
    // options the parser has accepted.
    parser.process(app);
    QTextStream err(stderr);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2) {
        err << parser.helpText();
        return 1;
    }

    ReportExport::Format format;
    // Settled before data is loaded, so that a wrong suffix fails at once and not after the
    // rendering.
    if (!ReportExport::formatOf(args.at(1), &format)) {
        err << QStringLiteral("%1: unknown output format").arg(args.at(1)) << Qt::endl;
        return 1;
    }
    QString error;
    DataPacket masterPacket;
    DataPacket detailPacket;
    if (parser.isSet(master) && !readPacket(parser.value(master), &masterPacket, &error)) {
        err << error << Qt::endl;
        return 2;
    }
    if (parser.isSet(detail) && !readPacket(parser.value(detail), &detailPacket, &error)) {
        err << error << Qt::endl;
        return 2;
    }
    QString info;
    if (parser.isSet(sysinfo)) {
        info = readText(parser.value(sysinfo), &error);
        // error is still empty when this read starts, because the failed reads above return at
        // once; text found in it here comes from this file.
        if (!error.isEmpty()) {
            err << error << Qt::endl;
            return 2;
        }
    }

    ReportPrinter::Settings settings;
    const QString userName = parser.value(user);
    // Captured by value, so the callback holds its own copy of the name and does not depend on
    // this variable.
    settings.loginUser = [userName] {
        return userName;
    };
    settings.sysInfo = [info] {
        return info;
    };
    ReportPrinter printer(settings);

    // Without a master packet "masterdata" has no rows and its fields print empty, so a template
    // can be checked on its own.
    const PacketDataset masterData(masterPacket);
    QList<int> rows;
    // Without --filter the text passed is empty. The call is made without a master packet too, so
    // a filter error ends the run in either case.
    if (!ReportPrinter::filterRows(masterData, parser.value(filter), &rows, &error)) {
        err << error << Qt::endl;
        return 2;
    }
    const FilteredDataset shown(masterData, rows);
    // A null pointer, not an empty dataset, tells render() that no master data was given.
    // masterData, rows and shown live until main() returns, so the pointer stays valid during
    // rendering.
    const ReportDataset *masterRows = parser.isSet(master) ? &shown : nullptr;
    std::unique_ptr<PacketDataset> detailData;
    if (parser.isSet(detail))
        detailData = std::make_unique<PacketDataset>(detailPacket);

    // Pages go to a page file as they are laid out, so that the memory a report takes does not
    // grow with its pages.
    PageFile report;
    QString warning;
    if (!printer.render(args.at(0), masterRows, detailData.get(), &report, &error, &warning)) {
        err << error << Qt::endl;
        return 2;
    }
    // A warning does not stop the run: rendering has succeeded, so the text is printed and the
    // export goes ahead.
    if (!warning.isEmpty())
        err << warning << Qt::endl;
    if (parser.isSet(resave)) {
        ReportTemplate tpl;
        QFile out(parser.value(resave));
        // The order of the operands matters: opening with WriteOnly truncates the target, so the
        // template is loaded first, and one that does not load leaves an existing file as it was.
        // A failure here returns before the export, so the main output is not written either.
        if (!tpl.loadFile(args.at(0), &error) || !out.open(QIODevice::WriteOnly)
            || out.write(tpl.save()) < 0) {
            err << QStringLiteral("cannot write %1").arg(parser.value(resave)) << Qt::endl;
            return 2;
        }
    }
    if (!ReportExport::write(report, format, args.at(1), &error)) {
        err << error << Qt::endl;
        return 2;
    }
    err << QStringLiteral("%1 page(s) written to %2").arg(report.pageCount()).arg(args.at(1))
        << Qt::endl;
    return 0;
}
