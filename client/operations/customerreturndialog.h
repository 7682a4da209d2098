#pragma once

#include "screens/documentdialog.h"

class QLineEdit;

// The customer return dialog: number, customer, remark, date and lines, each naming one
// delivery line (note number and article) with the returned quantity, unit and what happens to
// the goods: scrapped at once or back into the warehouse of the delivery.
class CustomerReturnDialog : public DocumentDialog
{
    Q_OBJECT
public:
    static constexpr int FunctionCode = 100022;

    explicit CustomerReturnDialog(const QString &caption, QWidget *parent = nullptr);

    bool checkInput() override;

    void addLine(bool editing);
    void pickDeliveryLine();
    void lineSelected();

    QLineEdit *articleEdit() const { return m_article; }
    QLineEdit *deliveryEdit() const { return m_delivery; }
    QLineEdit *quantityEdit() const { return m_quantity; }
    QComboBox *unitCombo() const { return m_unit; }
    QComboBox *operationCombo() const { return m_operation; }

protected:
    void afterLinesLoaded() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool checkLine();

    QLineEdit *m_article;
    QLineEdit *m_delivery;
    QLineEdit *m_quantity;
    QComboBox *m_unit;
    QComboBox *m_operation;
};

bool newCustomerReturn(QString &document);
// document holds 退货单号, 客户名称, 备注 and 退货日期 of the listed return.
bool editCustomerReturn(QString &document);
