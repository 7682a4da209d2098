#pragma once

#include "database.h"
#include "datapacket.h"
#include "params.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace Server {

class Model;

// The lines of a document as the client sends them: one request element whose value is the data
// packet of its lines dataset, change log included. Rows are the current rows (originals of
// modified rows and deleted rows left out); fields are found by name ignoring ASCII case.
//
//   const LinesPacket lines(params, QStringLiteral("进仓明细"));   // throws DbError
//   for (int i = 0; i < lines.count(); ++i)
//       model.updateStock(lines.value(i, "物料编号"), warehouse, lines.number(i, "净重"), false);
//
// Numbers are read strictly: text that is no number throws DbError, so a write rolls back with
// its update-error text; a null (absent) value reads as 0, as an empty numeric field does. The
// writes check the lines first (see checkLines), so a packet that is not well-formed is refused
// before its missing lines are taken for none.
class LinesPacket
{
public:
    LinesPacket() = default;
    // The packet of one element of the parameter document. An empty or absent element gives no
    // lines; text that is no data packet gives none either and is not well-formed.
    LinesPacket(const Common::Params &params, const QString &element);
    static LinesPacket fromXml(const QString &xml);

    bool isWellFormed() const { return m_wellFormed; }
    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    // The row state of a current row (Common::DataPacket::RowState).
    int state(int row) const { return m_rows.at(row).state; }
    // Whether the client changed the lines, and how many logged changes it made.
    bool hasChangeLog() const { return m_packet.hasChangeLog(); }
    int changeCount() const { return m_packet.changeCount(); }

    bool hasField(const QString &field) const { return m_packet.fieldIndex(field) >= 0; }
    // Null when the field is absent or the value is null.
    QVariant value(int row, const QString &field) const;
    QString text(int row, const QString &field) const;
    double number(int row, const QString &field) const;  // throws DbError on non-numeric text
    qint64 integer(int row, const QString &field) const; // throws DbError unless a whole number

    const Common::DataPacket &packet() const { return m_packet; }

private:
    Common::DataPacket m_packet;
    QList<Common::DataPacket::Row> m_rows;
    bool m_wellFormed = true;
};

// Where the stock of a document's stored lines was booked, so that modify and delete reverse it
// from the database and never from the request. Columns are names of the line table (alias a);
// the warehouse column belongs to the header table (alias b) when one is named, else to the line
// table. Texts are written in code, never taken from a request.
struct StoredLines
{
    QString table;     // line table, e.g. "物料进仓明细"
    QString keyColumn; // the column of the line table that names the document
    QString itemColumn = QStringLiteral("物料编号");
    QString quantityColumn = QStringLiteral("净重");
    QString warehouseColumn = QStringLiteral("仓库");
    // optional: a second posting of each line, the other way, in this column's warehouse (a
    // transfer: into warehouseColumn, out of counterWarehouseColumn)
    QString counterWarehouseColumn;
    QString headerTable;       // optional: the table that holds the warehouse
    bool itemOnHeader = false; // the item column belongs to the header table too
    QString headerJoin;        // line column naming the header row; keyColumn when empty
    QString headerKey;         // header column it matches; headerJoin (or keyColumn) when empty
    QString condition;         // optional further condition over a and b, with its values below
    QVariantMap conditionValues;
    bool bookedOut = false; // the lines took goods out of stock, so reversing puts them back
    bool rounded = false;   // post through updateStockRounded (quantities kept to six decimals)
};

// Reverses the stock that the stored lines of one document booked: each posting of a line is
// posted in the opposite direction, in its stored warehouse, inside the caller's transaction.
// Throws DbError.
void reverseStoredLines(Model &model, Database &db, const StoredLines &lines, const QVariant &key);

} // namespace Server
