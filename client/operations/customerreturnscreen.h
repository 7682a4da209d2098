#pragma once

#include "screens/documentscreen.h"

namespace Client {

// The list of customer returns (function 100022) with their lines and a customer filter.
class CustomerReturnScreen : public DocumentScreen
{
    Q_OBJECT
public:
    explicit CustomerReturnScreen(QWidget *parent = nullptr);

    QComboBox *customerCombo() const { return m_customer; }

protected:
    void addPageFilters(QString &request) const override;
    void onShown() override;

private:
    QComboBox *m_customer;
};

} // namespace Client
