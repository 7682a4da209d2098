// The RPC frame reader: a byte stream cut into pieces at the input's own choice.
#include "rpcprotocol.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte sets the piece length, so frames split anywhere.
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArray stream(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    Rpc::FrameReader reader(4096);
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        reader.append(stream.mid(at, piece));
        QByteArray body;
        qint64 announced = 0;
        Rpc::FrameReader::Event event;
        while ((event = reader.next(body, &announced)) == Rpc::FrameReader::Event::Frame
               || event == Rpc::FrameReader::Event::TooLarge) {
        }
        if (event == Rpc::FrameReader::Event::BadHeader)
            break;
    }
    return 0;
}
