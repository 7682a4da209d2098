#pragma once

#include "tablemodel.h"

class LinesPacket;

// Function 100022: customer returns (退货主表, lines 退货明细). A line names the delivery note
// its goods came with; a line "退回仓库" puts its net weight back into that note's warehouse, a
// line "直接报废" moves no stock. Modify and delete reverse the stored lines from the database.
class UntreadModel : public TableModel<UntreadModel>
{
public:
    UntreadModel();

private:
    bool add(const Params &params, QString &msg);
    bool modify(const Params &params, QString &msg);
    bool remove(const Params &params, QString &msg);
    void list(const Params &params, int &recordCount);
    void lines(const Params &params, int &recordCount);

    // Inserts the lines and books the returned ones into stock; the refusal text when a line
    // names no delivery line of the return's customer or returns more than it delivered (the
    // caller rolls back), else an empty text.
    QString insertLines(const Params &params, const LinesPacket &lines);
};
