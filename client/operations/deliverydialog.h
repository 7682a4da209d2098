#pragma once

#include "protocol.h"
#include "screens/documentdialog.h"

class QLineEdit;

namespace Client {

// The delivery note dialog: header (number, warehouse, customer, order number, received state,
// remark, packing and transport charges, date) and lines typed by article, quantity and unit,
// quoted price and its unit, rebate and remark. A line's conversion factor turns its quantity
// into the net weight.
class DeliveryDialog : public DocumentDialog
{
    Q_OBJECT
public:
    static constexpr int FunctionCode = Common::Protocol::Function::Deliveries;

    explicit DeliveryDialog(const QString &caption, QWidget *parent = nullptr);

    bool checkInput() override;
    // Fills the header of a new note from the template of the last note of this session.
    void prefill(const QString &templateDocument);

    void addLine(bool editing);
    void proposePrice();
    void pickQuote();
    void pickArticle();
    void lineSelected();

    QLineEdit *articleEdit() const { return m_article; }
    QLineEdit *quantityEdit() const { return m_quantity; }
    QComboBox *unitCombo() const { return m_unit; }
    QLineEdit *priceEdit() const { return m_price; }
    QComboBox *priceUnitCombo() const { return m_priceUnit; }
    QLineEdit *remarkEdit() const { return m_remark; }

protected:
    void rememberDefaults(const QString &document) override;
    void afterLinesLoaded() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool checkLine();
    void applyQuote(const QString &row);
    QString customerNumber();

    QLineEdit *m_article;
    QLineEdit *m_quantity;
    QComboBox *m_unit;
    QLineEdit *m_price;
    QComboBox *m_priceUnit;
    QLineEdit *m_rebate;
    QLineEdit *m_remark;
};

bool newDelivery(QString &document, DocumentSave *save = nullptr);
// document holds the listed note's header (送货单号, 仓库, 客户名称, 收款, PoNo, 包装费, 运输费,
// 备注, 送货日期).
bool editDelivery(QString &document, DocumentSave *save = nullptr);

} // namespace Client
