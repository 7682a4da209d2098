#pragma once

#include "forms/basicdbform.h"
#include "models/storagelookups.h"

#include <QVariantMap>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableView;

namespace Client {

class DataSetModel;
class GridModel;

// A read-only query screen without paging: a filter row with the search key, one grid that
// holds every row of the reply, a status line with the row count, printing of the rows, a local
// sort by column title and the record viewer on a double click. Each kind builds its request
// and names its report.
class QueryScreen : public BasicDBFormEx
{
    Q_OBJECT
public:
    QueryScreen(const QString &caption, const QSize &size, QWidget *parent = nullptr);
    ~QueryScreen() override;

    void runQuery();
    void print();

    QTableView *grid() const { return m_grid; }
    DataSetModel *dataset() const { return m_dataset; }
    QLineEdit *keyEdit() const { return m_key; }
    QString statusText() const;
    StorageLookups &lookups() { return m_lookups; }

protected:
    virtual QString queryRequest() const = 0;
    virtual QString reportName() const = 0;
    // Runs at every showing before the query: the kind fills its filters.
    virtual void fillFilters() = 0;
    void showEvent(QShowEvent *event) override;
    QPushButton *addButton(const QString &name, const QString &caption);

    QHBoxLayout *m_filters;
    QHBoxLayout *m_toolbar;

private:
    ClientModel m_model; // the query and its printout
    StorageLookups m_lookups;
    DataSetModel *m_dataset;
    GridModel *m_gridModel;
    QLineEdit *m_key;
    QTableView *m_grid;
    QStatusBar *m_status;
    QVariantMap m_period; // the dates of the rows shown, printed with them
};

} // namespace Client
