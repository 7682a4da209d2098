#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace Client {

// One reading of the electronic scale. A frame reads "ST,NT,+" (any case), the weight in the next
// 7 characters and the unit in the 2 after them; anything else is no reading.
struct ScaleReading
{
    bool valid = false;
    QString weightText; // characters 8-14, trimmed
    QString unitText;   // characters 15-16, trimmed
    double grams = 0;   // the weight in grams: "kg" readings times 1000, others as read

    // Parses one whole frame; characters after the unit are ignored.
    static ScaleReading parse(const QString &frame);
    // The weight of a weight and a unit text as the board takes them: a weight that is not a
    // number counts as 0, "kg" (any case) is kilograms, any other unit grams.
    static double toGrams(const QString &weightText, const QString &unitText);
};

// Collects the bytes that the serial port hands over in reads of any size and cuts whole frames
// out of them: a frame ends at a carriage return, a line feed or a zero byte, and a reading
// ("ST,NT,+" and 9 more characters) is whole as soon as its unit has arrived, so a scale that
// sends no line ends is read too. Every reading's marker starts a frame afresh, dropping the
// bytes before it: a reading cut off (the scale switched off or its cable moved mid-frame) or a
// stray byte does not swallow the reading after it. A reading whose last characters may be the
// start of the next marker ("ST,NT,+  2ST,NT,") waits for the next byte to tell. A run of bytes
// longer than any frame without an end is dropped, so line noise cannot grow the buffer.
class ScaleFrameBuffer
{
public:
    static constexpr int MaxFrameLength = 64;

    // Adds received bytes and answers the frames they completed, in order (empty lines skipped).
    QList<QString> feed(const QByteArray &bytes);
    void clear() { m_pending.clear(); }
    const QByteArray &pending() const { return m_pending; }

private:
    // Emits the reading at the start of the pending bytes once it is whole and no marker may
    // begin inside it.
    void takeReading(QList<QString> *frames);

    QByteArray m_pending;
};

} // namespace Client
