#pragma once

#include "screens/listscreen.h"

// The quote picker of the receipt dialog: a paged list of the quote lines of one article from
// every supplier, newest first; a double click chooses the row.
class SupplierQuotePicker : public ListScreen
{
    Q_OBJECT
public:
    SupplierQuotePicker(const QString &article, const QString &supplier, QWidget *parent = nullptr);

    bool chosen() const { return m_chosen; }
    void choose();
    // The current row as a document of its non-null fields; empty without a loaded row.
    QString readChoice() const;

protected:
    QString pageRequest(int page) const override;
    void onShown() override;
    void onDoubleClick() override;

private:
    QString m_article;
    QString m_supplier;
    bool m_chosen = false;
};

// document holds 货号 and 供应商 (the supplier's name) on entry and the row that was current
// when the picker closed afterwards; true when the user chose a row.
bool selectSupplierQuote(QString &document);
