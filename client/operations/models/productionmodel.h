#pragma once

#include "screens/commandmodel.h"

// Production orders (function 100019): add, modify and delete of the list screen, and the
// weights of the weighing board.
class ProductionModel : public CommandModel
{
public:
    static constexpr int FunctionCode = 100019;
    static constexpr int SaveWeighingOp = 200406;

    ProductionModel()
        : CommandModel(FunctionCode)
    {}

    // The document names 生产单号, 物料编号 and 称重 (grams).
    bool saveWeighing(const QString &document, QString &reply)
    {
        return send(SaveWeighingOp, document, reply);
    }
};

// Production write-offs (function 100020).
class ProductionLossModel : public CommandModel
{
public:
    static constexpr int FunctionCode = 100020;

    ProductionLossModel()
        : CommandModel(FunctionCode)
    {}
};
