#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace Common {

// The XML data packet that carries a dataset between server and client:
//   <DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname=".." fieldtype=".." WIDTH=".."/>
//   </FIELDS><PARAMS CHANGE_LOG=".."/></METADATA><ROWDATA><ROW RowState=".." a=".."/></ROWDATA>
//   </DATAPACKET>
// A null value is an absent attribute. Field lookup by name ignores ASCII case.
// Rows keep the row states and change log of a client dataset, so the server can tell a packet
// whose lines were edited (it has a change log) from one sent unchanged.
//
// Value texts (C locale): string.uni as is (WIDTH counts characters); i4/i8 decimal; r8 and fixed
// in the general 15-digit format; boolean "TRUE"/"FALSE"; date "yyyyMMdd"; dateTime
// "yyyyMMddTHH:mm:sszzz"; bin.hex (SUBTYPE="Binary") as Base64. Readers also accept dates as
// yyyy-MM-dd and yyyy-MM-dd HH:mm:ss (or with "T"), and "true"/"false"/"1"/"0" in any case.
// RowState is written only for changed rows. A field name that is no XML name keeps its name in
// attrname; its ROW attribute is the name with each other character written as _xHHHH_.
// CR, LF and tab in values survive (character references).
//
// Values given to appendRow/insertRow/modifyRow are converted to the field's type (a fixed value
// is held as a double); a value that does not convert becomes null.
class DataPacket
{
public:
    enum class FieldType { String, Int32, Int64, Double, Fixed, Date, DateTime, Boolean, Blob };

    // Row state flags as the packet stores them.
    enum RowState {
        Unchanged = 0,
        Original = 1, // the original values of a modified row
        Deleted = 2,
        Inserted = 4,
        Modified = 8, // the new values of a modified row
    };

    struct Field
    {
        QString name;
        FieldType type = FieldType::String;
        int width = 0; // characters, for strings
    };

    struct Row
    {
        QVariantList values; // one per field, QVariant() for null
        int state = Unchanged;
    };

    // Parses a packet; returns false (and leaves an empty packet) on text that is not one.
    bool fromXml(const QString &xml);
    QString toXml() const;

    const QList<Field> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const; // -1 when absent; ASCII case ignored
    void addField(const QString &name, FieldType type, int width = 0);

    // All stored rows, change-log rows (originals, deleted) included, in packet order.
    const QList<Row> &rows() const { return m_rows; }
    void appendRow(const QVariantList &values, int state = Unchanged);

    // The rows as the dataset shows them now: originals of modified rows and deleted rows left out.
    QList<Row> currentRows() const;
    QVariant value(const Row &row, const QString &fieldName) const;

    // Change log: number of logged changes; 0 for a packet without log ("lines unchanged").
    bool hasChangeLog() const { return !m_changeLog.isEmpty(); }
    int changeCount() const;
    // The log as stored: triples of entry, original entry (0: none) and state, 1-based row numbers.
    const QList<int> &changeLog() const { return m_changeLog; }

    // Client-side editing that records the change log like a client dataset does.
    // Index arguments refer to currentRows(). Modifying an inserted row keeps it inserted;
    // deleting an inserted row removes it and its log entry; deleting a modified row deletes its
    // original values.
    void insertRow(const QVariantList &values);
    void modifyRow(int currentIndex, const QVariantList &values);
    void deleteRow(int currentIndex);
    void mergeChangeLog(); // accept all changes: current rows become unchanged, log emptied

    void clear();

    static QString typeName(FieldType type);
    // The ROW attribute that holds a field's values.
    static QString attributeName(const QString &fieldName);
    // The value in the field's type; null (with a warning) when it does not convert.
    static QVariant fieldValue(const Field &field, const QVariant &value);

private:
    // The packet's elements as read from the text, rows and all (fromXml checks the change log).
    bool readXml(const QString &xml);
    // The ROW elements of a long packet, read in parts at once (the fields are read already).
    bool readRowsInParts(QStringView rowsText);
    QVariantList converted(const QVariantList &values) const;
    int storedIndex(int currentIndex) const;
    int logPosition(int entry) const;   // index of the triple for 1-based entry, -1 when none
    void shiftLog(int from, int delta); // row numbers >= from move by delta

    QList<Field> m_fields;
    QList<Row> m_rows;
    QList<int> m_changeLog; // triples: entry, original entry, state (1-based row numbers)
};

} // namespace Common
