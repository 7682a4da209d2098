// The data packet: read, edit through the change log, and write back.
#include "datapacket.h"

#include <QString>

using namespace Common;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString xml = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    DataPacket packet;
    if (!packet.fromXml(xml))
        return 0;
    packet.currentRows();
    packet.changeCount();
    const QString written = packet.toXml();
    DataPacket again;
    again.fromXml(written);
    if (!packet.currentRows().isEmpty()) {
        packet.deleteRow(0);
        packet.mergeChangeLog();
    }
    return 0;
}
