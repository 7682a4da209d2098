#pragma once

#include "listscreen.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QMenu;

namespace Client {

// What a master/detail document screen adds to the paged list: its filters, its lines request,
// its paid-state pair and its printout.
struct DocumentScreenConfig
{
    ListScreenConfig list;
    QString numberField;        // the document number (key and delete question)
    QStringList headerFields;   // row fields copied into the document of the edit dialog
    QString linesNumberElement; // element that names the document in the lines request; empty:
                                // a list of single rows without lines
    QStringList hiddenLineFields;
    bool warehouseFilter = true;
    QString paidElement;    // empty: no paid-state filter and command
    QStringList paidValues; // {"已付款", "未付款"}: the set and clear values
    bool dateFilter = true;
    QString reportName;     // empty: no print button
    bool showLines = false; // the lines in a second grid under the documents
};

// The declaration of a screen of numbered documents: the number is the list's key, the name a
// delete asks about, the element of the delete document and of the lines request, and the first
// header field (the kind appends its others). The lines hide the article number (物料编号).
DocumentScreenConfig numberedDocuments(const QString &caption,
                                       int functionCode,
                                       const QString &number,
                                       EntryRegistry::Routine newEntry,
                                       EntryRegistry::Routine editEntry);

// The master/detail list screen: the paged list with filters (warehouse, paid state, date
// range), whose current row loads its lines, with editing of exactly one selected document, a
// paid-state command on the selected rows, paid rows drawn on green, and printing.
class DocumentScreen : public ListScreen
{
    Q_OBJECT
public:
    explicit DocumentScreen(const DocumentScreenConfig &config, QWidget *parent = nullptr);

    DataSetModel *lines() const { return m_lines; }
    QTableView *linesGrid() const { return m_linesGrid; }
    QComboBox *warehouseCombo() const { return m_warehouse; }
    QCheckBox *dateCheck() const { return m_dateCheck; }

    void editRecord() override;
    // Sets the paid state of the selected rows: 0 paid, 1 not paid.
    void setPaid(int tag);
    void selectAll();
    void print();
    // Prints the header rows (the selected ones that filter names, or the whole page when it is
    // empty) under the report name, each document with its own lines.
    void printDocuments(const QString &reportName, const QList<int> &rows, const QString &filter);
    // Reads the current document's lines; lines that come back after another document became
    // current are not shown, and a failed read leaves no lines.
    void loadDetails();
    // The number of the document whose lines stand in lines(); empty when none do.
    const QString &linesNumber() const { return m_linesNumber; }
    // Reads the lines of the document of that number again, without waiting where the call can go
    // at once (ClientModel::requestAsync), and shows them when that document is still the
    // current one; done then gets true. done is not called once the screen is gone.
    void reloadLines(const QString &number, const std::function<void(bool)> &done);

    static const QColor &paidColour();

protected:
    void addPageFilters(QString &request) const override;
    void beforePageLoad() override;
    void onShown() override;
    void onDoubleClick() override;
    // Adds the kind's own elements to the lines request (beyond the document number).
    virtual void addLinesRequestElements(QString &request) const { Q_UNUSED(request) }
    // The filter row above the buttons; kinds add their own filter (after the standard ones),
    // since the button row has no room left for one beside the search box.
    void addFilter(const QString &label, QWidget *filter);
    // The button row; kinds add their own buttons (after the standard ones).
    QPushButton *addToolButton(const QString &name, const QString &caption)
    {
        return addButton(name, caption);
    }

private:
    void fillFilters();
    void updateDateEnabled();
    QString linesRequest(const QString &number) const;
    // Whether the document of that number is the current one.
    bool isCurrent(const QString &number) const;
    // Shows the lines of a packet text as the lines of the document; false when it is none.
    bool showLines(const QString &number, bool ok, const QString &data);
    // The lines of the documents of these header rows in one dataset, each line carrying its
    // document's number; false when a request failed.
    bool loadPrintLines(const QList<int> &rows, DataSetModel &out);

    DocumentScreenConfig m_doc;
    DataSetModel *m_lines;
    QString m_linesNumber;
    QTableView *m_linesGrid;
    QComboBox *m_warehouse = nullptr;
    QComboBox *m_paid = nullptr;
    QCheckBox *m_dateCheck = nullptr;
    QDateEdit *m_first = nullptr;
    QDateEdit *m_second = nullptr;
    QMenu *m_menu;
    QHBoxLayout *m_filters;
};

} // namespace Client
