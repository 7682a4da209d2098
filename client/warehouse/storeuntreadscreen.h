#pragma once

#include "screens/documentscreen.h"

// The list of returns to suppliers (function 100023), filtered by supplier, with printing.
class StoreUntreadScreen : public DocumentScreen
{
    Q_OBJECT
public:
    explicit StoreUntreadScreen(QWidget *parent = nullptr);

    QComboBox *supplierCombo() const { return m_supplier; }

protected:
    void addPageFilters(QString &request) const override;
    void onShown() override;

private:
    QComboBox *m_supplier;
};
