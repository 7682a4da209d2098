#pragma once

#include "forms/basicdbform.h"
#include "models/storagelookups.h"
#include "screens/commandmodel.h"

#include <QVariantMap>

#include <memory>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QStatusBar;
class QTableView;

namespace Client {

class DataSetModel;

// The delivery statistics: the customer statement, the profit table, the table of returns and
// the per-customer summary, filtered by customer, salesman, received state, statement day, key
// and date range; printable and exportable under the name of the chosen kind.
class DeliveryStatisticsScreen : public BasicDBFormEx
{
    Q_OBJECT
public:
    explicit DeliveryStatisticsScreen(QWidget *parent = nullptr);
    ~DeliveryStatisticsScreen() override;

    void query();
    void print();
    void exportRows();
    // The report and export name of the chosen kind.
    QString reportName() const;
    QString queryRequest() const;

    DataSetModel *dataset() const { return m_dataset; }
    QTableView *grid() const { return m_grid; }
    QComboBox *kindCombo() const { return m_kind; }
    QComboBox *customerCombo() const { return m_customer; }
    QComboBox *paidCombo() const { return m_paid; }
    QDateEdit *firstDate() const { return m_first; }
    QDateEdit *secondDate() const { return m_second; }
    QStatusBar *statusBar() const { return m_status; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillFilters();

    std::unique_ptr<CommandModel> m_model;
    StorageLookups m_lookups;
    DataSetModel *m_dataset;
    QTableView *m_grid;
    QComboBox *m_kind;
    QComboBox *m_customer;
    QComboBox *m_salesman;
    QComboBox *m_paid;
    QComboBox *m_day;
    QLineEdit *m_key;
    QDateEdit *m_first;
    QDateEdit *m_second;
    QStatusBar *m_status;
    QVariantMap m_period; // the dates of the rows shown, printed with them
};

} // namespace Client
