#pragma once

#include <QSortFilterProxyModel>

class QTableView;

namespace Client {

class DataSetModel;

// What a grid of the client shows of a dataset: its visible fields, sorted locally when a
// column title is clicked (until the next load), with the title "色粉编号" shown as "配方编号".
class GridModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit GridModel(DataSetModel *dataset, QObject *parent = nullptr);

    DataSetModel *dataset() const;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Drops the local sort (the dataset's order comes back).
    void clearSort();
    // Sorts by the field of the clicked column.
    void sortByColumn(int column);

    // The dataset shown in a grid, and the dataset row of a grid row (-1 when there is none).
    static DataSetModel *datasetOf(const QTableView *grid);
    static int datasetRow(const QTableView *grid, int gridRow);
    static int currentRow(const QTableView *grid);
    // Dataset rows of the grid's selected rows, in grid order.
    static QList<int> selectedRows(const QTableView *grid);
};

} // namespace Client
