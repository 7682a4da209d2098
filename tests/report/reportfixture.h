/*
 * Builds small report templates as XML text and renders them, so that a test can state a layout in
 * a few nested calls. memo() yields an element for a band's content, band() wraps such content,
 * and fr3() wraps the bands into a complete UTF-8 document. renderTemplate() loads that document
 * and renders it with a fixed clock and one known variable, so neither the time of day nor the
 * user affects a result.
 */
#pragma once

#include "reportdataset.h"
#include "reportrenderer.h"
#include "reporttemplate.h"

#include <QString>
#include <QTest>

// Small templates for the report tests: an A4 page with 10 mm margins (content 718 units wide,
// 1047 high) holding the given bands.
inline QByteArray fr3(const QString &bands, const QString &pageAttributes = QString())
{
    // Both values go into one arg() call, which substitutes in a single pass, so a percent sign
    // inside the bands stays as it is: a format string "%2.2f" survives, where a second arg()
    // would replace its %2.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<TfrxReport Version=\"5.1\">"
                          "<TfrxDataPage Name=\"Data\"/>"
                          "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" "
                          "LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" "
                          "BottomMargin=\"10\" %2>%1</TfrxReportPage></TfrxReport>")
        .arg(bands, pageAttributes)
        .toUtf8();
}

// A memo; text is written as an attribute value, so quotes and brackets must come escaped.
inline QString memo(const QString &name,
                    double left,
                    double top,
                    double width,
                    double height,
                    const QString &text,
                    const QString &extra = QString())
{
    QString escaped = text;
    // The ampersand goes first, or the entities added after it would be escaped again. CR and LF
    // become character references because an XML parser turns raw line breaks in an attribute into
    // blanks.
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('"'), QLatin1String("&quot;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"))
        .replace(QLatin1Char('\r'), QLatin1String("&#13;"))
        .replace(QLatin1Char('\n'), QLatin1String("&#10;"));
    return QStringLiteral("<TfrxMemoView Name=\"%1\" Left=\"%2\" Top=\"%3\" Width=\"%4\" "
                          "Height=\"%5\" Font.Name=\"宋体\" Font.Height=\"-13\" %7 Text=\"%6\"/>")
        .arg(name)
        .arg(left)
        .arg(top)
        .arg(width)
        .arg(height)
        .arg(escaped, extra);
}

inline QString band(const QString &kind,
                    const QString &name,
                    double top,
                    double height,
                    const QString &content,
                    const QString &extra = QString())
{
    return QStringLiteral("<%1 Name=\"%2\" Left=\"0\" Top=\"%3\" Width=\"718\" Height=\"%4\" %6>"
                          "%5</%1>")
        .arg(kind, name)
        .arg(top)
        .arg(height)
        .arg(content, extra);
}

inline bool renderTemplate(const QByteArray &xml,
                           const Report::ReportDataset *master,
                           const Report::ReportDataset *detail,
                           Report::RenderedReport *out,
                           QString *error = nullptr)
{
    Report::ReportTemplate report;
    QString message;
    if (!report.load(xml, &message)) {
        if (error)
            *error = message;
        return false;
    }
    Report::ReportRenderer::Input input;
    input.datasets.insert(QStringLiteral("masterdata"), master);
    input.datasets.insert(QStringLiteral("userdata"), detail);
    input.now = QDateTime(QDate(2026, 3, 1), QTime(9, 30));
    input.variable = [](const QString &name, bool *found) {
        *found = name == QLatin1String("LoginUser");
        return *found ? QVariant(QStringLiteral("张三")) : QVariant();
    };
    // render() gets a place for its message even when the caller passed no error.
    return Report::ReportRenderer::render(report, input, out, error ? error : &message);
}
