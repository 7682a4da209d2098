#pragma once

#include "tablemodel.h"

namespace Server {

// Function 100024: the custom report headers (table 自定义表头), title and text pairs offered when
// printing.
class ReportSetModel : public TableModel<ReportSetModel>
{
public:
    ReportSetModel();

private:
    bool add(const Common::Params &params, QString &msg);
    bool modify(const Common::Params &params, QString &msg);
    bool remove(const Common::Params &params, QString &msg);
    void list(const Common::Params &params, int &recordCount);
};

} // namespace Server
