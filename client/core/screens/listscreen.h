#pragma once

#include "commandmodel.h"
#include "entryregistry.h"
#include "forms/basicdbform.h"
#include "models/storagelookups.h"

#include <QStringList>

#include <functional>
#include <memory>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableView;
class QVBoxLayout;

namespace Client {

class DataSetModel;
class GridModel;
class PanelEx;

// What a paged list screen shows and sends, declared once per kind.
struct ListScreenConfig
{
    QString caption;
    int functionCode = 0;
    QString keyField;         // the record's key (hidden in the grid, sent with edit and delete)
    QString nameField;        // the display name asked about when deleting
    QStringList hiddenFields; // hidden after each page load (the key among them)
    QStringList editFields;   // row fields copied into the document of the edit dialog
    QStringList deleteFields; // elements of the delete document
    QSize size{785, 459};
    bool commands = true; // the add, edit and delete buttons
    // Entry routines: true only after OK; document receives the dialog's read-back.
    EntryRegistry::Routine newEntry;
    EntryRegistry::Routine editEntry;
};

// The paged list screen: a search box, one page of 24 rows in a read-only grid, a page bar and a
// status line; add (again and again while saving succeeds), edit of the current row, delete of
// the selected rows with a question for each, a local sort by column title, and the record
// viewer on a double click.
class ListScreen : public BasicDBFormEx
{
    Q_OBJECT
public:
    explicit ListScreen(const ListScreenConfig &config, QWidget *parent = nullptr);
    ~ListScreen() override;

    // Requests a page (1-based; 0 and pages beyond the last are sent as computed).
    void loadPage(int page);
    int recordCount() const { return m_recordCount; }
    int pageCount() const { return m_pageCount; }
    int currentPage() const { return m_currentPage; }
    QString statusText() const;

    void query();
    void addRecord();
    virtual void editRecord();
    void deleteRecords();
    // Page bar by tag: 0 first, 1 previous, 2 next, 3 last, 4 the typed page.
    void pageButton(int tag);

    QTableView *grid() const { return m_grid; }
    DataSetModel *dataset() const { return m_dataset; }
    QLineEdit *keyEdit() const { return m_key; }
    QLineEdit *pageEdit() const { return m_pageEdit; }
    CommandModel &model() { return *m_model; }
    StorageLookups &lookups() { return m_lookups; }
    const ListScreenConfig &config() const { return m_config; }

protected:
    void showEvent(QShowEvent *event) override;
    // The page request: function, operation, the kind's filters (pageFilters), sKey, RecNo.
    virtual QString pageRequest(int page) const;
    virtual void addPageFilters(QString &request) const;
    // Runs before every page request (document screens close their lines here).
    virtual void beforePageLoad() {}
    // Runs after a page has been loaded and the key fields hidden.
    virtual void afterPageLoad() {}
    virtual void onShown();
    // A double click on the grid: the record viewer on the current row.
    virtual void onDoubleClick();
    // A button at the end of the tool bar, reached with Tab after the tools left of it.
    QPushButton *addButton(const QString &name, const QString &caption);

    QHBoxLayout *m_toolbar;
    QVBoxLayout *m_layout;

private:
    void showPageStatus();

    ListScreenConfig m_config;
    std::unique_ptr<CommandModel> m_model;
    StorageLookups m_lookups;
    DataSetModel *m_dataset;
    GridModel *m_gridModel;
    QLineEdit *m_key;
    QTableView *m_grid;
    PanelEx *m_panel;
    QLineEdit *m_pageEdit;
    QStatusBar *m_status;
    QWidget *m_lastTool; // where Tab stands before the next tool of the tool bar
    int m_recordCount = 0;
    bool m_countExact = true; // false: m_recordCount only announces one page more
    int m_pageCount = 0;
    int m_currentPage = 1;
};

} // namespace Client
