#pragma once

#include "screens/documentdialog.h"

class QLineEdit;

// The supplier quote dialog: number, supplier, attn, fm, remark, date and the quoted lines
// (article, price, unit). Choosing a supplier fills attn and the remark from its record.
class SupplierQuoteDialog : public DocumentDialog
{
    Q_OBJECT
public:
    static constexpr int FunctionCode = 100025;

    explicit SupplierQuoteDialog(const QString &caption, QWidget *parent = nullptr);

    bool checkInput() override;

    void addLine(bool editing);
    bool checkLine();
    void pickArticle();
    void lineSelected();
    // Fills attn and the remark from the supplier of that name (nothing when not found).
    void supplierChosen(const QString &name);

    QLineEdit *articleEdit() const { return m_article; }
    QLineEdit *priceEdit() const { return m_price; }
    QComboBox *unitCombo() const { return m_unit; }

protected:
    void afterLinesLoaded() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_article;
    QLineEdit *m_price;
    QComboBox *m_unit;
};

bool newSupplierQuote(QString &document);
// document holds 报价单号, attn, fm, 供应商名称, 备注 and 报价日期 of the listed quote.
bool editSupplierQuote(QString &document);
