#pragma once

#include "tablemodel.h"

namespace Server {

// Function 100016: colour formulas. A formula is an item of 类型 "配方" with a stock row per
// warehouse, a header in 配方主表 and lines in 配方明细. Changed lines never edit a formula: the
// old recipe stays as a history version under its code with "@V" and a number, and a new formula
// takes the plain code. A deleted formula is archived as a formula copy.
class FinishedModel : public TableModel<FinishedModel>
{
public:
    FinishedModel();

    bool add(const Common::Params &params, QString &msg);
    bool modify(const Common::Params &params, QString &msg);
    bool remove(const Common::Params &params, QString &msg);
    void list(const Common::Params &params, int &recordCount);
    void lines(const Common::Params &params, int &recordCount);
    void history(const Common::Params &params, int &recordCount);

    // The history code of version n: "A101" and 1 give "A101@V001".
    static QString versionCode(const QString &code, int n);

private:
    void openFormulas(const Common::Params &params, int &recordCount, const QString &history);
    // A price line for formula id in an open quote of the request's customer, or in a new quote.
    void addQuoteLine(const Common::Params &params, qint64 id);
    // Updates the customer's latest quote line of formula id, or adds one.
    void updateQuoteLine(const Common::Params &params, qint64 id);
};

} // namespace Server
