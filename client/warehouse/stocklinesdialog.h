#pragma once

#include "screens/documentdialog.h"

class QLabel;
class QLineEdit;

namespace Client {

// The document dialog whose lines move stock of raw materials and premixes out of one warehouse
// (transfers, write-offs): lines typed by article code, quantity and unit, each priced at the
// stock unit price of its material in that warehouse, re-priced whenever the warehouse changes.
class StockLinesDialog : public DocumentDialog
{
    Q_OBJECT
public:
    // warehouseElement names the header field of the warehouse the lines are priced in.
    StockLinesDialog(const DocumentDialogConfig &config,
                     const QString &warehouseElement,
                     QWidget *parent = nullptr);

    bool checkInput() override;

    // Line commands: add a line, or change the current line (editing).
    void addLine(bool editing);
    bool checkLine();
    void refreshLinePrices();
    void pickArticle();
    void lineSelected();

    QLineEdit *articleEdit() const { return m_article; }
    QLineEdit *quantityEdit() const { return m_quantity; }
    QComboBox *unitCombo() const { return m_unit; }

protected:
    void afterLinesLoaded() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_warehouseElement;
    QLineEdit *m_article;
    QLineEdit *m_quantity;
    QComboBox *m_unit;
    QLabel *m_prompt;
};

} // namespace Client
