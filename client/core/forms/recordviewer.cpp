/*
 * Shows the current record of a grid as an HTML page, with the rows and totals of an optional
 * detail grid, and lets the user step through the records, open attachments and print. The master
 * grid's current index is the position: the buttons move it, and showCurrentRecord then rebuilds
 * the page from the datasets behind the grids. While building, buildHtml keeps the record's
 * Formula::Code value, which openAttachment needs to fetch a clicked file. The viewer works on the
 * caller's own grids, so they must outlive it and the master stays on the record last shown.
 */
#include "recordviewer.h"

#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "documentreplies.h"
#include "gridmodel.h"
#include "models/othermodel.h"
#include "numbertext.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

using namespace Common;
using namespace Common::Docs;

namespace Client {

namespace {

// The coloured table background shows through the one-pixel gaps between white cells and so draws
// the grid lines.
const QString TableOpen = QStringLiteral(
    "<table border=\"0\" width=\"99%\" cellspacing=1 cellpadding=4 align=center bgcolor=#41b1e3>");
// Marks the page's attachment links, so that onAnchorClicked can tell them from other addresses.
const QString LinkScheme = QStringLiteral("velmore-doc:");

// Dataset text passes through here on its way into the page, so that "a<b" is shown as typed and
// does not start a tag.
QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

bool isColourNo(const QString &name)
{
    return name.compare(Formulas::Formula::Code, Qt::CaseInsensitive) == 0;
}

// The page takes its captions from field names, not from the grid's header, so the renaming in
// GridModel::headerData is repeated here; change both together.
QString shownName(const QString &name)
{
    return isColourNo(name) ? QStringLiteral("配方编号") : name;
}

QStringList visibleFields(const DataSetModel *dataset)
{
    QStringList names;
    for (int c = 0; c < dataset->columnCount(); ++c)
        names.append(dataset->fieldName(dataset->fieldOfColumn(c)));
    return names;
}

bool bothVisible(const DataSetModel *dataset, const QString &a, const QString &b)
{
    return dataset->isFieldVisible(a) && dataset->hasField(a) && dataset->isFieldVisible(b)
           && dataset->hasField(b);
}

// An empty or non-numeric value counts as 0, so such a line adds nothing to a sum.
double number(const DataSetModel *dataset, int row, const QString &name)
{
    return dataset->value(row, name).toDouble();
}

} // namespace

RecordViewer::RecordViewer(QTableView *master,
                           QTableView *detail,
                           EditAction onEdit,
                           QWidget *parent)
    : BasicFormEx(parent)
    , m_model(std::make_unique<OtherModel>())
    , m_master(master)
    , m_detail(detail)
    , m_browser(new QTextBrowser(this))
    , m_edit(new QPushButton(QStringLiteral("修改"), this))
{
    setWindowTitle(QStringLiteral("信息查看"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    leaveInputUnguarded(); // it only shows
    m_browser->setObjectName(QStringLiteral("wbEditor"));
    // The browser would otherwise try to load a clicked link itself; now it only reports the click
    // to onAnchorClicked.
    m_browser->setOpenLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &RecordViewer::onAnchorClicked);

    const char *const captions[] = {"首页", "上一页", "下一页", "尾页", "打印"};
    const char *const names[] = {"BtnFirst", "BtnUp", "BtnDown", "BtnLast", "BtnPrint"};
    auto *buttons = new QHBoxLayout;
    // The position in the arrays is also the tag: 0 to 3 are passed to navigate() as the
    // direction, while 4 is the print button and is connected separately. Reordering the captions
    // means changing the cases in navigate() too.
    for (int tag = 0; tag < 5; ++tag) {
        m_buttons[tag] = new QPushButton(QString::fromUtf8(captions[tag]), this);
        m_buttons[tag]->setObjectName(QString::fromLatin1(names[tag]));
        m_buttons[tag]->setAutoDefault(false);
        buttons->addWidget(m_buttons[tag]);
        if (tag < 4)
            connect(m_buttons[tag], &QPushButton::clicked, this, [this, tag] { navigate(tag); });
    }
    connect(m_buttons[4], &QPushButton::clicked, this, &RecordViewer::printPreview);
    m_edit->setObjectName(QStringLiteral("BtnEdit"));
    m_edit->setAutoDefault(false);
    // Without an edit action the button stays hidden. The lambda below keeps its own copy of the
    // action and hands it the button.
    m_edit->setVisible(bool(onEdit));
    if (onEdit)
        connect(m_edit, &QPushButton::clicked, this, [this, onEdit] { onEdit(m_edit); });
    buttons->addWidget(m_edit);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addLayout(buttons);
    resize(640, 480);
    setupForm();
    // A grid with rows may still have no current cell; buildHtml would then get row -1 and return
    // nothing, so the first row is made current.
    if (m_master->model()->rowCount() > 0 && !m_master->currentIndex().isValid())
        moveTo(0);
    showCurrentRecord();
}

// Defined here because deleting the model through its unique_ptr needs the complete OtherModel
// type, which this source includes.
RecordViewer::~RecordViewer() = default;

QPushButton *RecordViewer::button(int tag) const
{
    return tag >= 0 && tag < 5 ? m_buttons[tag] : nullptr;
}

// Turns a list of names separated by "|" into links. Each link is added with a leading "|" and
// mid(1) drops the first one, so "a|b" becomes link a, a bar, link b. Names are escaped here, so
// the caller must not escape them again.
QString RecordViewer::attachmentLinks(const QString &text)
{
    if (text.isEmpty())
        return QString();
    QString result;
    for (const QString &name : text.split(QLatin1Char('|'))) {
        result += QStringLiteral("|&nbsp;<a href=\"") + esc(LinkScheme + name)
                  + QStringLiteral("\">") + esc(name) + QStringLiteral("</a>");
    }
    return result.mid(1);
}

// Returns an empty text when there is no dataset, no record or no current row. The layout depends
// on the detail: with detail rows the master record is one row of captions above one row of
// values, without them it is one row per field, caption left and value right.
QString RecordViewer::buildHtml() const
{
    const DataSetModel *master = GridModel::datasetOf(m_master);
    const int row = GridModel::currentRow(m_master);
    if (!master || master->recordCount() == 0 || row < 0)
        return QString();
    const DataSetModel *detail = m_detail ? GridModel::datasetOf(m_detail) : nullptr;
    const bool hasDetail = detail && detail->recordCount() > 0;

    QStringList lines{
        QStringLiteral("<HTML>"),
        QStringLiteral("<HEAD>"),
        QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"),
        QStringLiteral("<meta http-equiv=\"Content-Language\" content=\"zh-cn\">"),
        QStringLiteral("<TITLE>详细信息查看</TITLE>"),
        QStringLiteral("</HEAD>"),
        QStringLiteral("<BODY leftMargin=0 topMargin=0 marginheight=\"0\" marginwidth=\"0\" "
                       "align=\"center\">"),
        TableOpen,
        QStringLiteral("<tr align=center><td>数据列表</td></tr></table>"),
        TableOpen,
    };

    QStringList names;
    QStringList values;
    for (const QString &field : visibleFields(master)) {
        QString value = esc(master->text(row, field));
        // Kept unescaped, because it serves as an argument for fetching attachments and not as
        // page text.
        if (isColourNo(field))
            m_folder = master->text(row, field);
        if (field.compare(Formulas::Formula::Attachments, Qt::CaseInsensitive) == 0)
            value = attachmentLinks(master->text(row, field));
        names.append(esc(shownName(field)));
        values.append(value);
    }
    if (hasDetail) {
        lines.append(QStringLiteral("<tr >"));
        for (const QString &name : std::as_const(names))
            lines.append(QStringLiteral("<td >") + name + QStringLiteral("</td>"));
        lines.append(QStringLiteral("</tr>"));
        lines.append(QStringLiteral("<tr align=center bgcolor=#ffffff>"));
        for (const QString &value : std::as_const(values))
            lines.append(QStringLiteral("<td>") + value + QStringLiteral("</td>"));
        lines.append(QStringLiteral("</tr>"));
        lines.append(QStringLiteral("</table>"));
    } else {
        for (int i = 0; i < names.size(); ++i) {
            lines.append(QStringLiteral("<tr bgcolor=#ffffff>"));
            lines.append(QStringLiteral("<td>") + names.at(i) + QStringLiteral("</td>"));
            lines.append(QStringLiteral("<td>") + values.at(i) + QStringLiteral("</td>"));
            lines.append(QStringLiteral("</tr>"));
        }
        lines.append(QStringLiteral("</table>"));
    }

    if (hasDetail) {
        const QStringList fields = visibleFields(detail);
        lines.append(QStringLiteral("<hr size=1 color=#41b1e3>"));
        lines.append(TableOpen);
        lines.append(QStringLiteral("<tr >"));
        for (const QString &field : fields)
            lines.append(QStringLiteral("<td >") + esc(shownName(field)) + QStringLiteral("</td>"));
        lines.append(QStringLiteral("</tr>"));
        // Totals need at least one price and its weight both present and visible in the detail
        // grid.
        const bool totals
            = bothVisible(detail, Prices::Price, StockLine::Weight)
              || bothVisible(detail, Prices::QuotePrice, StockLine::Weight)
              || bothVisible(detail, Prices::ListPrice, Formulas::FormulaLine::Weight);
        double weight = 0;
        // Each line's amount to the fen, as the server stores it and the printouts show it.
        qint64 fen = 0;
        // An amount that toFen cannot convert adds nothing. Summing whole fen keeps floating-point
        // errors from building up over the lines.
        const auto add = [&fen](double amount) {
            fen += NumberText::toFen(amount).value_or(0);
        };
        for (int r = 0; r < detail->recordCount(); ++r) {
            lines.append(QStringLiteral("<tr align=center bgcolor=#ffffff>"));
            for (const QString &field : fields)
                lines.append(QStringLiteral("<td>") + esc(detail->text(r, field))
                             + QStringLiteral("</td>"));
            if (totals) {
                // The price is chosen by the fields the dataset has, in a fixed order: quote
                // price, then price, then list price, the last only with the price right. A quote
                // price applies to a quote unit, so the amount is divided by the ratio: weight 50,
                // price 12 and ratio 2 give 50 * 12 / 2 = 300.
                if (detail->hasField(Prices::QuotePrice)) {
                    const double net = number(detail, r, StockLine::Weight);
                    const double ratio = number(detail, r, Delivery::BasePerQuoteUnit);
                    weight += net;
                    // A line without a unit ratio adds its weight but no amount.
                    if (ratio != 0)
                        add(net * number(detail, r, Prices::QuotePrice) / ratio);
                } else if (detail->hasField(Prices::Price)) {
                    weight += number(detail, r, StockLine::Weight);
                    add(number(detail, r, StockLine::Weight) * number(detail, r, Prices::Price));
                } else if (clientState().priceRight && detail->hasField(Prices::ListPrice)) {
                    weight += number(detail, r, Formulas::FormulaLine::Weight);
                    add(number(detail, r, Formulas::FormulaLine::Weight)
                        * number(detail, r, Prices::ListPrice));
                }
            }
            lines.append(QStringLiteral("</tr>"));
        }
        lines.append(QStringLiteral("</table>"));
        if (totals) {
            lines.append(TableOpen);
            lines.append(QStringLiteral("<tr align=center><td>合计重量：</td>"));
            lines.append(QStringLiteral("<td>") + NumberText::general(weight)
                         + QStringLiteral("</td>"));
            lines.append(QStringLiteral("<td>合计金额：</td>"));
            // The sign is written apart from the digits, because -5 / 100 is 0 in integers and
            // would lose it: -5 fen comes out as "-0.05" and 12345 as "123.45".
            lines.append(QStringLiteral("<td>")
                         + QString::asprintf(
                             "%s%lld.%02lld", fen < 0 ? "-" : "", qAbs(fen) / 100, qAbs(fen) % 100)
                         + QStringLiteral("</td>"));
            lines.append(QStringLiteral("</tr></table>"));
        }
    }

    lines.append(QStringLiteral("<hr size=1 color=#41b1e3>"));
    lines.append(TableOpen);
    lines.append(QStringLiteral("<tr align=center><td>"));
    // The position is the row in the grid, counted from 1, so after a local sort it follows the
    // order the user sees.
    lines.append(QStringLiteral("记录总数：%1,当前记录：%2")
                     .arg(master->recordCount())
                     .arg(m_master->currentIndex().row() + 1));
    lines.append(QStringLiteral("</td></tr></table>"));
    lines.append(QStringLiteral("</body>"));
    lines.append(QStringLiteral("</html>"));
    return lines.join(QLatin1Char('\n'));
}

// When there is nothing to build, the page shown before stays in place.
void RecordViewer::showCurrentRecord()
{
    const QString page = buildHtml();
    if (!page.isEmpty())
        m_browser->setHtml(page);
}

// Previous and next are clamped to the grid: on the last of 5 rows, next gives min(4, 5) = 4,
// which equals the current row, so nothing moves. In an empty grid the last row works out as -1
// and is skipped.
void RecordViewer::navigate(int tag)
{
    const int rows = m_master->model()->rowCount();
    const int current = m_master->currentIndex().row();
    int target = current;
    switch (tag) {
    case 0:
        target = 0;
        break;
    case 1:
        target = std::max(0, current - 1);
        break;
    case 2:
        target = std::min(rows - 1, current + 1);
        break;
    case 3:
        target = rows - 1;
        break;
    default:
        return;
    }
    if (target >= 0 && target != current)
        moveTo(target);
    showCurrentRecord();
    // The position is read back from the grid, so the buttons follow the row it really holds. On
    // row 0 first and previous are disabled, on the last row next and last.
    const int at = m_master->currentIndex().row();
    m_buttons[2]->setEnabled(at < rows - 1);
    m_buttons[3]->setEnabled(at < rows - 1);
    m_buttons[1]->setEnabled(at > 0);
    m_buttons[0]->setEnabled(at > 0);
}

void RecordViewer::moveTo(int row)
{
    // NoUpdate moves the current cell and leaves the grid's selection as it was.
    m_master->selectionModel()->setCurrentIndex(m_master->model()->index(row, 0),
                                                QItemSelectionModel::NoUpdate);
}

void RecordViewer::onAnchorClicked(const QUrl &url)
{
    QString target = url.toString();
    if (!target.contains(LinkScheme, Qt::CaseInsensitive))
        return;
    target.remove(LinkScheme, Qt::CaseInsensitive);
    openAttachment(target);
}

// The name is taken by value because encoded spaces are restored in it. The folder belongs to the
// page last built, so it matches the record whose link was clicked. If no local file results,
// nothing is opened.
void RecordViewer::openAttachment(QString name)
{
    name.replace(QStringLiteral("%20"), QStringLiteral(" "));
    const QString local = m_model->getAttachment(m_folder, name);
    if (!local.isEmpty() && QFileInfo::exists(local))
        ClientUtil::shellOpen(local, false);
}

void RecordViewer::printPreview()
{
    QPrinter printer;
    QPrintPreviewDialog preview(&printer, this);
    // The preview emits this signal whenever it needs its pages, and the browser then prints the
    // document it holds. The printer is declared before the preview, so it is destroyed after it.
    connect(&preview, &QPrintPreviewDialog::paintRequested, m_browser, &QTextBrowser::print);
    DialogRunner::exec(&preview);
}

void showRecordView(QTableView *master, const RecordViewer::EditAction &onEdit)
{
    showRecordDetailView(master, nullptr, onEdit);
}

void showRecordDetailView(QTableView *master,
                          QTableView *detail,
                          const RecordViewer::EditAction &onEdit)
{
    // The viewer's constructor uses the master's model without checking it, so a grid without one
    // must be turned away here; with no rows no window opens.
    if (!master->model() || master->model()->rowCount() == 0)
        return;
    RecordViewer viewer(master, detail, onEdit);
    DialogRunner::exec(&viewer);
}

} // namespace Client
