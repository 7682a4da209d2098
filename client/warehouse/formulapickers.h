#pragma once

#include "screens/listscreen.h"

class QComboBox;

namespace Client {

// The formula picker ("配方资料"): every formula, superseded versions included, searched by
// key; a double click chooses the current row.
class FormulaPicker : public ListScreen
{
    Q_OBJECT
public:
    explicit FormulaPicker(QWidget *parent = nullptr);
    bool chosen() const { return m_chosen; }
    // The current row as a document of its non-null fields; empty without rows.
    QString readChoice() const;

protected:
    QString pageRequest(int page) const override;
    void onShown() override;
    void onDoubleClick() override;

private:
    bool m_chosen = false;
};

// The quote-line picker ("报价单"): the quoted lines of one article in every customer's quotes,
// with the article's stock cost in the chosen warehouse; a double click chooses the current row.
class QuotePicker : public ListScreen
{
    Q_OBJECT
public:
    QuotePicker(const QString &article, const QString &customer, QWidget *parent = nullptr);
    bool chosen() const { return m_chosen; }
    QString readChoice() const;
    QComboBox *warehouseCombo() const { return m_warehouse; }

protected:
    QString pageRequest(int page) const override;
    void onShown() override;
    void onDoubleClick() override;

private:
    QString m_article;
    QString m_customer;
    QComboBox *m_warehouse;
    bool m_chosen = false;
};

// Both answer true when the user chose a row; document receives the row that was current when
// the picker closed (by choice or not). selectQuote takes the article number 货号 and the
// customer name 客户 from document.
bool selectFinished(QString &document);
bool selectQuote(QString &document);

} // namespace Client
