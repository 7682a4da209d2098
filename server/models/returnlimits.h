#pragma once

#include "database.h"

#include <QString>

namespace Server {

class LinesPacket;

// What the lines of a return may take back from the documents they name: receipts for returns to
// suppliers, delivery notes for customer returns. Each named document belongs to the return's
// own party and holds a line of the item, and all returns together never take back more net
// weight of an item than the document moved.
struct ReturnSource
{
    QString header;          // document header table, e.g. "物料进仓主表"
    QString lines;           // its line table, e.g. "物料进仓明细"
    QString number;          // the number column of both, which the return lines use too
    QString party;           // the party column of the document and the return headers
    QString returnHeader;    // the return header table, e.g. "物料退货主表"
    QString returnLines;     // the return line table, e.g. "物料退货明细"
    QString unknownDocument; // refusal: no such document
    QString unknownLine;     // refusal: the document has no line of the item
    QString otherParty;      // refusal: the document belongs to another party
    QString overReturn;      // refusal: more taken back than the document moved
};

namespace ReturnLimits {
const ReturnSource &receipts();   // returns to suppliers of purchase receipts
const ReturnSource &deliveries(); // customer returns of delivery notes
} // namespace ReturnLimits

// Checks every (document, item) that the sent lines name against the stored return lines, so it
// runs inside the write after the return's own lines are stored (those of a modified return
// replaced). Returns the refusal text, or an empty text when the lines keep within the limits.
// Throws DbError.
QString
checkReturnLimits(Database &db, const ReturnSource &source, const LinesPacket &lines, qint64 party);

// The same limits seen from a changed document: the returns that name it must still belong to
// its party (else otherParty) and take back no more of an item than its lines now move (else
// belowReturned). Runs inside the document's write, after its new header and lines are stored.
QString checkReturnedDocument(Database &db,
                              const ReturnSource &source,
                              const QString &number,
                              const QString &otherParty,
                              const QString &belowReturned);

} // namespace Server
