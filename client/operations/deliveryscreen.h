#pragma once

#include "screens/documentscreen.h"

namespace Client {

// The list of delivery notes (function 100021) with their lines, received state, customer
// filter and a choice of printouts.
class DeliveryScreen : public DocumentScreen
{
    Q_OBJECT
public:
    explicit DeliveryScreen(QWidget *parent = nullptr);

    QComboBox *customerCombo() const { return m_customer; }
    QComboBox *printCombo() const { return m_printList; }
    // The report names: those of "送货.txt" beside the program, with the three standard
    // printouts added on top when the file does not name them.
    static QStringList printNames(const QString &listFile);
    void printSelected();

protected:
    void addPageFilters(QString &request) const override;
    void onShown() override;

private:
    QComboBox *m_customer;
    QComboBox *m_printList;
};

} // namespace Client
