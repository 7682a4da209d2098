#pragma once

#include "forms/basicdbform.h"
#include "models/othermodel.h"

class QDateEdit;
class QLineEdit;
class QStatusBar;
class QTableView;

namespace Client {

class DataSetModel;
class GridModel;

// The server's log of data changes, by search text and date range; administrators delete
// selected entries or clear the whole log (the server decides who may).
class UserLogScreen : public BasicDBFormEx
{
    Q_OBJECT
public:
    explicit UserLogScreen(QWidget *parent = nullptr);

    void queryLog();
    void deleteLogs();
    void clearLogs();

    QLineEdit *keyEdit() const { return m_key; }
    QDateEdit *firstDate() const { return m_first; }
    QDateEdit *secondDate() const { return m_second; }
    QTableView *grid() const { return m_grid; }
    DataSetModel *dataset() const { return m_dataset; }
    QString statusText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    OtherModel m_model;
    DataSetModel *m_dataset;
    GridModel *m_gridModel;
    QLineEdit *m_key;
    QDateEdit *m_first;
    QDateEdit *m_second;
    QTableView *m_grid;
    QStatusBar *m_status;
};

} // namespace Client
