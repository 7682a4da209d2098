#pragma once

#include "screens/documentdialog.h"

class QLineEdit;

// The return-to-supplier dialog: number, supplier, remark, date and lines, each naming one
// receipt line (receipt number and article) with the returned quantity and unit. The receipt
// number of the line being typed is held with the article edit; the picker and the selection of
// a line set it, typing an article does not.
class StoreUntreadDialog : public DocumentDialog
{
    Q_OBJECT
public:
    static constexpr int FunctionCode = 100023;

    explicit StoreUntreadDialog(const QString &caption, QWidget *parent = nullptr);

    bool checkInput() override;

    void addLine(bool editing);
    bool checkLine();
    void pickReceiptLine();
    void lineSelected();

    QLineEdit *articleEdit() const { return m_article; }
    QLineEdit *quantityEdit() const { return m_quantity; }
    QComboBox *unitCombo() const { return m_unit; }
    QString receiptNumber() const { return m_receipt; }
    void setReceiptNumber(const QString &number);

protected:
    void afterLinesLoaded() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_article;
    QLineEdit *m_quantity;
    QComboBox *m_unit;
    QString m_receipt;
};

bool newStoreUntread(QString &document);
// document holds 退货单号, 供应商名称, 备注 and 退货日期 of the listed return.
bool editStoreUntread(QString &document);
