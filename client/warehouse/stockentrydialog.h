#pragma once

#include "forms/basicform.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace Client {

class DocumentSave;

// The entry dialog of one article's stock in one warehouse, without lines: a stock count (the
// counted stock against the current one), an initial stock value, or a premix making (the made
// quantity of a premix). The document is read back after every close, and its warehouse becomes
// the default of the next document. With the screen's save (DocumentSave), OK sends the document
// and a refusal keeps the dialog open with what was typed.
class StockEntryDialog : public BasicForm
{
    Q_OBJECT
public:
    enum Kind { Count, InitialStock, Premix };

    StockEntryDialog(Kind kind, const QString &caption, QWidget *parent = nullptr);

    // Fills an existing premix making (货号, 仓库, 净重, 备注); article and warehouse stay fixed.
    void loadFields(const QString &document);
    QString readDocument();
    bool checkInput();
    // OK: the checks, then the screen's save when it was handed one; closes when both passed.
    void confirm();
    bool accepted() const { return m_accepted; }
    // The save of the screen that opened the dialog: OK sends the document through it.
    void setSave(DocumentSave *save) { m_save = save; }

    // Shows the stock of the typed article in the chosen warehouse (counts and initial stock).
    void showCurrentStock();
    void pickArticle();

    QComboBox *warehouseCombo() const { return m_warehouse; }
    QLineEdit *articleEdit() const { return m_article; }
    QLineEdit *stockEdit() const { return m_stock; }
    QLineEdit *quantityEdit() const { return m_quantity; }
    QPlainTextEdit *remarkEdit() const { return m_remark; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool refuse(QWidget *focus, const QString &message);

    Kind m_kind;
    QComboBox *m_warehouse;
    QLineEdit *m_article;
    QLineEdit *m_stock = nullptr;
    QLineEdit *m_quantity;
    QPlainTextEdit *m_remark = nullptr;
    DocumentSave *m_save = nullptr; // the screen's save, when it handed one over
    bool m_accepted = false;
};

bool newInventory(QString &document, DocumentSave *save = nullptr);
bool newInitialStock(QString &document, DocumentSave *save = nullptr);
bool newSemifinishedMake(QString &document, DocumentSave *save = nullptr);
bool editSemifinishedMake(QString &document, DocumentSave *save = nullptr);

} // namespace Client
