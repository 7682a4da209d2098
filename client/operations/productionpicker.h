#pragma once

#include "screens/listscreen.h"

namespace Client {

// The production order picker ("生产单"): the orders newest first, searched by formula number,
// colour or warehouse; only a double click on a row chooses it.
class ProductionPicker : public ListScreen
{
    Q_OBJECT
public:
    explicit ProductionPicker(QWidget *parent = nullptr);

    bool chosen() const { return m_chosen; }
    // The current row as a document of its non-null fields; empty without rows.
    QString readRow() const;

protected:
    QString pageRequest(int page) const override;
    void onDoubleClick() override;

private:
    bool m_chosen = false;
};

// Answers true when an order was chosen; row receives the row current when the picker closed.
bool selectProduction(QString &row);

} // namespace Client
