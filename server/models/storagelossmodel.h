#pragma once

#include "documentkind.h"

namespace Server {

// Function 100015: stock write-offs (物料报损主表 with lines 物料报损明细). Every line takes its
// 净重 of a material out of the write-off's one warehouse, which stays fixed once stored.
class StorageLossModel : public DocumentModel<StorageLossModel>
{
public:
    StorageLossModel();

private:
    friend DocumentModel;

    void list(const Common::Params &params, int &recordCount);
    void lines(const Common::Params &params, int &recordCount);
};

} // namespace Server
