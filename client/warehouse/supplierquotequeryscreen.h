#pragma once

#include "queryscreen.h"

class QComboBox;
class QDateEdit;

namespace Client {

// The quote query (function 100025): every quote line in a date range, filtered by supplier and
// key, newest quote first.
class SupplierQuoteQueryScreen : public QueryScreen
{
    Q_OBJECT
public:
    explicit SupplierQuoteQueryScreen(QWidget *parent = nullptr);

    QComboBox *supplierCombo() const { return m_supplier; }
    QDateEdit *firstDate() const { return m_first; }
    QDateEdit *secondDate() const { return m_second; }

protected:
    QString queryRequest() const override;
    QString reportName() const override;
    void fillFilters() override;

private:
    QComboBox *m_supplier;
    QDateEdit *m_first;
    QDateEdit *m_second;
};

} // namespace Client
