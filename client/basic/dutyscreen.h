#pragma once

#include "models/dutymodel.h"
#include "screens/listscreen.h"

namespace Client {

bool newDuty(QString &duty, DocumentSave *save = nullptr);
bool editDuty(QString &duty, DocumentSave *save = nullptr);

// Invoice data: the billing identities under which invoices are issued.
class DutyScreen : public ListScreen
{
    Q_OBJECT
public:
    explicit DutyScreen(QWidget *parent = nullptr);
};

} // namespace Client
