/*
 * Builds a one-sheet Excel workbook in memory with libxlsxwriter. The constructor makes the book,
 * its sheet and the two shared text formats; the setters and write calls then fill the sheet, and
 * close() turns it all into a file. Number formats are made on first use and kept by style and
 * decimals. The sheet and format pointers are set only when the book was made, so check isOpen()
 * before any other call but close().
 */
#include "xlsxsheet.h"

#include <QFile>

#include <vector>
#include <xlsxwriter.h>

namespace Report {

namespace {

constexpr int MaxCellText = 32767;

} // namespace

XlsxSheet::XlsxSheet(const QString &path)
    : m_path(path)
{
    const QByteArray file = QFile::encodeName(path);
    m_book = workbook_new(file.constData());
    if (!m_book)
        return;
    m_sheet = workbook_add_worksheet(m_book, nullptr);
    m_wrapped = workbook_add_format(m_book);
    format_set_text_wrap(m_wrapped);
    format_set_align(m_wrapped, LXW_ALIGN_VERTICAL_TOP);
    m_bold = workbook_add_format(m_book);
    format_set_text_wrap(m_bold);
    format_set_align(m_bold, LXW_ALIGN_VERTICAL_TOP);
    format_set_bold(m_bold);
}

XlsxSheet::~XlsxSheet()
{
    // A sheet that was not closed by hand is still written here, and the reason for a failure is
    // then dropped. Call close() directly to learn the result.
    if (m_book)
        close();
}

lxw_format *XlsxSheet::format(Style style) const
{
    switch (style) {
    case Style::Plain:
        break;
    case Style::Wrapped:
        return m_wrapped;
    case Style::WrappedBold:
        return m_bold;
    }
    return nullptr;
}

lxw_format *XlsxSheet::numberFormat(Style style, int decimals)
{
    if (decimals < 0)
        return format(style);
    // On first use the map inserts a null entry, and the reference lets the new format be stored
    // straight into it. Cells with the same style and decimals thus share one format.
    lxw_format *&f = m_numbers[{int(style), decimals}];
    if (!f) {
        f = workbook_add_format(m_book);
        if (style != Style::Plain) {
            format_set_text_wrap(f);
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        }
        if (style == Style::WrappedBold)
            format_set_bold(f);
        // 2 decimals give "0.00", 0 decimals give "0" without a point.
        const QByteArray pattern = decimals > 0 ? "0." + QByteArray(decimals, '0') : "0";
        format_set_num_format(f, pattern.constData());
    }
    return f;
}

void XlsxSheet::setColumnWidth(int column, double characters)
{
    worksheet_set_column(m_sheet, lxw_col_t(column), lxw_col_t(column), characters, nullptr);
}

void XlsxSheet::setRowHeight(int row, double points)
{
    worksheet_set_row(m_sheet, lxw_row_t(row), points, nullptr);
}

void XlsxSheet::setPageBreaks(const QList<int> &rows)
{
    // The list ends with a zero; each call replaces the breaks set before.
    std::vector<lxw_row_t> breaks;
    for (int row : rows) {
        if (row > 0)
            breaks.push_back(lxw_row_t(row));
    }
    breaks.push_back(0);
    worksheet_set_h_pagebreaks(m_sheet, breaks.data());
}

void XlsxSheet::writeNumber(int row, int column, double value, Style style, int decimals)
{
    worksheet_write_number(
        m_sheet, lxw_row_t(row), lxw_col_t(column), value, numberFormat(style, decimals));
}

void XlsxSheet::writeText(int row, int column, const QString &text, Style style)
{
    worksheet_write_string(m_sheet,
                           lxw_row_t(row),
                           lxw_col_t(column),
                           text.left(MaxCellText).toUtf8().constData(),
                           format(style));
}

bool XlsxSheet::close(QString *error)
{
    if (!m_book) {
        if (error)
            *error = QStringLiteral("cannot create the workbook");
        return false;
    }
    const lxw_error result = workbook_close(m_book);
    // workbook_close() frees the book even when it fails, so the pointer must go now; otherwise
    // the destructor would close it a second time.
    m_book = nullptr;
    if (result == LXW_NO_ERROR)
        return true;
    QFile::remove(m_path);
    if (error)
        *error = QString::fromUtf8(lxw_strerror(result));
    return false;
}

} // namespace Report
