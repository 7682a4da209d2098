/*
 * Finds fields by name and builds a table dataset from a data packet by copying its field names
 * and current rows once, at construction.
 */
#include "reportdataset.h"

#include "datapacket.h"

using namespace Common;

namespace Report {

// Where two names differ only in case the first one wins; -1 means that no name matches, and
// callers must test for it before calling value().
int ReportDataset::fieldIndex(const QString &name) const
{
    const QStringList names = fieldNames();
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

namespace {

QStringList fieldNamesOf(const DataPacket &packet)
{
    QStringList names;
    for (const DataPacket::Field &f : packet.fields())
        names.append(f.name);
    return names;
}

QList<QVariantList> currentValuesOf(const DataPacket &packet)
{
    const QList<DataPacket::Row> rows = packet.currentRows();
    QList<QVariantList> values;
    values.reserve(rows.size());
    for (const DataPacket::Row &r : rows)
        values.append(r.values);
    return values;
}

} // namespace

PacketDataset::PacketDataset(const DataPacket &packet)
    : TableDataset(fieldNamesOf(packet), currentValuesOf(packet))
{}

} // namespace Report
