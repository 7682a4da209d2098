#pragma once

#include "screens/listscreen.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;

namespace Client {

// The production reports ("生产用料查询"): six paged reports over production orders, their lines,
// the finished stock and the write-offs, chosen in 项目 and filtered by customer, warehouse,
// category, key and date range; printed with the report's template or exported to Excel.
class ProductionQueryScreen : public ListScreen
{
    Q_OBJECT
public:
    struct Kind
    {
        const char *name;
        int operation;
        const char *reportName;
    };
    static const Kind Kinds[6];

    explicit ProductionQueryScreen(QWidget *parent = nullptr);

    const Kind &currentKind() const;
    void print();
    void exportRows();

    QComboBox *kindCombo() const { return m_kind; }
    QComboBox *customerCombo() const { return m_customer; }
    QComboBox *warehouseCombo() const { return m_warehouse; }
    QCheckBox *exactBox() const { return m_exact; }
    QDateEdit *firstDate() const { return m_first; }
    QDateEdit *secondDate() const { return m_second; }

protected:
    QString pageRequest(int page) const override;
    void onShown() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QComboBox *m_kind;
    QComboBox *m_customer;
    QComboBox *m_warehouse;
    QComboBox *m_category;
    QDateEdit *m_first;
    QDateEdit *m_second;
    QCheckBox *m_exact;
    QLabel *m_exactLabel;
};

} // namespace Client
