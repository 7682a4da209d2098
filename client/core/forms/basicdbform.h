#pragma once

#include "basicform.h"

#include <QList>
#include <QPointer>

#include <functional>

class QTableView;

namespace Client {

class DataSetModel;
class GridModel;

// Forms with datasets shown in grids (pickers, simple lists, entry dialogs with lines). A grid
// attached with attachGrid() shows its dataset through a GridModel; each time the dataset is
// (re)loaded, the price columns are hidden from users without the price right and the columns
// are fitted to their contents, and whenever rows are added or changed the columns are fitted
// again. isReady() is false while a dataset is being loaded or fitted, so that handlers of the
// current row (the lines of a master row) make no requests meanwhile.
class BasicDBForm : public BasicFormEx
{
    Q_OBJECT
public:
    explicit BasicDBForm(QWidget *parent = nullptr);

    bool isReady() const { return m_ready; }

    // Shows dataset in grid through a new GridModel owned by the form; answers that model.
    GridModel *attachGrid(QTableView *grid, DataSetModel *dataset);
    // The main window keeps a closed screen for its next opening: a screen that asks for its
    // rows anew at each showing empties these datasets when it is closed, so that a long result
    // does not stay with it.
    void releaseWhenClosed(DataSetModel *dataset);

    static void hidePriceFields(DataSetModel *dataset);
    static void hideField(const QString &name, DataSetModel *dataset);
    static void showField(const QString &name, DataSetModel *dataset);
    void fitGridColumns(QTableView *grid);

    // "F='v1' or F='v2'" for the selected rows of the grid, in row order; quotes in values are
    // doubled. Empty without a selection.
    static QString selectedRowsFilter(const QTableView *grid, const QString &fieldName);

    // Asks for a folder and writes the grid's dataset there as <reportName>_<ms>.xlsx.
    void exportToExcel(QTableView *grid, const QString &reportName);

    using ProgressFn = std::function<void(int max, int position, const QString &text)>;
    // Writes the fields the grid shows into a new workbook, in its order: names in row 1, one
    // record per row from row 2, figures as numbers with the decimals they show. False (and no
    // file) when the workbook cannot be written.
    static bool writeWorkbook(const DataSetModel *dataset,
                              const QString &filePath,
                              const ProgressFn &progress,
                              QString *error);

protected:
    void closeEvent(QCloseEvent *event) override;
    // Gives the grid a new row header like its own, without the room the old one kept.
    static void renewRowHeader(QTableView *grid);

private:
    void afterOpen(QTableView *grid);

    QList<QPointer<DataSetModel>> m_released;

    bool m_ready = false;
    bool m_opening = false;
};

// The resizable master/detail list and query screens: a maximise button; the grids grow with
// the window through their layouts.
class BasicDBFormEx : public BasicDBForm
{
    Q_OBJECT
public:
    explicit BasicDBFormEx(QWidget *parent = nullptr);
};

} // namespace Client
