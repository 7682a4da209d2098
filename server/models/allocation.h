#pragma once

#include "database.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Server {

class LinesPacket;

// An exact amount of money in thousandths (the amount columns keep three decimals), so that sums
// and comparisons never meet binary-float error.
class Money
{
public:
    constexpr Money() = default;
    static constexpr Money fromMilli(qint64 milli) { return Money(milli); }
    // A value read from the database or a request: a number, or decimal text ("60", "-1.5",
    // "12.345"); further decimals round half away from zero. Null and empty text give 0; other
    // text throws DbError, so a write rolls back.
    static Money fromValue(const QVariant &value);
    static Money fromDouble(double value); // rounded to thousandths
    // A line amount as the server computes it (price by weight): rounded once, to whole fen, half
    // away from zero on its decimal text. Throws DbError where it is no amount.
    static Money lineAmount(double value);

    constexpr qint64 milli() const { return m_milli; }
    double toDouble() const { return double(m_milli) / 1000.0; } // for binding
    QString toText() const;                                      // "60.000", "-0.500"

    constexpr bool isZero() const { return m_milli == 0; }
    // The amount to the fen, half away from zero: lines stored earlier with thousandths are
    // printed, owed and settled at this figure.
    constexpr Money atFen() const
    {
        return Money(m_milli < 0 ? -((-m_milli + 5) / 10 * 10) : (m_milli + 5) / 10 * 10);
    }
    friend constexpr Money operator+(Money a, Money b) { return Money(a.m_milli + b.m_milli); }
    friend constexpr Money operator-(Money a, Money b) { return Money(a.m_milli - b.m_milli); }
    Money &operator+=(Money other)
    {
        m_milli += other.m_milli;
        return *this;
    }
    Money &operator-=(Money other)
    {
        m_milli -= other.m_milli;
        return *this;
    }
    friend constexpr auto operator<=>(Money a, Money b) = default;

private:
    constexpr explicit Money(qint64 milli)
        : m_milli(milli)
    {}
    qint64 m_milli = 0;
};

// The one place where money documents are allocated to the lines of the documents they settle:
// payments to suppliers over purchase-receipt lines, receipts from customers over delivery lines.
//
// Tables taking part (AllocationTables names them; the two sets in use are below):
//   - settled lines:  one row per document line with its amount and settled amount
//                     (物料进仓明细.金额/已付金额, 送货明细.金额/已收金额), named by
//                     (document number, item number);
//   - settled header: the document's state column (物料进仓主表.收款 "已付款"/"未付款",
//                     送货主表.收款 "已收款"/"未收款");
//   - shares:         one row per share of a money document (付款明细, 收款明细) naming a line
//                     group by (document number, item number), with its amount and remark.
//
// Invariant after every call: for each (document, item), the settled amounts of its lines add up
// exactly to the shares naming it. Settled amounts are derived again from the shares, never moved
// by relative updates, so the invariant holds whatever came before. When a document holds several
// lines of one item, the shares fill them in stored order, each up to its amount; anything beyond
// their total stays on the last line.
//
// Every call runs inside the caller's write transaction and throws DbError on a database error.
//
//   Allocation allocation(db(), Allocation::purchases());
//   const QList<Allocation::Share> shares = allocation.sharesOf(packet);    // element 付款明细
//   const QStringList before = allocation.documentsOf(number);
//   const Allocation::Problem problem = allocation.replace(number, shares);
//   if (problem != Allocation::Problem::None) throw ...;                   // roll back
//   for (const QString &doc : allocation.documentsOf(number)) allocation.updateState(doc);
struct AllocationTables
{
    QString lines;        // settled line table
    QString header;       // settled document table
    QString document;     // document number column (lines, header and shares)
    QString item;         // item number column (lines and shares)
    QString amount;       // line amount column
    QString settled;      // settled amount column of the lines
    QString state;        // state column of the header
    QString settledState; // state of a document whose every line is settled
    QString openState;    // state of any other document
    QString shares;       // share table
    QString owner;        // column of the share table naming the money document
};

class Allocation
{
public:
    struct Share
    {
        QString document;
        qint64 item = 0;
        Money amount;
        QString remark;
    };

    // What would leave the figures unsound; the caller refuses and rolls back.
    enum class Problem {
        None,
        NegativeShare, // a share below 0
        UnknownLine,   // a share names a (document, item) without lines
        Overpaid,      // the shares of a (document, item) exceed the amount of its lines
    };

    // SQL for what is still open on a line of alias, at the fen: amount less settled amount,
    // each rounded as fenSql() rounds.
    static QString
    openSql(const Database &db, const AllocationTables &tables, const QString &alias);

    // Payments to suppliers (付款明细 over 物料进仓明细/物料进仓主表).
    static const AllocationTables &purchases();
    // Receipts from customers (收款明细 over 送货明细/送货主表).
    static const AllocationTables &deliveries();

    Allocation(Database &db, const AllocationTables &tables);

    // The shares of a lines packet with the fields <document>, <item>, 金额 and 备注; rows whose
    // amount is 0 are left out. Throws DbError on a value that is no number.
    QList<Share> sharesOf(const LinesPacket &packet) const;

    // Makes shares the shares of money document owner (the stored ones are replaced) and derives
    // the settled amounts of every line group named before or now. On a problem the rows are
    // already written: the caller must roll back.
    Problem replace(const QString &owner, const QList<Share> &shares);
    // Deletes the shares of owner, derives the settled amounts again and sets every document they
    // named to the open state; returns those documents.
    QStringList remove(const QString &owner);

    // Documents named by the shares of owner, in number order.
    QStringList documentsOf(const QString &owner);
    // How many of them are marked settled.
    int settledDocumentsOf(const QString &owner);
    // Sets a document's state from its lines: settled when every line's settled amount equals its
    // amount at the fen, open otherwise. Returns the state written.
    QString updateState(const QString &document);

    // Whether any share names the document.
    bool isCovered(const QString &document);
    // The shares naming the document, summed per item.
    QHash<qint64, Money> sharesByItem(const QString &document);
    // Derives the settled amounts of every line of the document from the shares (after its lines
    // were written again).
    void rederive(const QString &document);

private:
    struct Group
    {
        QString document;
        qint64 item = 0;
        friend bool operator==(const Group &, const Group &) = default;
    };
    QList<Group> groupsOf(const QString &owner);
    // Writes the settled amounts of one group; returns its problem.
    Problem rederive(const Group &group);
    QString rowId() const;

    Database &m_db;
    const AllocationTables &m_t;
};

} // namespace Server
