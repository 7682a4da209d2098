#include "reportdataset.h"

#include "datapacket.h"

int ReportDataset::fieldIndex(const QString &name) const
{
    const QStringList names = fieldNames();
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

PacketDataset::PacketDataset(const DataPacket &packet)
{
    for (const DataPacket::Field &f : packet.fields())
        m_fields.append(f.name);
    const QList<DataPacket::Row> rows = packet.currentRows();
    m_rows.reserve(rows.size());
    for (const DataPacket::Row &r : rows)
        m_rows.append(r.values);
}
