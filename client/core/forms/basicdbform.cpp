#include "basicdbform.h"

#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "documentreplies.h"
#include "gridmodel.h"
#include "messages.h"
#include "paramdoc.h"
#include "progressdialog.h"
#include "xlsxsheet.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>
#include <vector>

using namespace Common;

namespace Client {

namespace {

constexpr int ColumnPadding = 12;

// The widest of many texts in one font. Shaping a text costs far more than reading it, and a
// long result has hundreds of thousands of them: a text is shaped only when the sum of its
// characters' own advances, which its shaped width does not pass, is wider than the widest so far.
class WidestText
{
public:
    explicit WidestText(const QFontMetrics &metrics)
        : m_metrics(metrics)
    {}

    void start(int width) { m_widest = width; }
    void add(const QString &text)
    {
        if (bound(text) > m_widest)
            m_widest = std::max(m_widest, m_metrics.horizontalAdvance(text));
    }
    int widest() const { return m_widest; }

private:
    int bound(const QString &text)
    {
        int sum = 0;
        for (const QChar c : text) {
            int &advance = m_advances[c.unicode()];
            // Half of a pair stands for a character of its own: each half takes the widest.
            if (advance < 0)
                advance = c.isSurrogate() ? m_metrics.maxWidth() : m_metrics.horizontalAdvance(c);
            sum += advance;
        }
        return sum;
    }

    const QFontMetrics &m_metrics;
    std::vector<int> m_advances = std::vector<int>(0x10000, -1); // per UTF-16 unit, -1 unknown
    int m_widest = 0;
};

} // namespace

BasicDBForm::BasicDBForm(QWidget *parent)
    : BasicFormEx(parent)
{}

GridModel *BasicDBForm::attachGrid(QTableView *grid, DataSetModel *dataset)
{
    auto *model = new GridModel(dataset, this);
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    connect(dataset, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (!m_opening)
            m_ready = false;
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this, grid] {
        if (!m_opening)
            afterOpen(grid);
    });
    auto refit = [this, grid] {
        if (m_ready)
            fitGridColumns(grid);
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, refit);
    connect(model, &QAbstractItemModel::dataChanged, this, refit);
    return model;
}

void BasicDBForm::releaseWhenClosed(DataSetModel *dataset)
{
    m_released.append(dataset);
}

void BasicDBForm::closeEvent(QCloseEvent *event)
{
    BasicFormEx::closeEvent(event);
    if (!event->isAccepted())
        return;
    for (DataSetModel *dataset : std::as_const(m_released)) {
        if (dataset)
            dataset->clear();
    }
    if (m_released.isEmpty())
        return;
    // A row header keeps room for as many rows as it ever showed (16 bytes a row, a megabyte
    // for a long query) after its rows have gone: a new header gives that back.
    for (QTableView *grid : findChildren<QTableView *>()) {
        if (m_released.contains(GridModel::datasetOf(grid)))
            renewRowHeader(grid);
    }
    ClientUtil::releaseFreedMemory();
}

void BasicDBForm::renewRowHeader(QTableView *grid)
{
    const QHeaderView *old = grid->verticalHeader();
    auto *header = new QHeaderView(Qt::Vertical, grid);
    header->setSectionsClickable(old->sectionsClickable());
    header->setHighlightSections(old->highlightSections());
    header->setDefaultSectionSize(old->defaultSectionSize());
    header->setMinimumSectionSize(old->minimumSectionSize());
    header->setFont(old->font());
    header->setHidden(old->isHidden());
    grid->setVerticalHeader(header);
}

void BasicDBForm::afterOpen(QTableView *grid)
{
    // Hiding a field rebuilds the dataset's columns, which must not start another open.
    m_opening = true;
    hidePriceFields(GridModel::datasetOf(grid));
    m_opening = false;
    fitGridColumns(grid);
}

void BasicDBForm::hidePriceFields(DataSetModel *dataset)
{
    if (clientState().priceRight)
        return;
    for (const QString &name : Common::Docs::Prices::Hidden)
        hideField(name, dataset);
}

void BasicDBForm::hideField(const QString &name, DataSetModel *dataset)
{
    if (dataset->hasField(name) && dataset->isFieldVisible(name))
        dataset->setFieldVisible(name, false);
}

void BasicDBForm::showField(const QString &name, DataSetModel *dataset)
{
    if (dataset->hasField(name) && !dataset->isFieldVisible(name))
        dataset->setFieldVisible(name, true);
}

void BasicDBForm::fitGridColumns(QTableView *grid)
{
    m_ready = false;
    const QAbstractItemModel *model = grid->model();
    const DataSetModel *dataset = GridModel::datasetOf(grid);
    const QFontMetrics titleMetrics(grid->horizontalHeader()->font());
    const QFontMetrics cellMetrics(grid->font());
    WidestText cells(cellMetrics);
    grid->setUpdatesEnabled(false);
    for (int c = 0; c < model->columnCount(); ++c) {
        cells.start(titleMetrics.horizontalAdvance(
            model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()));
        if (dataset) {
            // A grid shows all of its dataset's rows, and their order does not change the
            // widest: the values are read as they stand, and a value like the one above it (a
            // column's repeated warehouse, unit or zero) is not written out again.
            const int field = dataset->fieldOfColumn(c);
            QVariant above;
            for (int r = 0; r < dataset->recordCount(); ++r) {
                QVariant value = dataset->value(r, field);
                if (r > 0 && value.typeId() == above.typeId() && value == above)
                    continue;
                cells.add(dataset->displayText(field, value));
                above = std::move(value);
            }
        } else {
            for (int r = 0; r < model->rowCount(); ++r) {
                const QVariant value = model->data(model->index(r, c), Qt::DisplayRole);
                if (value.isValid())
                    cells.add(value.toString());
            }
        }
        grid->setColumnWidth(c, cells.widest() + ColumnPadding);
    }
    grid->setUpdatesEnabled(true);
    m_ready = true;
    // Back on the first row, now with the form ready, so a master row loads its lines.
    if (model->rowCount() > 0 && grid->selectionModel())
        grid->selectionModel()->setCurrentIndex(model->index(0, 0), QItemSelectionModel::NoUpdate);
}

QString BasicDBForm::selectedRowsFilter(const QTableView *grid, const QString &fieldName)
{
    const DataSetModel *dataset = GridModel::datasetOf(grid);
    QStringList terms;
    for (int row : GridModel::selectedRows(grid)) {
        QString value = dataset->text(row, fieldName);
        value.replace(QLatin1Char('\''), QLatin1String("''"));
        terms.append(fieldName + QStringLiteral("='") + value + QLatin1Char('\''));
    }
    return terms.join(QStringLiteral(" or "));
}

void BasicDBForm::exportToExcel(QTableView *grid, const QString &reportName)
{
    QString folder = clientState().lastDir;
    if (!ClientUtil::browseForFolder(folder, this))
        return;
    QString params;
    ParamDoc::setParam(params, QStringLiteral("FilePath"), folder);
    ParamDoc::setParam(params, QStringLiteral("ReportName"), reportName);
    const DataSetModel *dataset = GridModel::datasetOf(grid);
    QString error;
    // The screen and the moment, as a user reads them: 库存查询_2024年5月3日14时05分09秒.xlsx
    const QString path = QDir(folder).filePath(
        reportName + QLatin1Char('_')
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy年M月d日HH时mm分ss秒"))
        + QStringLiteral(".xlsx"));
    runWithProgress(QStringLiteral("导出到EXCEL"),
                    params,
                    [dataset, &path, &error](const QString &,
                                             const ProgressDialog::ProgressFn &progress,
                                             const ProgressDialog::FinishFn &finish) {
                        if (!writeWorkbook(dataset, path, progress, &error))
                            clientState().logList.append(error);
                        finish();
                    });
    // Where the workbook went, or why it did not: told, not only logged.
    Messages::info(this,
                   error.isEmpty() ? QStringLiteral("已导出到：") + QDir::toNativeSeparators(path)
                                   : error);
}

namespace {

// The decimals a numeric column is written with: as many as its values show in the grid, and at
// least two for a fractional field (an amount of 30 reads 30.00); none for a whole-number field;
// -1 for a column of text.
int columnDecimals(const DataSetModel *dataset, int field, int rows)
{
    int decimals = -1;
    for (int r = 0; r < rows; ++r) {
        const QVariant value = dataset->value(r, field);
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            decimals = std::max(decimals, 0);
            break;
        case QMetaType::Double: {
            const QString shown = dataset->displayText(field, value);
            const qsizetype point = shown.indexOf(QLatin1Char('.'));
            const int digits = point < 0 ? 0 : int(shown.size() - point - 1);
            decimals = std::max({decimals, 2, std::min(digits, 10)});
            break;
        }
        default:
            break;
        }
    }
    return decimals;
}

} // namespace

bool BasicDBForm::writeWorkbook(const DataSetModel *dataset,
                                const QString &filePath,
                                const ProgressFn &progress,
                                QString *error)
{
    Report::XlsxSheet sheet(filePath);
    if (!sheet.isOpen()) {
        *error = QStringLiteral("无法创建文件：") + filePath;
        return false;
    }
    const int rows = std::min(dataset->recordCount(), Report::XlsxSheet::MaxRows - 1);
    // The columns the grid shows, in its order: hidden keys stay out of the workbook.
    QList<int> fields;
    QList<int> decimals;
    for (int c = 0; c < dataset->columnCount(); ++c) {
        const int field = dataset->fieldOfColumn(c);
        fields.append(field);
        decimals.append(columnDecimals(dataset, field, rows));
        sheet.writeText(0, c, dataset->fieldName(field));
    }
    for (int r = 0; r < rows; ++r) {
        if (progress)
            progress(rows, r + 1, QStringLiteral("正在导出数据..."));
        for (int c = 0; c < fields.size(); ++c) {
            const QVariant value = dataset->value(r, fields.at(c));
            if (!value.isValid() || value.isNull())
                continue;
            switch (value.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Double:
                sheet.writeNumber(
                    r + 1, c, value.toDouble(), Report::XlsxSheet::Style::Plain, decimals.at(c));
                break;
            default:
                sheet.writeText(r + 1, c, ParamDoc::valueText(value));
                break;
            }
        }
    }
    QString reason;
    if (!sheet.close(&reason)) {
        *error = QStringLiteral("无法写入文件：") + filePath;
        clientState().logList.append(reason);
        return false;
    }
    return true;
}

BasicDBFormEx::BasicDBFormEx(QWidget *parent)
    : BasicDBForm(parent)
{
    // A list's search box is no input to keep.
    leaveInputUnguarded();
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowMinimizeButtonHint);
}

} // namespace Client
