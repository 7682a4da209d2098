#pragma once

#include "screens/listscreen.h"

// The receipt-line picker: a paged list of the lines of every supplier's receipts, searched by
// receipt number, article, supplier or old article number; a double click chooses the row.
class ReceiptLinePicker : public ListScreen
{
    Q_OBJECT
public:
    explicit ReceiptLinePicker(QWidget *parent = nullptr);

    bool chosen() const { return m_chosen; }
    void choose();
    // The current row as a document of its non-null fields; empty without a loaded row.
    QString readChoice() const;

protected:
    QString pageRequest(int page) const override;
    void onShown() override;
    void onDoubleClick() override;

private:
    bool m_chosen = false;
};

// True when the user chose a row; row receives the row that was current when the picker closed.
bool selectPurchase(QString &row);
