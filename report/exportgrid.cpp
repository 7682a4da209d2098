#include "reportexport.h"
#include "xlsxsheet.h"

#include <QMap>
#include <QRegularExpression>

#include <map>

namespace Report {

// The grid exports: Excel and plain text. Both gather each memo's lines into one cell first.
namespace {

struct Cell
{
    int page = 0;
    QRectF box;
    QStringList lines;
    bool bold = false;
};

// The memos of all pages, each with its lines in order, in reading order per page.
QList<Cell> cellsOf(const PageSource &report)
{
    QList<Cell> cells;
    for (int p = 0; p < report.pageCount(); ++p) {
        std::map<std::tuple<double, double, QString>, int> index;
        const RenderedPage page = report.page(p);
        for (const RenderedItem &it : page.items) {
            if (it.kind != RenderedItem::Text && it.kind != RenderedItem::RichText)
                continue;
            const QRectF box = it.kind == RenderedItem::Text && !it.box.isNull() ? it.box : it.rect;
            const auto key = std::make_tuple(box.top(), box.left(), it.object);
            auto hit = index.find(key);
            if (hit == index.end()) {
                hit = index.emplace(key, int(cells.size())).first;
                cells.append(Cell{p, box, {}, it.font.bold()});
            }
            QString text = it.text;
            text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
            cells[hit->second].lines.append(text);
        }
    }
    std::stable_sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) {
        if (a.page != b.page)
            return a.page < b.page;
        if (std::abs(a.box.top() - b.box.top()) > 0.5)
            return a.box.top() < b.box.top();
        return a.box.left() < b.box.left();
    });
    return cells;
}

// Edges within half a unit are one grid line.
int gridIndex(const QList<double> &edges, double v)
{
    const auto it = std::lower_bound(edges.begin(), edges.end(), v - 0.5);
    return int(it - edges.begin());
}

QList<double> edgesOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    QList<double> out;
    for (double v : values) {
        if (out.isEmpty() || v - out.last() > 0.5)
            out.append(v);
    }
    return out;
}

// A text that is a plain decimal number (no leading zeros, no grouping) becomes a number cell
// shown with the decimals the memo printed ("118.00" stays 118.00); article numbers such as
// "00123" stay text.
bool plainNumber(const QString &text, double *value, int *decimals)
{
    static const QRegularExpression re(QStringLiteral("^-?(0|[1-9][0-9]{0,14})(\\.([0-9]+))?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    *value = text.toDouble(&ok);
    *decimals = int(m.captured(3).size());
    return ok;
}

// Display columns of a text: Chinese and other wide characters take two.
int displayWidth(const QString &text)
{
    int w = 0;
    for (const QChar c : text)
        w += c.unicode() >= 0x1100 && c.script() != QChar::Script_Latin ? 2 : 1;
    return w;
}

} // namespace

namespace ReportExport {

bool writeXlsx(const PageSource &report, const QString &path, QString *error)
{
    const QList<Cell> cells = cellsOf(report);
    QList<double> lefts;
    for (const Cell &c : cells)
        lefts.append(c.box.left());
    const QList<double> columns = edgesOf(lefts);

    XlsxSheet sheet(path);
    for (int c = 0; c < columns.size(); ++c) {
        const double width = c + 1 < columns.size() ? columns.at(c + 1) - columns.at(c) : 100;
        sheet.setColumnWidth(c, qMax(2.0, width / 7.0));
    }
    // Rows: the memos' top edges, page after page; a page break before each new page.
    int rowBase = 0;
    QList<int> pageBreaks;
    for (int page = 0; page < report.pageCount(); ++page) {
        QList<double> tops;
        for (const Cell &c : cells) {
            if (c.page == page)
                tops.append(c.box.top());
        }
        const QList<double> rows = edgesOf(tops);
        if (page > 0 && !rows.isEmpty())
            pageBreaks.append(rowBase);
        for (int r = 0; r < rows.size(); ++r) {
            const double height = r + 1 < rows.size() ? rows.at(r + 1) - rows.at(r) : 20;
            sheet.setRowHeight(rowBase + r, qMax(12.0, height * 0.75));
        }
        for (const Cell &c : cells) {
            if (c.page != page)
                continue;
            const int row = rowBase + gridIndex(rows, c.box.top());
            const int col = gridIndex(columns, c.box.left());
            const QString text = c.lines.join(QLatin1Char('\n'));
            const auto style = c.bold ? XlsxSheet::Style::WrappedBold : XlsxSheet::Style::Wrapped;
            double number = 0;
            int decimals = 0;
            if (plainNumber(text, &number, &decimals))
                sheet.writeNumber(row, col, number, style, decimals);
            else
                sheet.writeText(row, col, text, style);
        }
        rowBase += int(rows.size());
    }
    sheet.setPageBreaks(pageBreaks);
    if (!sheet.close()) {
        if (error)
            *error = QStringLiteral("无法写入文件“%1”").arg(path);
        return false;
    }
    return true;
}

QString plainText(const PageSource &report)
{
    // One character column is 7 units (a 10-point character), one text row 16 units.
    constexpr double kColumn = 7;
    constexpr double kRow = 16;
    QString out;
    for (int p = 0; p < report.pageCount(); ++p) {
        if (p > 0)
            out += QLatin1Char('\f');
        QMap<int, QList<const RenderedItem *>> rows;
        const RenderedPage page = report.page(p);
        for (const RenderedItem &it : page.items) {
            if (it.kind == RenderedItem::Text && !it.text.isEmpty())
                rows[int(std::lround(it.baseline / kRow))].append(&it);
        }
        int lastRow = -1;
        for (auto row = rows.begin(); row != rows.end(); ++row) {
            // Rows that are far apart keep one empty line between them.
            if (lastRow >= 0 && row.key() > lastRow + 1)
                out += QLatin1Char('\n');
            lastRow = row.key();
            QList<const RenderedItem *> &items = row.value();
            std::sort(items.begin(), items.end(), [](const auto *a, const auto *b) {
                return a->rect.left() < b->rect.left();
            });
            QString line;
            int width = 0;
            for (const RenderedItem *it : items) {
                const int column = int(std::lround(it->rect.left() / kColumn));
                const int gap = line.isEmpty() ? column : qMax(1, column - width);
                line += QString(gap, QLatin1Char(' ')) + it->text;
                width += gap + displayWidth(it->text);
            }
            out += line + QLatin1Char('\n');
        }
    }
    return out;
}

} // namespace ReportExport

} // namespace Report
