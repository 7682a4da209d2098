#pragma once

#include "listscreen.h"

class QComboBox;
class QLabel;
class QRadioButton;

namespace Client {

// The customer picker: a paged list of customers searched as the user types; Enter in the grid
// or a double click chooses the current row.
class CustomerPicker : public ListScreen
{
    Q_OBJECT
public:
    explicit CustomerPicker(const QString &key, QWidget *parent = nullptr);

    bool chosen() const { return m_chosen; }
    void choose();
    // The current row as a document of its non-null fields; empty without a loaded page.
    QString readChoice() const;

protected:
    QString pageRequest(int page) const override;
    void onShown() override;
    void onDoubleClick() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_chosen = false;
};

// The all-material picker: raw materials, premixes, formulas and, for deliveries, production
// orders, in one warehouse; can create a new record of the kind on show.
class MaterialPicker : public ListScreen
{
    Q_OBJECT
public:
    enum Kind { Formula = 0, Premix = 1, Raw = 2, Production = 3 };

    MaterialPicker(int mode, bool showCost, int customerNo, QWidget *parent = nullptr);

    bool chosen() const { return m_chosen; }
    QString readChoice() const;
    void setKind(Kind kind);
    Kind kind() const;
    bool isKindOffered(Kind kind) const;
    void addNewRecord();
    QComboBox *warehouseCombo() const { return m_warehouse; }
    QPushButton *addRecordButton() const { return m_add; }

protected:
    QString pageRequest(int page) const override;
    void onShown() override;
    void onDoubleClick() override;
    void afterPageLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setMode(int mode);
    void updateAddButton();

    QComboBox *m_warehouse;
    QRadioButton *m_radios[4] = {};
    QLabel *m_labels[4] = {};
    QPushButton *m_add;
    bool m_showCost;
    int m_customerNo;
    bool m_chosen = false;
};

// Both answer true when the user chose a row; document receives the row that was current when
// the picker closed (by choice or not).
bool selectCustomer(QString &customer, const QString &key);
bool selectMateriel(QString &materiel, int mode, bool showCost);

} // namespace Client
