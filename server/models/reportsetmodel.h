#pragma once

#include "tablemodel.h"

// Function 100024: the custom report headers (table 自定义表头), title and text pairs offered when
// printing.
class ReportSetModel : public TableModel<ReportSetModel>
{
public:
    ReportSetModel();

private:
    bool add(const Params &params, QString &msg);
    bool modify(const Params &params, QString &msg);
    bool remove(const Params &params, QString &msg);
    void list(const Params &params, int &recordCount);
};
