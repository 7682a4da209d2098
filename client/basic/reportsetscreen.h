#pragma once

#include "forms/basicdbform.h"
#include "models/othermodel.h"
#include "models/reportsetmodel.h"

class QTableView;

namespace Client {

class DataSetModel;
class GridModel;

// The report headers, newest first; the default print header's row is painted green.
class ReportSetScreen : public BasicDBForm
{
    Q_OBJECT
public:
    explicit ReportSetScreen(QWidget *parent = nullptr);

    void loadList();
    void addRecord();
    void editRecord();
    void deleteRecord();
    void setDefault();

    QTableView *grid() const { return m_grid; }
    DataSetModel *dataset() const { return m_dataset; }
    // Whether the row holds the default print header.
    bool isDefaultRow(int row) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    ReportSetModel m_model;
    OtherModel m_system; // the default header and the system information
    DataSetModel *m_dataset;
    QTableView *m_grid;
    GridModel *m_gridModel;
};

} // namespace Client
