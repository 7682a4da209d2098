#pragma once

#include "protocol.h"
#include "screens/documentdialog.h"

class QLineEdit;

namespace Client {

// The customer quote dialog: header (number, customer, attn, fm, warehouse of the costs,
// remark, date) and the quoted lines typed by article number, price and unit, each shown with
// its stock cost in the chosen warehouse.
class QuoteDialog : public DocumentDialog
{
    Q_OBJECT
public:
    static constexpr int FunctionCode = Common::Protocol::Function::CustomerQuotes;

    explicit QuoteDialog(const QString &caption, QWidget *parent = nullptr);

    // A new quote: the customer last used and attn, fm, remark and date of the last quote.
    void prefill();
    // A stored quote (number, customer name, attn, fm, remark, date) with its lines.
    void loadQuote(const QString &document);
    bool checkInput() override;

    void showCost();
    void addLine(bool editing);
    void lineClicked();
    void customerChosen();

    QLineEdit *articleEdit() const { return m_article; }
    QLineEdit *priceEdit() const { return m_price; }
    QLineEdit *costEdit() const { return m_cost; }
    QComboBox *unitCombo() const { return m_unit; }

protected:
    void rememberDefaults(const QString &document) override;
    void afterLinesLoaded() override;
    void addLinesRequestElements(QString &request) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The unit of a formula's cost: 份 for a 色粉 formula, 公斤 for the other kinds.
    static QString formulaUnit(const QString &formula);

    QLineEdit *m_article;
    QLineEdit *m_price;
    QComboBox *m_unit;
    QLineEdit *m_cost;
    QLineEdit *m_lineRemark;
};

// Hides the columns of quote lines that the screens do not show (and, without the price right,
// the cost and the price).
void hideQuoteLineFields(DataSetModel *lines);

bool newQuote(QString &document, DocumentSave *save = nullptr);
bool editQuote(QString &document, DocumentSave *save = nullptr);

} // namespace Client
