#pragma once

#include "supplierdocumentscreen.h"
#include "supplierquotequeryscreen.h"

#include <QPointer>

namespace Client {

// The list of supplier quotes (function 100025), filtered by supplier, with printing and the
// quote query.
class SupplierQuoteScreen : public SupplierDocumentScreen
{
    Q_OBJECT
public:
    explicit SupplierQuoteScreen(QWidget *parent = nullptr);
    ~SupplierQuoteScreen() override;

    // Shows the quote query, made on first use and then shown again.
    void showQuery();
    SupplierQuoteQueryScreen *queryScreen() const { return m_query; }

private:
    QPointer<SupplierQuoteQueryScreen> m_query;
};

} // namespace Client
