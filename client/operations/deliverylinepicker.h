#pragma once

#include "screens/listscreen.h"

// The delivery-line picker: a paged list of the lines of every customer's delivery notes,
// newest first, searched by note number, article or customer; a double click chooses the row.
class DeliveryLinePicker : public ListScreen
{
    Q_OBJECT
public:
    explicit DeliveryLinePicker(QWidget *parent = nullptr);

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
bool selectDelivery(QString &row);
