#pragma once

#include "queryscreen.h"

class QComboBox;

namespace Client {

// The stock alarm (function 100010): the materials of one warehouse below their minimum stock,
// printed, or turned into one new receipt of the selected rows.
class StockAlarmScreen : public QueryScreen
{
    Q_OBJECT
public:
    explicit StockAlarmScreen(QWidget *parent = nullptr);

    void batchReceipt();

    QComboBox *warehouseCombo() const { return m_warehouse; }

protected:
    QString queryRequest() const override;
    QString reportName() const override;
    void fillFilters() override;

private:
    QComboBox *m_warehouse;
};

} // namespace Client
