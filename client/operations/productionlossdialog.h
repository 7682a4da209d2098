#pragma once

#include "screens/documentdialog.h"

class QLabel;
class QLineEdit;

namespace Client {

// The production write-off dialog: lines typed one by one, each naming a production order and
// the lost quantity in a unit; a write-off holds one line per product.
class ProductionLossDialog : public DocumentDialog
{
    Q_OBJECT
public:
    explicit ProductionLossDialog(const QString &caption, QWidget *parent = nullptr);

    void initControls();
    // Adds a line, or changes the selected line (editing).
    void addLine(bool editing);
    bool checkLine();
    void lineSelected();
    void pickProduction();

    bool checkInput() override;

    QLineEdit *orderEdit() const { return m_order; }
    QLineEdit *quantityEdit() const { return m_quantity; }
    QComboBox *unitCombo() const { return m_unit; }
    QLabel *promptLabel() const { return m_prompt; }

protected:
    void afterLinesLoaded() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_order;
    QLineEdit *m_quantity;
    QComboBox *m_unit;
    QLabel *m_prompt;
};

bool newProductionLoss(QString &document, DocumentSave *save = nullptr);
bool editProductionLoss(QString &document, DocumentSave *save = nullptr);

} // namespace Client
