#pragma once

#include "forms/basicdbform.h"
#include "models/storagelookups.h"
#include "screens/commandmodel.h"

#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableView;

namespace Client {

class DataSetModel;
class DocumentSave;

// The names of one side of the money documents: receipts from customers or payments to
// suppliers. Both sides share the dialog, the list and the statistics.
struct FinanceSide
{
    int functionCode = 0;
    QString linesElement;     // 收款明细
    QString numberElement;    // 收款编号
    QString payeeElement;     // 收款人
    int payeeLength = 0;      // the characters its column holds
    QString amountElement;    // 收款金额
    QString dateElement;      // 收款日期
    QString remarkElement;    // 备注
    QString partyElement;     // 客户: the party's number, or several joined by commas
    QString partyNameElement; // 客户名称
    QString openColumn;       // 未收金额
    QString numberMessage;    // "收款单号不能为空！"
    QString totalFormat;      // "未收金额合计：%1"
    QString newCaption;
    QString editCaption;
    QString numberLabel;
    QString partyLabel;
    QString payeeLabel;
    QString amountLabel;
    std::function<bool(StorageLookups &, QStringList &)> payees;
    std::function<bool(StorageLookups &, const QString &, QString &)> findParty;
    // The party picker: true when a row was chosen into row.
    std::function<bool(QString &row, const QString &key)> pickParty;
};

const FinanceSide &receiptSide();
const FinanceSide &paymentSide();

// The receipt or payment dialog: the party's open lines, an amount spread over them in order,
// a manual share per line, and the read-back of the document with the shares as one lines
// packet. With the screen's save (DocumentSave), OK sends the document and a refusal keeps the
// dialog open with its lines and shares.
class FinanceDialog : public BasicDBForm
{
    Q_OBJECT
public:
    FinanceDialog(const FinanceSide &side, const QString &caption, QWidget *parent = nullptr);
    ~FinanceDialog() override;

    void loadDocumentLines(const QString &number);
    // Open lines of the parties whose numbers are joined by commas.
    void loadOpenLines(const QString &parties);
    void loadDocument(const QString &document);
    // Opens the party of the name: its open lines when it exists, no lines otherwise.
    void startFor(const QString &name);
    QString readDocument();
    bool checkInput();
    // OK: the checks, then the screen's save when it was handed one; closes when both passed.
    void confirm();
    bool accepted() const { return m_accepted; }
    // The save of the screen that opened the dialog: OK sends the document through it.
    void setSave(DocumentSave *save) { m_save = save; }

    void fetchNumber();
    void pickParty();
    // Leaving the amount: the amount as a number, cut to what is open, spread over the lines.
    void allocate();
    // Typing the amount: the lines follow what stands in the box, which keeps its text.
    void spreadTyped();
    void changeLine();
    void lineSelected();
    void updateTotals();

    DataSetModel *lines() const { return m_lines; }
    QTableView *linesGrid() const { return m_grid; }
    QLineEdit *numberEdit() const { return m_number; }
    QLineEdit *partyEdit() const { return m_party; }
    QLineEdit *amountEdit() const { return m_amount; }
    QLineEdit *moneyEdit() const { return m_money; }
    QLabel *totalLabel() const { return m_total; }
    CommandModel &model() { return *m_model; }
    StorageLookups &lookups() { return m_lookups; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool refuse(QWidget *focus, const QString &message);
    // Spreads the amount, cut to 0..the open total, over the lines; answers the amount spread.
    qint64 spread(qint64 wanted);
    qint64 appliedTotal() const;
    void showOpenTotal(qint64 applied);
    void afterOpenLoad();

    const FinanceSide &m_side;
    std::unique_ptr<CommandModel> m_model;
    StorageLookups m_lookups;
    DataSetModel *m_lines;
    QTableView *m_grid;
    QLineEdit *m_number;
    QDateEdit *m_date;
    QLineEdit *m_party;
    QComboBox *m_payee;
    QLineEdit *m_amount;
    QLineEdit *m_remark;
    QLineEdit *m_money;
    QLineEdit *m_text;
    QLabel *m_total;
    qint64 m_openTotal = 0;         // fen
    DocumentSave *m_save = nullptr; // the screen's save, when it handed one over
    bool m_accepted = false;
};

bool newFinanceDocument(const FinanceSide &side,
                        const QString &party,
                        QString &document,
                        DocumentSave *save = nullptr);
// The open lines of every customer named in the given rows (column 客户名称).
bool newReceiptForSelected(const QString &party,
                           const DataSetModel &rows,
                           const QList<int> &selected,
                           QString &document,
                           DocumentSave *save = nullptr);
bool editFinanceDocument(const FinanceSide &side, QString &document, DocumentSave *save = nullptr);

} // namespace Client
