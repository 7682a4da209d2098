#pragma once

#include "screens/listscreen.h"

namespace Client {

// The supplier picker: a paged list of suppliers searched by key. Enter in the key box searches
// (or, with an empty key, chooses the current row); Enter in the grid or a double click chooses.
class PaymentSupplierPicker : public ListScreen
{
    Q_OBJECT
public:
    explicit PaymentSupplierPicker(const QString &key, QWidget *parent = nullptr);

    bool chosen() const { return m_chosen; }
    void choose();
    // The current row as a document of its non-null fields; empty without a row.
    QString readChoice() const;

protected:
    QString pageRequest(int page) const override;
    void onShown() override;
    void onDoubleClick() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_initialKey;
    bool m_chosen = false;
};

// True when the user chose a supplier; row receives the row current when the picker closed.
bool selectSupplier(QString &row, const QString &key);

} // namespace Client
