#pragma once

#include "forms/basicdbform.h"
#include "formulaheader.h"
#include "models/storagelookups.h"
#include "protocol.h"

#include <memory>

class QTableView;

namespace Client {

class CommandModel;
class DataSetModel;

// The restore of a formula copy: the copy's header, editable, and its stored lines, read-only.
class FormulaCopyDialog : public BasicDBForm
{
    Q_OBJECT
public:
    static constexpr int FunctionCode = Common::Protocol::Function::FormulaCopies;

    explicit FormulaCopyDialog(QWidget *parent = nullptr);
    ~FormulaCopyDialog() override;

    void loadCopy(const QString &document);
    bool checkInput();
    QString readDocument();
    bool accepted() const { return m_accepted; }
    DataSetModel *lines() const { return m_lines; }

private:
    bool m_accepted = false;
    std::unique_ptr<CommandModel> m_model;
    StorageLookups m_lookups;
    DataSetModel *m_lines;
    QTableView *m_grid;
    FormulaHeader m_header;
};

// Opens the restore dialog on a copy row's document; document receives the read-back after
// every close; true only after OK with the checks passed.
bool restoreFinishedCopy(QString &document);

} // namespace Client
