#pragma once

#include "protocol.h"
#include "screens/commandmodel.h"

namespace Client {

// Production orders (function 100019): add, modify and delete of the list screen, and the
// weights of the weighing board.
class ProductionModel : public CommandModel
{
public:
    static constexpr int FunctionCode = Common::Protocol::Function::Production;

    ProductionModel()
        : CommandModel(FunctionCode)
    {}

    // The document names 生产单号, 物料编号 and 称重 (grams); the answer comes to done, without
    // waiting where the call can go at once (ClientModel::processAsync).
    void saveWeighing(const QString &document, Completion done)
    {
        sendAsync(Common::Protocol::ProductionOp::RecordWeighing, document, std::move(done));
    }
};

// Production write-offs (function 100020).
class ProductionLossModel : public CommandModel
{
public:
    static constexpr int FunctionCode = Common::Protocol::Function::ProductionWriteOffs;

    ProductionLossModel()
        : CommandModel(FunctionCode)
    {}
};

} // namespace Client
