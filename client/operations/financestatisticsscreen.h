#pragma once

#include "financedialog.h"
#include "forms/basicdbform.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QStatusBar;

namespace Client {

// What is still owed, per party and document: customers' open deliveries (receivables, with the
// statement day command) or open receipts of material (payables). Receipts and payments are
// started from the selected rows.
class FinanceStatisticsScreen : public BasicDBFormEx
{
    Q_OBJECT
public:
    FinanceStatisticsScreen(const FinanceSide &side, QWidget *parent = nullptr);
    ~FinanceStatisticsScreen() override;

    void query();
    QString queryRequest() const;
    void applyPreset();
    void createDocument();
    void setCheckDay();
    void selectAll();
    // The status line of rows of this side: the sums of the amount, settled and open columns.
    static QString totalsText(const DataSetModel &rows, bool receivables);

    bool receivables() const;
    DataSetModel *dataset() const { return m_dataset; }
    QTableView *grid() const { return m_grid; }
    QLineEdit *partyEdit() const { return m_party; }
    QComboBox *timeCombo() const { return m_time; }
    QCheckBox *dateCheck() const { return m_dateCheck; }
    QDateEdit *firstDate() const { return m_first; }
    QDateEdit *secondDate() const { return m_second; }
    QStatusBar *statusBar() const { return m_status; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const FinanceSide &m_side;
    std::unique_ptr<CommandModel> m_model;
    DataSetModel *m_dataset;
    QTableView *m_grid;
    QLineEdit *m_key;
    QLineEdit *m_party;
    QComboBox *m_time;
    QCheckBox *m_dateCheck;
    QDateEdit *m_first;
    QDateEdit *m_second;
    QStatusBar *m_status;
    QMenu *m_menu;
};

// The date presets of the receivables, looking ahead from today: 全部, 今天, 明天, 后天, 一周,
// 一个月. 全部, 一周 and 一个月 keep the first date.
void applyComingPreset(
    const QString &item, const QDate &today, QCheckBox *check, QDateEdit *first, QDateEdit *second);

} // namespace Client
