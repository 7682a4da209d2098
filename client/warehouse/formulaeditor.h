#pragma once

#include "forms/basicdbform.h"
#include "formulaheader.h"
#include "models/storagelookups.h"
#include "protocol.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace Client {

class CommandModel;
class DocumentSave;
class DataSetModel;

// The formula editor: the header of one colour formula (number, category, kind, colour, use,
// customer, product data, weights, date, colour-matching notes, attachments), its lines of
// materials by weight with the figures derived from them, and an optional sale price that the
// server turns into a quote line. It never saves: the caller sends the read-back.
class FormulaEditor : public BasicDBForm
{
    Q_OBJECT
public:
    static constexpr int FunctionCode = Common::Protocol::Function::Formulas;
    static constexpr int QuoteFunctionCode = Common::Protocol::Function::CustomerQuotes;

    FormulaEditor(const QString &caption, bool editing, QWidget *parent = nullptr);
    ~FormulaEditor() override;

    // A new formula: the customer last used and the header of the last formula dialog closed.
    void prefill();
    // A stored formula from a list row, with its lines and last quoted price.
    void loadFormula(const QString &document);
    void loadLines(const QString &materialNo);
    QString readDocument();
    bool checkInput();
    bool accepted() const { return m_accepted; }
    // The save of the screen that opened the dialog: OK sends the document through it.
    void setSave(DocumentSave *save) { m_save = save; }

    // Line commands and the figures of the lines.
    void addLine(bool editing);
    void deleteSelectedLines();
    void lineClicked();
    void pickArticle();
    void recalcWeights();
    void showCostTotals();
    void toggleTotals();
    void showSalePrice();
    // Rescales every weight to the answer as the new portion weight (nothing unless both the
    // answer and the current portion weight are greater than 0).
    void rescaleLines(const QString &answer);
    void fetchNumber();
    void checkNumber();

    DataSetModel *lines() const { return m_lines; }
    QTableView *linesGrid() const { return m_grid; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void initControls();
    void kindChanged();
    void pickCustomer();
    bool refuse(QWidget *focus, const QString &message);

    bool m_editing;
    bool m_accepted = false;
    DocumentSave *m_save = nullptr; // the screen's save, when it handed one over
    bool m_totalsOn = false;
    std::unique_ptr<CommandModel> m_model;
    StorageLookups m_lookups;
    DataSetModel *m_lines;
    QTableView *m_grid;
    FormulaHeader m_header;
    QLineEdit *m_price;
    QComboBox *m_priceUnit;
    QLabel *m_converted;
    QLabel *m_prompt;
    QLineEdit *m_article;
    QLineEdit *m_quantity;
    QComboBox *m_wise;
    QComboBox *m_other;
    QLabel *m_totals;
};

// Open the editor for a new or a stored formula; document receives the read-back after every
// close; true only after OK with the checks passed.
bool newFinished(QString &document, DocumentSave *save = nullptr);
bool editFinished(QString &document, DocumentSave *save = nullptr);

} // namespace Client
