#pragma once

#include "screens/documentscreen.h"

namespace Client {

// A document list filtered by supplier (returns to suppliers, supplier quotes): an editable
// supplier combo after the search box, reset to "全部供应商" at every showing.
class SupplierDocumentScreen : public DocumentScreen
{
    Q_OBJECT
public:
    SupplierDocumentScreen(const DocumentScreenConfig &config,
                           const QString &comboName,
                           QWidget *parent = nullptr);

    QComboBox *supplierCombo() const { return m_supplier; }

protected:
    void addPageFilters(QString &request) const override;
    void onShown() override;

private:
    QComboBox *m_supplier;
};

} // namespace Client
