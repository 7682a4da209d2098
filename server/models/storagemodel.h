#pragma once

#include "tablemodel.h"

namespace Server {

// Function 100010: the read-only stock reports (stock on hand, receipts, transfers, write-offs,
// premix material use, stock movements, stock alarm, supplier statement), all under the right
// 库存管理/库存查询 and never paged. It has no command at all.
class StorageModel : public TableModel<StorageModel>
{
public:
    StorageModel();

    bool execute(const Common::Params &params, QString &msg) override;

private:
    void stockOnHand(const Common::Params &params, int &recordCount);
    void receipts(const Common::Params &params, int &recordCount);
    void transfers(const Common::Params &params, int &recordCount);
    void writeOffs(const Common::Params &params, int &recordCount);
    void premixUse(const Common::Params &params, int &recordCount);
    void movements(const Common::Params &params, int &recordCount);
    void alarm(const Common::Params &params, int &recordCount);
    void supplierStatement(const Common::Params &params, int &recordCount);
};

} // namespace Server
