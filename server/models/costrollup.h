#pragma once

#include "database.h"

#include <QList>
#include <QString>

namespace Server {

// Keeps the cost price 货价 of premixes and formulas in line with what they are made of, and copies
// item costs into stock rows and, on request, into stored document lines.
//
//   premix cost  = main powder 货价 × 比值 + second powder 货价 × (1 − 比值)
//   formula cost = Σ(重量 × ingredient 货价) ÷ Σ(重量), written only when Σ(重量) > 0
//
// Lines whose ingredient (or powder) has no master row drop out. Every recomputation of a set is
// one pass: each member is computed from the costs as they stood before the pass.
//
// Every call runs inside the caller's write transaction (it opens, commits and rolls back
// nothing) and throws DbError on failure, so the caller rolls everything back. Intermediate values
// and item lists live in scratch rows of 物料货价计算表 and 物料计算明细表 under a tag of this
// object; they are deleted before the call returns, so they are never committed and no other
// session ever sees them.
//
//   CostRollup(db()).rollUpFormulaCost({formulaNumber});
class CostRollup
{
public:
    explicit CostRollup(Database &db);

    // A raw material's cost changed: recompute the premixes that use a listed item directly as
    // main or second powder, then in one pass the formulas that contain a listed item or one of
    // those premixes, then the stock rows of all of them. Nothing that does not depend on the
    // items is read or written.
    void rollUpMixCost(const QList<qint64> &items);
    // Recompute the listed formulas, then the formulas that contain them, then those that contain
    // these, and so on until a level finds none (a formula that contains itself, at any depth,
    // ends the climb when a level would repeat one already done); then the stock rows of every
    // formula recomputed.
    void rollUpFormulaCost(const QList<qint64> &formulas);
    // Recompute every premix, then every formula (one pass), then copyCostToStock().
    void rollUpAllCosts();
    // 单价 of every stock row := 货价 of its item.
    void copyCostToStock();
    // 单价 of the lines of every document kind := the item's 货价 (production write-off lines: the
    // 单价 of their production order, refreshed first), and 送货明细.Price := the quote unit's
    // factor (1; the unit's 比率; the formula's 份重 for "份").
    void copyCostToDetails();

private:
    enum class Kind { Premix, Formula };

    // Recomputes the premixes or formulas; restriction is a condition over the rows of the cost
    // statement (alias a), empty for all; its :list is the item list of tag list.
    void recompute(Kind kind, const QString &restriction = {}, const QString &list = {});
    QString listTag(int n) const;
    void storeList(const QString &tag, const QList<qint64> &items);
    void dropList(const QString &tag);
    // Adds to list tag the distinct column of the rows of from (":changed" there names the list
    // of changed items).
    void addToList(const QString &tag, const QString &column, const QString &from);
    void moveList(const QString &from, const QString &to);
    bool listEmpty(const QString &tag);
    // rollUpParentFormulas(), adding every recomputed formula to the changed items.
    void climbParentFormulas(const QList<qint64> &items);
    // 单价 := 货价 for the stock rows of the changed items; empties that list.
    void copyChangedCostToStock();
    // "column in (the items of the list whose tag is bound to placeholder)"
    static QString inList(const QString &column,
                          const QString &placeholder = QStringLiteral(":list"));

    Database &m_db;
    QString m_tag;     // 30 characters; list tags append two digits
    QString m_changed; // list of the items whose cost this call may have changed
};

} // namespace Server
