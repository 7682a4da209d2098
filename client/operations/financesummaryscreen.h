#pragma once

#include "forms/basicdbform.h"
#include "screens/commandmodel.h"

#include <memory>

class QComboBox;
class QLineEdit;
class QStatusBar;
class QTableView;

namespace Client {

class DataSetModel;

// One row per customer still owing (应收账款) or per supplier still owed (应付账款), with the
// contacts; printable. A double click on a customer row opens the delivery list.
class FinanceSummaryScreen : public BasicDBFormEx
{
    Q_OBJECT
public:
    explicit FinanceSummaryScreen(QWidget *parent = nullptr);
    ~FinanceSummaryScreen() override;

    void query();
    void print();
    void openDeliveries();
    bool receivables() const;
    QString reportName() const;

    DataSetModel *dataset() const { return m_dataset; }
    QComboBox *modeCombo() const { return m_mode; }
    QStatusBar *statusBar() const { return m_status; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<CommandModel> m_model;
    DataSetModel *m_dataset;
    QTableView *m_grid;
    QComboBox *m_mode;
    QLineEdit *m_key;
    QStatusBar *m_status;
};

} // namespace Client
