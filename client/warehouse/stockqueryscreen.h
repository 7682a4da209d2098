#pragma once

#include "protocol.h"
#include "queryscreen.h"

class QComboBox;
class QDateEdit;

namespace Client {

// The stock queries (function 100010): seven queries chosen from a list, filtered by warehouse,
// paid state, supplier, key and date range; printed or exported under the query's report name.
class StockQueryScreen : public QueryScreen
{
    Q_OBJECT
public:
    static constexpr int FunctionCode = Common::Protocol::Function::StockReports;

    explicit StockQueryScreen(QWidget *parent = nullptr);

    // The operation and report name of a query index; -1 and empty outside 0 to 6.
    static int queryOperation(int index);
    static QString queryReportName(int index);

    void exportRows();

    QComboBox *searchCombo() const { return m_search; }
    QComboBox *warehouseCombo() const { return m_warehouse; }
    QComboBox *paidCombo() const { return m_paid; }
    QComboBox *supplierCombo() const { return m_supplier; }
    QDateEdit *firstDate() const { return m_first; }
    QDateEdit *secondDate() const { return m_second; }

protected:
    QString queryRequest() const override;
    QString reportName() const override;
    void fillFilters() override;

private:
    QComboBox *m_search;
    QComboBox *m_warehouse;
    QComboBox *m_paid;
    QComboBox *m_supplier;
    QDateEdit *m_first;
    QDateEdit *m_second;
};

} // namespace Client
