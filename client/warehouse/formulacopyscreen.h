#pragma once

#include "screens/documentscreen.h"

class QComboBox;

namespace Client {

// The formula copies ("配方副本管理"): formulas kept when they were deleted, paged with their
// lines, filtered by customer, kind and date; a copy is restored as a formula or deleted.
class FormulaCopyScreen : public DocumentScreen
{
    Q_OBJECT
public:
    explicit FormulaCopyScreen(QWidget *parent = nullptr);

    void editRecord() override;
    QComboBox *customerCombo() const { return m_customer; }
    QComboBox *kindCombo() const { return m_kind; }

protected:
    void addPageFilters(QString &request) const override;
    void onShown() override;

private:
    QComboBox *m_customer;
    QComboBox *m_kind;
};

} // namespace Client
