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

    explicit DataPacketWriter(const QList<DataPacket::Field> &fields,
                              Sink sink = {},
                              const QList<int> &changeLog = {});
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

private:
    void flush();

    QList<DataPacket::Field> m_fields;
    QStringList m_attributes;
    Sink m_sink;
    QString m_text;
    bool m_hasRows = false;
};

} // namespace Common
