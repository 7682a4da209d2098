#pragma once

#include "forms/basicdbform.h"
#include "models/storagelookups.h"
#include "protocol.h"

#include <memory>

class QComboBox;
class QLineEdit;
class QRadioButton;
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
    bool refuse(QWidget *focus, const QString &message);
    QString kind() const;

    bool m_accepted = false;
    QString m_attachments;
    std::unique_ptr<CommandModel> m_model;
    StorageLookups m_lookups;
    DataSetModel *m_lines;
    QTableView *m_grid;
    QLineEdit *m_number;
    QComboBox *m_type;
    QLineEdit *m_colour;
    QLineEdit *m_use;
    QRadioButton *m_kinds[4];
    QLineEdit *m_colourNo;
    QLineEdit *m_productNo;
    QLineEdit *m_productName;
    QComboBox *m_customer;
    QLineEdit *m_realWeight;
    QLineEdit *m_portion;
    QLineEdit *m_scale;
    QLineEdit *m_master;
    QLineEdit *m_place;
    QComboBox *m_protection;
    QLineEdit *m_remark;
};

// Opens the restore dialog on a copy row's document; document receives the read-back after
// every close; true only after OK with the checks passed.
bool restoreFinishedCopy(QString &document);

} // namespace Client
