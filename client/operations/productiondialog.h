#pragma once

#include "screens/documentdialog.h"

class QLabel;
class QLineEdit;

namespace Client {

// The production order dialog: the user names a formula, a customer, a quantity in a unit and the
// number of batches; the lines are the formula's materials in the chosen warehouse, each with the
// net weight that one batch takes. Hints about stock, earlier returns and the customer's price
// for the formula are shown on the way.
class ProductionDialog : public DocumentDialog
{
    Q_OBJECT
public:
    // The registered routine name of the formula picker the "*" beside the formula opens.
    static const QString FormulaPicker;

    explicit ProductionDialog(const QString &caption, QWidget *parent = nullptr);

    void initControls();
    // Prefills a new order from the last one confirmed (warehouse and remark) and the last customer.
    void applyTemplate(const QString &last);
    // Fills the dialog from an order of the list: every value the order holds (customer, unit,
    // weights, price, remark and lines among them) and the formula's own data beside them
    // (colour, use, portion weight), so that OK without a change stores the order as it was.
    void loadOrder(const QString &order);
    // Loads the formula of the number box: its data, customer, remark and unit, its lines for the
    // warehouse, and the weights computed from them.
    void loadFormula();
    void loadFormulaLines(const QString &materialNo);
    void recalculate();
    void showQuotePrice();
    void quantityExit();
    void batchesExit();
    // Step marks: 说明 of every selected line becomes "1" or "2".
    void markStep(const QString &step);
    // The "*" beside the formula: the picked formula is loaded at once and the quantity is next.
    void pickFormula();

    bool checkInput() override;
    QString readDocument() override;

    double price() const { return m_price; }
    QLineEdit *formulaEdit() const { return m_formula; }
    QLineEdit *quantityEdit() const { return m_quantity; }
    QLineEdit *batchesEdit() const { return m_batches; }
    QLineEdit *portionEdit() const { return m_portion; }
    QLineEdit *singleEdit() const { return m_single; }
    QLineEdit *totalEdit() const { return m_total; }
    QComboBox *unitCombo() const;
    QComboBox *warehouseCombo() const;
    QComboBox *customerCombo() const;
    QLabel *quoteLabel() const { return m_quote; }
    QLabel *promptLabel() const { return m_prompt; }

protected:
    void rememberDefaults(const QString &order) override;
    void afterLinesLoaded() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The formula's stock and return hints and its data beside the order's values.
    void showFormula(const QString &formula);
    QLineEdit *m_formula;
    QLineEdit *m_colour;
    QLineEdit *m_use;
    QLineEdit *m_portion;
    QLineEdit *m_quantity;
    QLineEdit *m_batches;
    QLineEdit *m_packing;
    QLineEdit *m_single;
    QLineEdit *m_total;
    QString m_unitWorkedOut; // the unit the totals shown stand for
    QLabel *m_prompt;
    QLabel *m_quote;
    double m_price = 0;
    bool m_editing = false; // an existing order: its stored lines stay
};

bool newProduction(QString &order, DocumentSave *save = nullptr);
bool editProduction(QString &order, DocumentSave *save = nullptr);

} // namespace Client
