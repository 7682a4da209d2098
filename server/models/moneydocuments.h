#pragma once

#include "linerules.h"
#include "tablemodel.h"

#include <QString>

namespace Server {

class LinesPacket;
struct AllocationTables;
struct DocumentKind;

// Receipts from customers and payments to suppliers: a header row with its shares over the lines
// of the documents it settles, kept by the allocation engine. The two differ only in tables and
// texts, which MoneyDocumentKind names.
struct MoneyDocumentKind
{
    const AllocationTables &(*tables)(); // Allocation::deliveries or Allocation::purchases
    QString header;                      // 收款主表
    QString number;                      // 收款编号
    QString sharesElement;               // 收款明细
    QString person;                      // 收款人
    QString amount;                      // 收款金额
    QString partner;                     // 客户
    Register partners;                   // the register of the partner
    QString date;                        // 收款日期
    QString remark;                      // 备注
    QString noun;                        // 收款, for the log entries and error texts
    QString unknownLine;                 // refusal for a share naming no line
    QString overpaid;                    // refusal for shares above a line group's open amount
};

// The write operations of one money document model, each answering as the model's operation.
class MoneyDocuments
{
public:
    MoneyDocuments(Model &model, Database &db, const MoneyDocumentKind &kind);

    // Add (adding true) or modify: checks, one transaction, user log. The stored shares are
    // replaced by the sent ones; the settled amounts and states of every document named before or
    // now are derived again from all shares, so they stay consistent.
    bool save(const Common::Params &params, QString &msg, bool adding);
    bool remove(const Common::Params &params, QString &msg);
    // Each document the money document names gets the state its lines show, one transaction each.
    bool updateState(const Common::Params &params, QString &msg);

private:
    // Writes header and shares; returns the refusal text of shares that would leave the figures
    // unsound, after which the caller rolls back.
    QString write(const Common::Params &params, const LinesPacket &lines, bool adding);
    // The header table, number and texts as a document kind, for the checked write.
    DocumentKind documentKind() const;

    Model &m_model;
    Database &m_db;
    const MoneyDocumentKind &m_kind;
};

// A model of one money document kind: add, modify, remove and the paid-state refresh, which its
// operation table names; the model adds its lists.
template <class Derived> class MoneyDocumentModel : public TableModel<Derived>
{
protected:
    using Operation = typename TableModel<Derived>::Operation;

    MoneyDocumentModel(const MoneyDocumentKind &kind, QList<Operation> operations)
        : TableModel<Derived>(Model::NoPermission, std::move(operations))
        , m_kind(kind)
    {}

    bool add(const Common::Params &params, QString &msg)
    {
        return documents().save(params, msg, true);
    }
    // The stored shares are replaced by the sent ones, also when a document they touch is marked
    // settled: the settled amounts and states are derived again from all shares.
    bool modify(const Common::Params &params, QString &msg)
    {
        return documents().save(params, msg, false);
    }
    bool remove(const Common::Params &params, QString &msg)
    {
        return documents().remove(params, msg);
    }
    // Each document the money document touches gets the state its lines show.
    bool updatePaidState(const Common::Params &params, QString &msg)
    {
        return documents().updateState(params, msg);
    }

private:
    MoneyDocuments documents() { return MoneyDocuments(*this, this->db(), m_kind); }

    const MoneyDocumentKind &m_kind;
};

} // namespace Server
