#pragma once

#include "datapacket.h"

#include <QString>
#include <QStringView>

#include <functional>

namespace Common {

// Writes the XML text of a data packet row by row. With a sink the text leaves in pieces of a
// bounded size as the rows come, so a packet of any length is never held whole; without one,
// finish() returns it whole. Either way the text is DataPacket::toXml's for the same packet.
//
//   DataPacketWriter writer(fields, [&](QStringView piece) { envelope.write(piece); });
//   writer.writeRow(values); ...
//   writer.finish();
class DataPacketWriter
{
public:
    using Sink = std::function<void(QStringView piece)>;
    // The packet's text escaped as the text content of an element and in ANSI bytes, what
    // TextCodec::toAnsi gives for XmlText::appendCharacters of the text: a page that goes into a
    // reply document as a value, written in one pass instead of three.
    struct AnsiCharacters
    {};

    explicit DataPacketWriter(const QList<DataPacket::Field> &fields,
                              Sink sink = {},
                              const QList<int> &changeLog = {});
    DataPacketWriter(const QList<DataPacket::Field> &fields, AnsiCharacters);
    DataPacketWriter(const DataPacketWriter &) = delete;
    DataPacketWriter &operator=(const DataPacketWriter &) = delete;

    // values are in the fields' types (DataPacket::fieldValue), null for an absent value.
    void writeRow(const QVariantList &values, int state = DataPacket::Unchanged);
    // A row given value by value: beginRow, then writeValue for each value that is not null, in
    // the fields' order, with the text valueText gives for it, then endRow.
    void beginRow(int state = DataPacket::Unchanged);
    void writeValue(int field, QStringView text);
    void endRow();
    // The text of a value in the field's type (DataPacket::fieldValue), not null.
    static QString valueText(const QVariant &value, DataPacket::FieldType type);
    const QList<DataPacket::Field> &fields() const { return m_fields; }
    // Closes the packet; returns the text not given to a sink.
    QString finish();
    // Closes the packet of an AnsiCharacters writer; returns its bytes.
    QByteArray finishAnsi();

private:
    void flush();
    // Appends markup of the packet, escaped and converted in an AnsiCharacters writer.
    void append(QStringView markup);

    QList<DataPacket::Field> m_fields;
    QStringList m_attributes;
    Sink m_sink;
    QString m_text;
    bool m_hasRows = false;
    bool m_ansi = false;
    QList<QByteArray> m_ansiAttributes; // ` name="` of each field, escaped, in ANSI bytes
    QByteArray m_bytes;
};

} // namespace Common
