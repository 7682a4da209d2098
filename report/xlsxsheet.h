#pragma once

#include <QList>
#include <QMap>
#include <QString>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace Report {

// One worksheet written into a new Excel workbook (.xlsx). Texts are written as strings, so a
// text that starts with "=" is never a formula, and cut to the 32,767 characters a cell holds.
// Nothing reaches the disk before close().
class XlsxSheet
{
public:
    enum class Style { Plain, Wrapped, WrappedBold };

    // Starts the workbook; isOpen() is false when it cannot be made.
    explicit XlsxSheet(const QString &path);
    ~XlsxSheet();
    XlsxSheet(const XlsxSheet &) = delete;
    XlsxSheet &operator=(const XlsxSheet &) = delete;

    bool isOpen() const { return m_book != nullptr; }

    void setColumnWidth(int column, double characters);
    void setRowHeight(int row, double points);
    // A page break before each of these rows (every break of the sheet at once).
    void setPageBreaks(const QList<int> &rows);
    // A number shown with the given decimals (none given: Excel's general format).
    void
    writeNumber(int row, int column, double value, Style style = Style::Plain, int decimals = -1);
    void writeText(int row, int column, const QString &text, Style style = Style::Plain);

    // Writes the file. False when it could not be written: no file is left then, and error holds
    // the reason.
    bool close(QString *error = nullptr);

    static constexpr int MaxRows = 1048576;

private:
    lxw_format *format(Style style) const;
    lxw_format *numberFormat(Style style, int decimals);

    QString m_path;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_wrapped = nullptr;
    lxw_format *m_bold = nullptr;
    QMap<QPair<int, int>, lxw_format *> m_numbers; // by style and decimals
};

} // namespace Report
