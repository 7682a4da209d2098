#pragma once

#include "database.h"
#include "datapacket.h"
#include "datapacketwriter.h"
#include "rowstore.h"

#include <QVariantMap>

namespace Server {

// The session's shared list query: a model's Query sets its statement and opens it, and the
// session turns the rows into the reply's data packet (whole or one page). The rows wait in a
// row store, so a whole result is written into its reply as it is read back, never held whole;
// a whole result whose fields are known from the last one of the same statement is written into
// its reply as its rows are read, without the row store.
class ShareQuery
{
public:
    explicit ShareQuery(Database &db);

    // The no-permission list: one integer column 没有权限查看该列表 and one row holding 0.
    void reset();
    // Runs the statement with its bound values and keeps every row; throws DbError.
    void open(const QString &sql, const QVariantMap &values = {});
    // Runs the statement cut to rows start .. start+count-1 (LIMIT/OFFSET, bound, so every page
    // of a list is one statement), so only one page is read and kept; throws DbError.
    void openPage(const QString &sql, const QVariantMap &values, qint64 start, int count);
    // openPage(..) of a statement in the reverse of the list's order: the page's rows are read
    // back last first.
    void openPageReversed(const QString &sql, const QVariantMap &values, qint64 start, int count);
    // Whether the rows held are one page cut by the statement itself.
    bool holdsPage() const { return m_holdsPage; }
    // Whether the list's count is only a lower bound (a full page cut by the database, whose
    // list goes on); cleared by every open.
    bool countIsLowerBound() const { return m_countIsLowerBound; }
    void setCountIsLowerBound(bool lowerBound) { m_countIsLowerBound = lowerBound; }

    // The next open() answers every row in one envelope under keyText (until reset()).
    void answerWhole(const QString &keyText);
    // Every row as one envelope under the key of answerWhole; throws DbError.
    QString wholeEnvelope();

    int rowCount() const;
    // The data packet of rows start .. start+count-1 (fewer at the end) with the field
    // definitions, written from the rows as they are kept, its XML text escaped as the text
    // content of an element in ANSI bytes (DataPacketWriter::AnsiCharacters): the page as a reply
    // document holds it.
    QByteArray pageAnsiCharacters(int start, int count);
    // Every row as one data packet, its XML text given to sink piece by piece; throws DbError.
    void writePacket(const Common::DataPacketWriter::Sink &sink);

private:
    // Writes the rows of the statement into their envelope as they are read, under the fields of
    // its last whole result; false when the result's fields are others now.
    bool writeEnvelope(const QString &sql,
                       const QVariantMap &values,
                       const QList<Common::DataPacket::Field> &fields);
    void keepRows(const QString &sql, const QVariantMap &values);
    // Writes rows start .. start+count-1 of the page with writer.
    void writePage(Common::DataPacketWriter &writer, int start, int count);

    Database &m_db;
    QList<Common::DataPacket::Field> m_fields;
    RowStore m_rows;
    bool m_holdsPage = false;
    bool m_reversed = false; // the rows are held in the reverse of the list's order
    bool m_countIsLowerBound = false;
    bool m_whole = false;
    QString m_keyText;
    bool m_enveloped = false; // the rows are in m_envelope, not in m_rows
    QString m_envelope;
    qsizetype m_envelopedRows = 0;
};

} // namespace Server
