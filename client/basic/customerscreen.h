#pragma once

#include "protocol.h"
#include "screens/commandmodel.h"
#include "screens/entrydialog.h"
#include "screens/listscreen.h"

namespace Client {

// Customers (function 100005): the client model, the entry dialog and the list screen.
class CustomerModel : public CommandModel
{
public:
    static constexpr int FunctionCode = Common::Protocol::Function::Customers;
    CustomerModel()
        : CommandModel(FunctionCode)
    {}
};

// The fields of the customer dialog, in the order the document carries them.
const QList<EntryField> &customerFields();

bool newCustomer(QString &customer, DocumentSave *save = nullptr);
bool editCustomer(QString &customer, DocumentSave *save = nullptr);

class CustomerScreen : public ListScreen
{
    Q_OBJECT
public:
    explicit CustomerScreen(QWidget *parent = nullptr);
};

} // namespace Client
