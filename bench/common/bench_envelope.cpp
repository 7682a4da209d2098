// Throughput of packing and unpacking request envelopes, as a ratio to zlib alone (compress and
// uncompress of the same text's GB18030 bytes), for texts of 1 KB, 100 KB and 10 MB.

#include "envelope.h"
#include "textcodec.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <functional>
#include <zlib.h>

using namespace Common;

namespace {

// A reply document holding a data packet of stock lines: the kind of text the envelope carries.
QString sampleText(qsizetype bytes)
{
    QString text = QStringLiteral("<?xml version=\"1.0\"?>\n<Request><RecordDetia>");
    // Tracks the encoded length, not the count of characters, because the target is in bytes. The
    // loop adds each row's own length, so the growing text is not encoded again on every turn.
    qsizetype size = TextCodec::toAnsi(text).size();
    for (int i = 0; size < bytes; ++i) {
        const QString row
            = QStringLiteral("&lt;ROW 物料编号=\"%1\" 货号=\"PF%2\" 名称=\"色粉%3号\" "
                             "仓存量=\"%4\" 单价=\"%5\"/&gt;")
                  .arg(10000 + i)
                  .arg(i * 37 % 100000, 6, 10, QLatin1Char('0'))
                  .arg(i % 997)
                  .arg((i * 7919) % 100003 / 100.0)
                  .arg((i * 104729) % 9973 / 10.0);
        text += row;
        size += TextCodec::toAnsi(row).size();
    }
    // Cut back to the stated byte count on a character boundary.
    while (size > bytes) {
        // The last character's length must be taken before chop removes it. A Chinese character
        // takes two bytes here, so a text one byte too long that ends in one comes out one byte
        // short of the target.
        size -= TextCodec::toAnsi(text.right(1)).size();
        text.chop(1);
    }
    return text;
}

// Seconds per run: repeats the work until at least 0.5 s have passed.
double secondsPerRun(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    int runs = 0;
    // The work runs before the first check, so runs is at least 1 at the division, even when a
    // single run outlasts the limit.
    do {
        work();
        ++runs;
    } while (timer.nsecsElapsed() < 500'000'000LL);
    // Nanoseconds to seconds, then shared among the runs: 600 ms over 3 runs gives 0.2.
    return double(timer.nsecsElapsed()) / 1e9 / runs;
}

QByteArray zlibCompress(const QByteArray &data)
{
    // compressBound gives the worst-case length, so even data that does not shrink fits.
    QByteArray out(qsizetype(compressBound(uLong(data.size()))), '\0');
    // Passed in as the room available and set by compress2 to the length written, which the
    // truncate below relies on.
    uLongf size = uLongf(out.size());
    compress2(reinterpret_cast<Bytef *>(out.data()),
              &size,
              reinterpret_cast<const Bytef *>(data.constData()),
              uLong(data.size()),
              Z_DEFAULT_COMPRESSION);
    out.truncate(qsizetype(size));
    return out;
}

// size is the length before compression; the caller must know it, since a zlib stream does not
// record it.
QByteArray zlibUncompress(const QByteArray &data, qsizetype size)
{
    QByteArray out(size, '\0');
    uLongf outSize = uLongf(size);
    uncompress(reinterpret_cast<Bytef *>(out.data()),
               &outSize,
               reinterpret_cast<const Bytef *>(data.constData()),
               uLong(data.size()));
    return out;
}

} // namespace

int main()
{
    const struct
    {
        const char *label;
        qsizetype bytes;
    } sizes[] = {{"1 KB", 1024}, {"100 KB", 100 * 1024}, {"10 MB", 10 * 1024 * 1024}};

    std::printf("%-7s %11s %11s %11s %7s %11s %11s %7s\n",
                "text",
                "compressed",
                "pack MB/s",
                "zlib MB/s",
                "ratio",
                "unpack MB/s",
                "unzlib MB/s",
                "ratio");
    for (const auto &s : sizes) {
        const QString text = sampleText(s.bytes);
        // Encoded once, outside the timings, so the zlib figures include no text conversion.
        const QByteArray bytes = TextCodec::toAnsi(text);
        const QByteArray compressed = zlibCompress(bytes);
        const QString envelope = Envelope::pack(text);
        // Checked before timing, so no figures are printed for a size whose text does not come
        // back unchanged.
        if (Envelope::unpack(envelope) != text) {
            std::fprintf(stderr, "round trip failed for %s\n", s.label);
            return 1;
        }
        // Volatile, so that the compiler must keep each result's size and cannot drop the timed
        // work as unused.
        volatile qsizetype sink = 0;
        const double pack = secondsPerRun([&] { sink = sink + Envelope::pack(text).size(); });
        const double zip = secondsPerRun([&] { sink = sink + zlibCompress(bytes).size(); });
        const double unpack
            = secondsPerRun([&] { sink = sink + Envelope::unpack(envelope).size(); });
        const double unzip
            = secondsPerRun([&] { sink = sink + zlibUncompress(compressed, bytes.size()).size(); });
        // All four rates divide this same uncompressed size, so each ratio reduces to zlib's time
        // over the envelope's: 0.01 s against 0.02 s gives 0.50.
        const double mb = double(bytes.size()) / (1024.0 * 1024.0);
        std::printf("%-7s %11lld %11.1f %11.1f %7.2f %11.1f %11.1f %7.2f\n",
                    s.label,
                    static_cast<long long>(compressed.size()),
                    mb / pack,
                    mb / zip,
                    zip / pack,
                    mb / unpack,
                    mb / unzip,
                    unzip / unpack);
    }
    std::printf("ratio: envelope throughput / zlib throughput (1.00 = as fast as zlib alone)\n");
    return 0;
}
