#pragma once

#include "financedialog.h"
#include "screens/listscreen.h"

class QCheckBox;
class QComboBox;
class QDateEdit;

namespace Client {

// The date presets of the finance screens, looking back from today: 全部, 今天, 昨天, 前天, 当月,
// 上月. Sets the range and checks the date switch for every item but 全部.
void applyPastPreset(
    const QString &item, const QDate &today, QCheckBox *check, QDateEdit *first, QDateEdit *second);

// The paged list of receipts or payments, filtered by party name and date; adding or changing a
// document lets the server set the paid state of the notes it touches.
class FinanceScreen : public ListScreen
{
    Q_OBJECT
public:
    FinanceScreen(const FinanceSide &side, QWidget *parent = nullptr);

    void addDocument();
    void editRecord() override;

    QLineEdit *partyEdit() const { return m_party; }
    QComboBox *timeCombo() const { return m_time; }
    QCheckBox *dateCheck() const { return m_dateCheck; }
    QDateEdit *firstDate() const { return m_first; }
    QDateEdit *secondDate() const { return m_second; }

protected:
    QString pageRequest(int page) const override;
    void onShown() override;
    void onDoubleClick() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updatePaidState(const QString &document);

    const FinanceSide &m_side;
    QLineEdit *m_party;
    QComboBox *m_time;
    QCheckBox *m_dateCheck;
    QDateEdit *m_first;
    QDateEdit *m_second;
};

} // namespace Client
