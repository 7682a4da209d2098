#pragma once

#include "tablemodel.h"

namespace Server {

// Function 100017: formula copies, the archive of deleted formulas (副本主表, 副本明细). A copy is
// listed, restored as a new current formula, or deleted for good.
class FinishedCopyModel : public TableModel<FinishedCopyModel>
{
public:
    FinishedCopyModel();

    bool restore(const Common::Params &params, QString &msg);
    bool remove(const Common::Params &params, QString &msg);
    void list(const Common::Params &params, int &recordCount);
    void lines(const Common::Params &params, int &recordCount);
};

} // namespace Server
