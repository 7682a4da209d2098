#pragma once

#include "forms/basicdbform.h"
#include "models/storagelookups.h"
#include "screens/documentscreen.h"

#include <memory>

class QLabel;

namespace Client {

class CommandModel;

// The customer quotes ("报价管理"): paged quotes with the lines of the current one costed in the
// chosen warehouse, filtered by customer and date; add, change, delete, print and the query of
// quoted lines.
class QuoteScreen : public DocumentScreen
{
    Q_OBJECT
public:
    explicit QuoteScreen(QWidget *parent = nullptr);

    void editRecord() override;
    void showQuery();
    QComboBox *customerCombo() const { return m_customer; }

protected:
    void addPageFilters(QString &request) const override;
    void addLinesRequestElements(QString &request) const override;
    void onShown() override;
    void onDoubleClick() override;

private:
    QComboBox *m_customer;
};

// The query of quoted lines ("报价查询") across all quotes in a date range, costed in the chosen
// warehouse.
class QuoteQueryScreen : public BasicDBFormEx
{
    Q_OBJECT
public:
    explicit QuoteQueryScreen(QWidget *parent = nullptr);
    ~QuoteQueryScreen() override;

    void query();
    void print();
    DataSetModel *dataset() const { return m_rows; }
    QLineEdit *keyEdit() const { return m_key; }
    QComboBox *customerCombo() const { return m_customer; }
    QDateEdit *firstDate() const { return m_first; }
    QDateEdit *secondDate() const { return m_second; }
    QString statusText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<CommandModel> m_model;
    StorageLookups m_lookups;
    DataSetModel *m_rows;
    QTableView *m_grid;
    QLineEdit *m_key;
    QComboBox *m_customer;
    QComboBox *m_warehouse;
    QDateEdit *m_first;
    QDateEdit *m_second;
    QLabel *m_status;
};

} // namespace Client
