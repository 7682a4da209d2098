#pragma once

#include "protocol.h"
#include "screens/documentdialog.h"

class QLabel;
class QLineEdit;

namespace Client {

// The material receipt dialog: header (number, warehouse, supplier, paid state, remark, date)
// and the lines typed by article code, quantity, unit and price per base unit.
class PurchaseDialog : public DocumentDialog
{
    Q_OBJECT
public:
    static constexpr int FunctionCode = Common::Protocol::Function::PurchaseReceipts;

    explicit PurchaseDialog(const QString &caption, QWidget *parent = nullptr);

    bool checkInput() override;

    // Line commands: add a line, or change the current line (editing).
    void addLine(bool editing);
    bool checkLine();
    void proposePrice();
    void applyPrice(const QString &row);
    void pickArticle();
    void pickQuote();
    void lineSelected();
    // Lines for the selected stock-alarm rows (article code and missing quantity).
    void fillFromAlarm(const DataSetModel &alarm, const QList<int> &rows);

    QLineEdit *articleEdit() const { return m_article; }
    QLineEdit *quantityEdit() const { return m_quantity; }
    QLineEdit *priceEdit() const { return m_price; }
    QComboBox *unitCombo() const { return m_unit; }

protected:
    void rememberDefaults(const QString &document) override;
    void afterLinesLoaded() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_article;
    QLineEdit *m_quantity;
    QComboBox *m_unit;
    QLineEdit *m_price;
    QLabel *m_prompt;
};

bool newPurchase(QString &document, DocumentSave *save = nullptr);
bool editPurchase(QString &document, DocumentSave *save = nullptr);
// document holds the warehouse name on entry; one line per selected alarm row.
bool newPurchaseBatch(const DataSetModel &alarm,
                      const QList<int> &rows,
                      QString &document,
                      DocumentSave *save = nullptr);

} // namespace Client
