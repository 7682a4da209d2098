/*
 * Puts a sorting proxy between a dataset and the table view that shows it, and translates grid
 * rows into dataset rows. Once a column is sorted the two numberings differ, so a row taken from
 * the grid goes through datasetRow before it is used on the dataset; currentRow and selectedRows
 * do this for their callers. The static helpers also accept a grid that shows a dataset directly,
 * where both numberings are the same.
 */
#include "gridmodel.h"

#include "datasetmodel.h"
#include "formulafields.h"

#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>

namespace Client {

GridModel::GridModel(DataSetModel *dataset, QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(Qt::EditRole);
    // Without dynamic sorting an edited row stays where it is until sort() is called again.
    setDynamicSortFilter(false);
    setSourceModel(dataset);
}

DataSetModel *GridModel::dataset() const
{
    return qobject_cast<DataSetModel *>(sourceModel());
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const QVariant title = QSortFilterProxyModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole
        && title.toString().compare(Common::Formulas::Formula::Code, Qt::CaseInsensitive) == 0) {
        return QStringLiteral("配方编号");
    }
    return title;
}

void GridModel::clearSort()
{
    sort(-1);
}

void GridModel::sortByColumn(int column)
{
    sort(column, Qt::AscendingOrder);
}

DataSetModel *GridModel::datasetOf(const QTableView *grid)
{
    if (auto *model = qobject_cast<GridModel *>(grid->model()))
        return model->dataset();
    return qobject_cast<DataSetModel *>(grid->model());
}

int GridModel::datasetRow(const QTableView *grid, int gridRow)
{
    const QAbstractItemModel *model = grid->model();
    if (!model || gridRow < 0 || gridRow >= model->rowCount())
        return -1;
    // mapToSource undoes the sort: when grid row 0 shows dataset row 7, the answer is 7.
    if (auto *proxy = qobject_cast<const GridModel *>(model))
        return proxy->mapToSource(proxy->index(gridRow, 0)).row();
    return gridRow;
}

int GridModel::currentRow(const QTableView *grid)
{
    return datasetRow(grid, grid->currentIndex().row());
}

QList<int> GridModel::selectedRows(const QTableView *grid)
{
    QList<int> rows;
    if (!grid->selectionModel())
        return rows;
    QModelIndexList selected = grid->selectionModel()->selectedRows();
    // The selection model promises no order, so the rows are put in grid order before they are
    // translated.
    std::sort(selected.begin(), selected.end(), [](const QModelIndex &a, const QModelIndex &b) {
        return a.row() < b.row();
    });
    for (const QModelIndex &index : std::as_const(selected))
        rows.append(datasetRow(grid, index.row()));
    return rows;
}

} // namespace Client
