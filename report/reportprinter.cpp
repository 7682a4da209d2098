/*
 * Turns a report name and its data into laid-out pages and sends them to the preview, a printer or
 * a PDF file. printReport leads the way: it filters the master rows, finds the template, renders
 * into m_last and outputs from there. The three render overloads share the one that takes a page
 * sink; the other two only collect its pages, in memory or in a page file. Between loading and
 * rendering, the template in memory gets the logo and header from the settings and the link
 * between detail and master rows. Failures travel as a false result with a message, and an empty
 * message means that the user stopped the run.
 */
#include "reportprinter.h"

#include "datapacket.h"
#include "expression.h"
#include "paramdoc.h"
#include "reportdataset.h"
#include "reportoutput.h"
#include "reportrenderer.h"
#include "reporttemplate.h"
#include "rtfcodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextDocument>
#include <QtDebug>

using namespace Common;

namespace Report {

namespace {

// The filter's bare names are fields of the one dataset it filters.
class RowEnv : public ExprEnvironment
{
public:
    // Keeps a reference, so the data must outlive the environment.
    RowEnv(const ReportDataset &data)
        : m_data(data)
    {}
    // Set by filterRows before each evaluation; field() reads from this row.
    int row = 0;
    // node.index must have been looked up beforehand, as filterRows does for the whole expression.
    QVariant field(const ExprNode &node) const override { return m_data.value(row, node.index); }
    // Variables and aggregates have no value in a row filter; they read as empty.
    QVariant variable(const QString &) const override { return {}; }
    QVariant aggregate(const ExprNode &) const override { return {}; }

private:
    const ReportDataset &m_data;
};

// Each data band of "userdata" prints only the rows whose link field equals the one of the
// current "masterdata" row (and keeps its own filter).
void linkDetailBands(ReportTemplate &report, const QString &link)
{
    // Both places take the same name: the link "id" gives <userdata."id"> = <masterdata."id">.
    const QString same = QStringLiteral("<userdata.\"%1\"> = <masterdata.\"%1\">").arg(link);
    for (ReportPage &page : report.pages()) {
        for (ReportBand &band : page.bands) {
            if (!band.isData()
                || band.dataSet.compare(QLatin1String("userdata"), Qt::CaseInsensitive) != 0)
                continue;
            // The parentheses keep an "or" in the band's own filter together: "a or b" with the
            // link must not become "a or (b and link)". Passing both texts to one arg() call
            // leaves a %2 inside the filter untouched.
            band.filter = band.filter.trimmed().isEmpty()
                              ? same
                              : QStringLiteral("(%1) and (%2)").arg(band.filter, same);
        }
    }
}

} // namespace

ReportPrinter::ReportPrinter(Settings settings)
    : m_settings(std::move(settings))
{}

// An empty result means that the name was refused; printReport treats it like a missing template.
// The name "invoice" with no folder set gives prints/invoice.fr3 beside the program.
QString ReportPrinter::templatePath(const QString &reportName) const
{
    const QString dir = m_settings.printsDir.isEmpty()
                            ? QCoreApplication::applicationDirPath() + QStringLiteral("/prints")
                            : m_settings.printsDir;
    // The report name is a file name inside the folder, never a path of its own.
    if (reportName.isEmpty() || reportName.contains(QLatin1Char('/'))
        || reportName.contains(QLatin1Char('\\')) || reportName.contains(QChar(0))
        || reportName == QLatin1String("..") || reportName == QLatin1String("."))
        return {};
    return QDir(dir).filePath(reportName + QStringLiteral(".fr3"));
}

// Puts the indexes of the matching rows into rows, ascending; a blank filter takes them all. On
// failure rows stays empty and error, which must not be null, holds the message.
bool ReportPrinter::filterRows(const ReportDataset &data,
                               const QString &filter,
                               QList<int> *rows,
                               QString *error)
{
    rows->clear();
    if (filter.trimmed().isEmpty()) {
        for (int i = 0; i < data.rowCount(); ++i)
            rows->append(i);
        return true;
    }
    QString message;
    std::unique_ptr<ExprNode> node = Expression::parse(filter, Expression::Mode::Filter, &message);
    if (!node) {
        *error = QStringLiteral("过滤条件“%1”无法解析：%2").arg(filter, message);
        return false;
    }
    bool ok = true;
    // Looks up each field's column once, ahead of the loop over the rows. An unknown name
    // therefore fails even when there are no rows to test.
    Expression::visit(*node, [&](ExprNode &n) {
        // Once a field has failed, the remaining nodes are passed over, so the message names the
        // first unknown field.
        if (n.kind != ExprNode::Field || !ok)
            return;
        n.index = data.fieldIndex(n.field);
        if (n.index < 0) {
            *error = QStringLiteral("过滤条件中的字段“%1”不存在").arg(n.field);
            ok = false;
        }
    });
    if (!ok)
        return false;
    RowEnv env(data);
    for (int i = 0; i < data.rowCount(); ++i) {
        env.row = i;
        if (Expression::toBool(Expression::evaluate(*node, env)))
            rows->append(i);
    }
    return true;
}

// The first source that knows the name wins: the login user, then the settings' variables, then
// the system information. An entry called LoginUser among the variables is thus never reached.
// found is set on each path and must not be null.
QVariant ReportPrinter::variable(const QString &name, bool *found) const
{
    if (name.compare(QLatin1String("LoginUser"), Qt::CaseInsensitive) == 0) {
        *found = true;
        // Without a callback the name still counts as found, with an empty text.
        return m_settings.loginUser ? m_settings.loginUser() : QString();
    }
    // Compared one by one, because names match without regard to case, which a lookup by key would
    // not do.
    for (auto it = m_settings.variables.cbegin(); it != m_settings.variables.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            *found = true;
            return it.value();
        }
    }
    // Asked anew at each lookup that gets this far, so a change in the system information shows at
    // once.
    const QString info = m_settings.sysInfo ? m_settings.sysInfo() : QString();
    if (!info.isEmpty() && ParamDoc::hasParam(info, name)) {
        *found = true;
        return ParamDoc::getParam(info, name);
    }
    *found = false;
    return {};
}

// Changes only the loaded template, not its file. Objects are recognised by kind and name
// together, so a memo called Logo is left alone.
void ReportPrinter::fillObjects(ReportTemplate &report) const
{
    const QString info = m_settings.sysInfo ? m_settings.sysInfo() : QString();
    for (ReportPage &page : report.pages()) {
        for (ReportBand &band : page.bands) {
            for (ReportObject &o : band.objects) {
                if (o.kind == ReportObject::Picture
                    && o.name.compare(QLatin1String("Logo"), Qt::CaseInsensitive) == 0) {
                    // A stored logo replaces the template's picture; without one, or when it is
                    // not a readable JPEG, the template's own picture stays.
                    const QByteArray bytes = QByteArray::fromBase64(
                        ParamDoc::getParam(info, QStringLiteral("Icon")).toLatin1());
                    const QImage logo = QImage::fromData(bytes, "JPEG");
                    if (!logo.isNull())
                        o.image = logo;
                } else if (o.kind == ReportObject::RichText
                           && o.name.compare(QLatin1String("Header"), Qt::CaseInsensitive) == 0) {
                    const QString head = ParamDoc::getParam(info, QStringLiteral("ReportHead"));
                    if (!head.isEmpty()) {
                        QTextDocument check;
                        // The parse serves only as a test and its document is thrown away. A
                        // stored header that cannot be read empties the object, while a missing
                        // one keeps the template's text.
                        o.rtf = RtfCodec::toDocument(head, &check) ? head : QString();
                    }
                }
            }
        }
    }
}

bool ReportPrinter::render(const QString &templatePath,
                           const ReportDataset *master,
                           const ReportDataset *detail,
                           RenderedReport *out,
                           QString *error,
                           QString *warning,
                           const QString &link) const
{
    // Pages gather in a local report that is moved to out only on success, so a failed or stopped
    // run leaves the caller's report as it was.
    RenderedReport result;
    const auto collect = [&result](RenderedPage &&page) {
        result.pages.append(std::move(page));
    };
    if (!render(templatePath, master, detail, collect, error, warning, link))
        return false;
    *out = std::move(result);
    return true;
}

bool ReportPrinter::render(const QString &templatePath,
                           const ReportDataset *master,
                           const ReportDataset *detail,
                           PageFile *out,
                           QString *error,
                           QString *warning,
                           const QString &link) const
{
    // Unlike the version in memory, this one empties out before it starts, so its former pages are
    // gone even if the run fails.
    out->clear();
    bool written = true;
    const auto store = [&](RenderedPage &&page) {
        // After one failed append no further page is stored, as a gap would shift the page
        // numbers. The renderer does not hear of it and runs on; the failure is reported once it
        // returns.
        written = written && out->append(page);
    };
    if (!render(templatePath, master, detail, store, error, warning, link))
        return false;
    if (!written) {
        // Drops the pages stored before the failure, so that a partial report is not taken for a
        // whole one.
        out->clear();
        *error = QStringLiteral("无法写入临时文件");
        return false;
    }
    return true;
}

// Does the work for the other two. A false result with an empty error means stopped by the user,
// otherwise error holds the message. error must not be null, while warning may be.
bool ReportPrinter::render(const QString &templatePath,
                           const ReportDataset *master,
                           const ReportDataset *detail,
                           const ReportRenderer::PageSink &sink,
                           QString *error,
                           QString *warning,
                           const QString &link) const
{
    ReportTemplate report;
    QString message;
    if (!report.loadFile(templatePath, &message)) {
        *error = QStringLiteral("报表模板“%1”无法读取：%2")
                     .arg(QFileInfo(templatePath).fileName(), message);
        return false;
    }
    // Elements that the template reader does not know are reported but do not stop the rendering.
    if (warning)
        *warning = report.unknownElementsWarning();
    // Both changes have to be made before rendering, which reads the pictures, texts and band
    // filters from this template.
    fillObjects(report);
    if (!link.isEmpty())
        linkDetailBands(report, link);
    ReportRenderer::Input input;
    // These are the names by which templates and linkDetailBands refer to the two sets. The detail
    // set is null when the caller has none.
    input.datasets.insert(QStringLiteral("masterdata"), master);
    input.datasets.insert(QStringLiteral("userdata"), detail);
    input.variable = [this](const QString &name, bool *found) {
        return variable(name, found);
    };
    input.progress = m_settings.progress;
    if (!ReportRenderer::render(report, input, sink, &message)) {
        if (message.isEmpty()) {
            error->clear(); // stopped by the progress callback
            return false;
        }
        *error = QStringLiteral("报表模板“%1”有误：%2")
                     .arg(QFileInfo(templatePath).fileName(), message);
        return false;
    }
    return true;
}

// Tells the user, or the log when no message callback is set, and returns Failed so that callers
// can report and leave in one statement.
ReportPrinter::Result ReportPrinter::fail(const QString &reportName, const QString &message)
{
    const QString text = QStringLiteral("报表“%1”无法打印。%2").arg(reportName, message);
    if (m_settings.message)
        m_settings.message(text);
    else
        qWarning().noquote() << text;
    return Result::Failed;
}

ReportPrinter::Result ReportPrinter::printReport(const DataPacket &master,
                                                 const DataPacket *detail,
                                                 const QString &reportName,
                                                 bool design,
                                                 const QString &filter,
                                                 const QString &link)
{
    const PacketDataset masterData(master);
    // The link is left out here, since without detail rows there is nothing to tie to the master.
    if (!detail)
        return printReport(masterData, nullptr, reportName, design, filter);
    const PacketDataset detailData(*detail);
    // The wrappers are locals; they live until the inner call, and with it a modal preview, has
    // returned.
    return printReport(masterData, &detailData, reportName, design, filter, link);
}

ReportPrinter::Result ReportPrinter::printReport(const ReportDataset &master,
                                                 const ReportDataset *detail,
                                                 const QString &reportName,
                                                 bool design,
                                                 const QString &filter,
                                                 const QString &link)
{
    // Pages of an earlier run must not remain when this one returns early.
    m_last.clear();
    // Counts the rows before filtering. A filter that then rejects them all does not end here but
    // goes on to the template.
    if (master.rowCount() == 0)
        return Result::NothingToPrint;
    QList<int> rows;
    QString error;
    if (!filterRows(master, filter, &rows, &error))
        return fail(reportName, error);
    const QString path = templatePath(reportName);
    // A missing template shows no message; the result alone tells the caller. A bad filter is
    // reported first, as it is checked before.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return Result::NoTemplate;
    // Only the template's path goes to the designer; nothing is rendered, and the result is
    // Designed even when no designer is set.
    if (design) {
        if (m_settings.designer)
            m_settings.designer(path);
        return Result::Designed;
    }
    // The filter narrows the master rows only; the detail rows are passed on whole.
    const FilteredDataset shown(master, rows);
    QString warning;
    const bool rendered = render(path, &shown, detail, &m_last, &error, &warning, link);
    // Called after success, failure and a stop alike, and before a message or the preview appears.
    if (m_settings.laidOut)
        m_settings.laidOut();
    // The empty error tells a stop from a failure: a stop is no error, so it shows no message, and
    // the pages laid out so far are dropped.
    if (!rendered && error.isEmpty()) {
        m_last.clear();
        return Result::Cancelled;
    }
    if (!rendered)
        return fail(reportName, error);
    // A warning does not hold back the output.
    if (!warning.isEmpty()) {
        if (m_settings.warning)
            m_settings.warning(warning);
        else
            qWarning().noquote() << warning;
    }
    switch (m_settings.target) {
    case Target::Preview:
        // Returns when the dialog is closed, so Printed here says only that the report was shown,
        // not that paper came out.
        ReportOutput::preview(m_last, reportName, m_settings.parent);
        break;
    case Target::Printer:
        // The caller supplies the printer already chosen; no print dialog is opened here.
        if (!m_settings.printer)
            return fail(reportName, QStringLiteral("没有选定打印机。"));
        if (!ReportOutput::print(m_last, m_settings.printer, &error))
            return fail(reportName, error);
        break;
    case Target::Pdf:
        if (!ReportOutput::writePdf(m_last, m_settings.pdfPath, &error))
            return fail(reportName, error);
        break;
    }
    // m_last keeps its pages until the next run clears it.
    return Result::Printed;
}

} // namespace Report
