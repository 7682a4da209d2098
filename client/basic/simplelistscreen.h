#pragma once

#include "forms/basicdbform.h"
#include "screens/commandmodel.h"

#include <QStringList>

#include <functional>
#include <memory>

class QTableView;

namespace Client {

class DocumentSave;

class DataSetModel;
class GridModel;

// What a whole-table list screen shows and sends, declared once per kind.
struct SimpleListConfig
{
    QString caption;
    int functionCode = 0;
    QStringList fields;  // the record's columns as the dialog edits them, name first
    QString numberField; // a column sent as a number (0 when the text is not one)
    QSize size{480, 282};
    // Entry routines: values in the order of fields, and the screen's save for the dialog; true
    // only after OK.
    using Routine = std::function<bool(QStringList &values, DocumentSave *save)>;
    Routine newEntry;
    Routine editEntry;
};

// A short list shown whole: one grid with single-row selection, add, edit and delete of the
// current row; the column isDefault is hidden. Commands send documents built from the values the
// entry routines hand back, and reload the list after each success.
class SimpleListScreen : public BasicDBForm
{
    Q_OBJECT
public:
    explicit SimpleListScreen(const SimpleListConfig &config, QWidget *parent = nullptr);
    ~SimpleListScreen() override;

    void loadList();
    void addRecord();
    void editRecord();
    void deleteRecord();

    QTableView *grid() const { return m_grid; }
    DataSetModel *dataset() const { return m_dataset; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString document(const QStringList &values) const;
    void send(int operation, const QString &document);
    // Runs an entry routine and sends what it confirms with the operation.
    void entry(int operation, const SimpleListConfig::Routine &routine, QStringList &values);

    SimpleListConfig m_config;
    std::unique_ptr<CommandModel> m_model;
    DataSetModel *m_dataset;
    QTableView *m_grid;
    GridModel *m_gridModel;
};

} // namespace Client
