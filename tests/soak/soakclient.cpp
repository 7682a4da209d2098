/*
 * Plays one client against a server that may be killed during any call, and records in the shared
 * ledger what that server acknowledged. run() keeps a logged-in connection and repeats step(),
 * which draws one operation at a time. A receipt or payment write first names its number through
 * pending() and is noted in the ledger only after a true answer. If an RpcError comes in between,
 * run() marks that number Uncertain, and checkSoak then demands nothing of it. Stocktakes and
 * opening stock have no ledger table, so only the checks on the database itself cover them.
 */
#include "soakclient.h"

#include "clientrequest.h"
#include "datapacket.h"
#include "documentfields.h"
#include "envelope.h"
#include "paramdoc.h"
#include "protocol.h"
#include "rpcclient.h"
#include "soakchecks.h"
#include "textcodec.h"

#include <QRandomGenerator>
#include <QThread>

using namespace Common;
using namespace Rpc;

namespace {

using ClientRequest::document;
using ClientRequest::packet;

// The connection, the random generator and the list of receipts belong to one client; only the
// ledger is shared with others, through its atomics and its locked note methods. The ledger is
// held by reference and must outlive run().
class Client
{
public:
    // The index is part of the numbers this client makes up and is its owner mark in the ledger,
    // so clients sharing a ledger need different indexes.
    Client(int index, SoakLedger &ledger, quint32 seed)
        : m_index(index)
        , m_ledger(ledger)
        , m_random(seed)
    {
        m_rpc.setCallTimeout(15000);
    }

    // The stop flag is read between steps, so a call under way is finished or cut off first.
    void run()
    {
        while (!m_ledger.stop) {
            if (!m_rpc.isConnected() && !connect()) {
                // Waits 50 to 149 ms; the random part spreads the clients' attempts while the
                // server is down.
                QThread::msleep(50 + m_random.bounded(100));
                continue;
            }
            try {
                step();
            } catch (const RpcError &) {
                // The server went away mid-call: whatever the call did is unknown.
                ++m_ledger.cut;
                // A cut-off read, stocktake or bad receipt leaves m_pending empty and is only
                // counted. The table pointer is used only with a number set, since pending() sets
                // both together.
                if (!m_pending.isEmpty())
                    m_ledger.note(*m_pendingTable, m_pending, SoakLedger::State::Uncertain);
                // Drops the link so that the next turn goes through connect() and logs in again.
                m_rpc.disconnectFromServer();
            }
            // Needed after a true or false answer too: otherwise a later read cut off by a kill
            // would turn the number of an already settled write into Uncertain.
            m_pending.clear();
        }
    }

private:
    bool connect()
    {
        try {
            // The port is read from the ledger at each attempt, so a server restarted on another
            // port is found once the ledger holds it.
            m_rpc.connectTo(QStringLiteral("127.0.0.1"), m_ledger.port, 2000);
            QString reply;
            return process(
                document(Protocol::Function::System,
                         Protocol::SystemOp::Login,
                         {{Protocol::Element::Version, "7.5"},
                          {Protocol::Element::UserId, "system"},
                          {Protocol::Element::Password, md5Hex(QStringLiteral("system"))}}),
                &reply);
        } catch (const RpcError &) {
            m_rpc.disconnectFromServer();
            return false;
        }
    }

    // Sends one packed request and counts its answer as ok or refused, the login included. The
    // reply is unpacked only when the answer is true; otherwise the result is handed over as it
    // came. An RpcError leaves before either counter moves, and during a step run() counts it
    // under cut instead.
    bool process(const QString &text, QString *reply)
    {
        QString result;
        const bool ok = m_rpc.process(Envelope::pack(text), result);
        *reply = ok ? Envelope::unpack(result) : result;
        ++(ok ? m_ledger.ok : m_ledger.refused);
        return ok;
    }

    // Fetches records through request() and reads them from the reply's RecordDetia parameter.
    // After a refusal nothing is read into the packet, so callers have to cope with one that has
    // no rows.
    DataPacket list(const QString &text)
    {
        QString result;
        DataPacket p;
        if (m_rpc.request(Envelope::pack(text), result)) {
            ++m_ledger.ok;
            p.fromXml(ParamDoc::getParam(Envelope::unpack(result), QStringLiteral("RecordDetia")));
        } else {
            ++m_ledger.refused;
        }
        return p;
    }

    QString article() { return SoakData::Articles.at(m_random.bounded(SoakData::Articles.size())); }
    QString warehouse()
    {
        return SoakData::Warehouses.at(m_random.bounded(SoakData::Warehouses.size()));
    }
    // The upper bound is included: bounded(3) gives 0 to 2, so quantity(3) gives 1, 2 or 3, and
    // zero never occurs.
    int quantity(int below) { return 1 + int(m_random.bounded(below)); }

    // Marks a write as under way: if the call is cut off, its outcome is unknown.
    void pending(QHash<QString, SoakLedger::State> &table, const QString &number)
    {
        m_pending = number;
        // Keeps the address of the table, so callers must pass one of the ledger's own tables and
        // not a copy.
        m_pendingTable = &table;
    }

    // The bounds are cumulative, so each share is the distance to the bound before it: picks 25 to
    // 31 delete a receipt, which is 7 in 100, and picks 73 to 99 read, which is 27 in 100.
    // Changing one bound also changes the share of the operation after it.
    void step()
    {
        const int pick = int(m_random.bounded(100));
        if (pick < 20)
            addReceipt();
        else if (pick < 25)
            addBadReceipt();
        else if (pick < 32)
            deleteReceipt();
        else if (pick < 47)
            addPayment();
        else if (pick < 60)
            stocktake();
        else if (pick < 65)
            deleteStocktake();
        else if (pick < 73)
            openingStock();
        else
            read();
    }

    // Takes two calls: the server proposes a number, then the receipt is added under it. Nothing
    // is pending during the first call, because no number is known yet that could become
    // uncertain.
    void addReceipt()
    {
        QString reply;
        if (!process(
                document(Protocol::Function::Shared,
                         Protocol::SharedOp::NextSerialNumber,
                         {{"ifunction", Protocol::Function::PurchaseReceipts}, {"checked", false}}),
                &reply))
            return;
        const QString number = ParamDoc::getParam(reply, QStringLiteral("SerialNumber"));
        QList<QVariantList> lines;
        const int count = quantity(3);
        // The same item may be drawn for several lines. The ledger keeps the number of lines, not
        // of distinct items, because checkSoak compares it with the stored rows.
        for (int i = 0; i < count; ++i) {
            const int item = SoakData::FirstItem + int(m_random.bounded(SoakData::Articles.size()));
            const int qty = quantity(20);
            // The values follow the order of the line fields: item, price, quantity, unit, weight.
            // Quantity and weight are equal here, and the unit is the one that seed() inserts.
            lines.append({item, quantity(9), qty, "kg", qty});
        }
        // Must come before the add is sent, or a call cut off after the server stored the receipt
        // would leave no trace in the ledger.
        pending(m_ledger.receipts, number);
        // Another client may have taken the proposed number first: a refusal, nothing stored.
        if (process(receiptAdd(number, packet(fieldNames(Docs::PurchaseReceipt::Lines), lines)),
                    &reply)) {
            // Overwrites an older Deleted or Uncertain state of the same number, since a freed
            // number can be proposed again.
            m_ledger.noteReceipt(number, m_index, count);
            m_mine.append(number);
            ++m_ledger.writes;
        }
    }

    // The request that adds receipt number with its lines packet into one of the warehouses (or
    // into the one named), dated date.
    QString receiptAdd(const QString &number,
                       const QString &lines,
                       const QString &into = {},
                       const QString &date = QStringLiteral("2026-03-10"))
    {
        namespace Doc = Docs::PurchaseReceipt;
        // A null warehouse name, the default, draws one at random; the test is isNull(), so an
        // empty but non-null name would be sent as it is.
        return document(Protocol::Function::PurchaseReceipts,
                        Protocol::Op::Add,
                        {{Doc::Number, number},
                         {Doc::Warehouse, into.isNull() ? warehouse() : into},
                         {Doc::Supplier, SoakData::Supplier},
                         {Doc::Date, date},
                         {Doc::Remark, "soak"},
                         {Doc::Paid, "未付款"},
                         {Doc::LinesElement, lines}});
    }

    // A receipt a careless peer sends: a negative weight, an unknown material, no 数量, a
    // modified row in an add, a row after the rows, a weight no factory reaches, a warehouse that
    // does not exist or a date that is none. The server refuses it and stores nothing; its number
    // is never one the ledger knows.
    void addBadReceipt()
    {
        const int item = SoakData::FirstItem + int(m_random.bounded(SoakData::Articles.size()));
        const QStringList fields = fieldNames(Docs::PurchaseReceipt::Lines);
        QString lines;
        QString into;
        QString date = QStringLiteral("2026-03-10");
        // The draw is 0 to 8, so each of the eight numbered cases and the default has the same
        // chance. Each starts from a good line, item at price 2 with quantity and weight 5, and
        // spoils one thing, so that a refusal has a single cause.
        switch (m_random.bounded(9)) {
        case 0:
            lines = packet(fields, {{item, 2, 5, "kg", -5}});
            break;
        case 1:
            // seed() numbers its materials from FirstItem, 10000 to 10003 for four articles, so
            // this one does not exist.
            lines = packet(fields, {{999999, 2, 5, "kg", 5}});
            break;
        case 2:
            // The field is left out of the packet's field list as well as of the row, so it is
            // absent rather than empty.
            lines = packet({"物料编号", "单价", "单位", "净重"}, {{item, 2, "kg", 5}});
            break;
        case 3: {
            DataPacket p;
            for (const QString &field : fields)
                p.addField(field, DataPacket::FieldType::String, 20);
            // The packet is built by hand because the row state has to be given with the row.
            p.appendRow({item, 2, 5, "kg", 5}, DataPacket::Modified);
            lines = p.toXml();
            break;
        }
        case 4:
            lines = packet(fields, {{item, 2, 5, "kg", 5}});
            // Relies on the packet text containing exactly this closing tag; if it did not,
            // replace() would change nothing and a good receipt would be sent.
            lines.replace(QStringLiteral("</ROWDATA>"),
                          QStringLiteral("</ROWDATA><ROW 物料编号=\"%1\" 净重=\"5\"/>").arg(item));
            break;
        case 5:
            // Still a finite double, so a test for infinity alone does not stop it, yet two such
            // weights added together overflow.
            lines = packet(fields, {{item, 2, 5, "kg", "1e308"}});
            break;
        case 6:
            lines = packet(fields, {{item, 2, "1e16", "kg", 5}});
            break;
        case 7:
            lines = packet(fields, {{item, 2, 5, "kg", 5}});
            into = QStringLiteral("不存在的仓库");
            break;
        default:
            lines = packet(fields, {{item, 2, 5, "kg", 5}});
            // The year is not a leap year, so this day does not exist although the text has the
            // form of a date.
            date = QStringLiteral("2026-02-29");
            break;
        }
        // checkSoak finds stored rows of these receipts by the BAD prefix. No pending() is needed:
        // cut off or not, none of the rows may be there.
        const QString number = QStringLiteral("BAD%1-%2").arg(m_index).arg(++m_bad);
        // Counted before the call, so that one cut off by a kill is included.
        ++m_ledger.bad;
        QString reply;
        if (process(receiptAdd(number, lines, into, date), &reply)) {
            ++m_ledger.badTaken;
        }
    }

    // Picks one of this client's own receipts. If the call is cut off, the exception skips both
    // branches below: the number stays out of m_mine and becomes Uncertain, so the checks accept
    // the receipt as present or gone.
    void deleteReceipt()
    {
        if (m_mine.isEmpty())
            return;
        const QString number = m_mine.at(m_random.bounded(m_mine.size()));
        pending(m_ledger.receipts, number);
        // Not ours while the answer is out: a deletion cut off by a kill may have freed the
        // number for another client's next receipt, which this client must not delete later.
        m_mine.removeAll(number);
        QString reply;
        if (process(document(Protocol::Function::PurchaseReceipts,
                             Protocol::Op::Remove,
                             {{Docs::PurchaseReceipt::Number, number}}),
                    &reply)) {
            m_ledger.noteReceiptDeleted(number, m_index);
            ++m_ledger.writes;
        } else {
            m_mine.append(number); // a paid receipt stays: refused
        }
    }

    void addPayment()
    {
        if (m_mine.isEmpty())
            return;
        const QString receipt = m_mine.at(m_random.bounded(m_mine.size()));
        // The third payment of client 2 is FK2-3. The counter also rises for refused and cut-off
        // payments, so a number is not sent twice.
        const QString number = QStringLiteral("FK%1-%2").arg(m_index).arg(++m_payments);
        // Shares on one line of the receipt, of an item it may or may not hold: a share of an
        // item the receipt lacks is refused.
        const int item = SoakData::FirstItem + int(m_random.bounded(SoakData::Articles.size()));
        // Gives 1.5 to 30.5. The same text serves as the payment's amount and as its single share,
        // so the two agree, and halves are exact in binary, so summing them adds no rounding.
        const QString amount = QString::number(quantity(30)) + QStringLiteral(".5");
        pending(m_ledger.payments, number);
        namespace Doc = Docs::SupplierPayment;
        QString reply;
        if (process(document(Protocol::Function::SupplierPayments,
                             Protocol::Op::Add,
                             {{Doc::Number, number},
                              {Doc::Person, "soak"},
                              {Doc::Amount, amount},
                              {Doc::Supplier, SoakData::Supplier},
                              {Doc::Date, "2026-03-31 15:30:00"},
                              {Doc::Remark, "soak"},
                              {Doc::LinesElement,
                               packet(fieldNames({Docs::PurchaseReceipt::Number,
                                                  Docs::StockLine::Item,
                                                  Docs::Share::Amount,
                                                  Docs::Share::Remark}),
                                      {{receipt, item, amount, ""}})}}),
                    &reply)) {
            // checkSoak expects exactly one stored line for a Present payment, which holds because
            // the packet above has one row.
            m_ledger.note(m_ledger.payments, number, SoakLedger::State::Present);
            ++m_ledger.writes;
        }
    }

    // Sends the counted stock, 1 to 200, rather than a difference. A cut-off call needs no note:
    // stored or not, the stock must still equal the journal plus the recorded differences.
    void stocktake()
    {
        QString reply;
        if (process(document(Protocol::Function::Stocktakes,
                             Protocol::Op::Add,
                             {{"货号", article()},
                              {"仓库", warehouse()},
                              {"实际库存", quantity(200)},
                              {"备注", "soak"}}),
                    &reply))
            ++m_ledger.writes;
    }

    // Lists the stocktakes of all warehouses first and then removes a random one, so the list may
    // be out of date when the second call arrives.
    void deleteStocktake()
    {
        const DataPacket counted = list(document(Protocol::Function::Stocktakes,
                                                 Protocol::Op::List,
                                                 {{Protocol::Element::RecordOffset, 0},
                                                  {Protocol::Element::SearchKey, "%"},
                                                  {"仓库", "%"},
                                                  {"日期范围", false}}));
        const QList<DataPacket::Row> rows = counted.rows();
        // Also the way out when the listing was refused.
        if (rows.isEmpty())
            return;
        const QVariant number
            = counted.value(rows.at(m_random.bounded(rows.size())), QStringLiteral("序号"));
        QString reply;
        // Another client may have deleted it first: refused.
        if (process(document(Protocol::Function::Stocktakes,
                             Protocol::Op::Remove,
                             {{"序号", number}, {"货号", ""}}),
                    &reply))
            ++m_ledger.writes;
    }

    void openingStock()
    {
        QString reply;
        if (process(
                document(Protocol::Function::Stocktakes,
                         Protocol::StocktakeOp::SetOpeningStock,
                         {{"货号", article()}, {"仓库", warehouse()}, {"初始库存", quantity(100)}}),
                &reply))
            ++m_ledger.writes;
    }

    // Splits evenly between the receipt list and the supplier's open lines. The records are
    // dropped; only the answer counts.
    void read()
    {
        if (m_random.bounded(2))
            list(document(Protocol::Function::PurchaseReceipts,
                          Protocol::Op::List,
                          {{Protocol::Element::RecordOffset, 0},
                           {Protocol::Element::SearchKey, "%"},
                           {"仓库", "%"},
                           {"收款", "%"}}));
        else
            list(document(Protocol::Function::SupplierPayments,
                          Protocol::SettlementOp::OpenLines,
                          {{"供应商", SoakData::Supplier}}));
    }

    int m_index;
    SoakLedger &m_ledger;
    QRandomGenerator m_random;
    RpcClient m_rpc;
    QStringList m_mine; // receipts this client stored and has not deleted
    // The two counters live as long as the client and are not reset on reconnecting, so numbers do
    // not repeat after a server restart.
    int m_payments = 0;
    int m_bad = 0;
    // Empty while no receipt or payment write is under way; the table pointer below has a meaning
    // only when this is set.
    QString m_pending;
    QHash<QString, SoakLedger::State> *m_pendingTable = nullptr;
};

} // namespace

// Blocks until the ledger's stop flag is set and the current step has ended, so clients that are
// to run side by side each need their own thread.
void runSoakClient(int index, SoakLedger &ledger, quint32 seed)
{
    Client(index, ledger, seed).run();
}
