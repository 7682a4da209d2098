#include "scaleframe.h"

#include "numbertext.h"

#include <cmath>

using namespace Common;

namespace Client {

namespace {

const QString FrameStart = QStringLiteral("ST,NT,+");
constexpr int FrameLength = 16; // start, weight and unit

bool startsReading(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes).startsWith(FrameStart, Qt::CaseInsensitive);
}

// True when the bytes are the beginning of a marker, shorter than the whole marker.
bool isMarkerStart(const QByteArray &bytes)
{
    return !bytes.isEmpty() && bytes.size() < FrameStart.size()
           && FrameStart.startsWith(QString::fromLatin1(bytes), Qt::CaseInsensitive);
}

} // namespace

double ScaleReading::toGrams(const QString &weightText, const QString &unitText)
{
    bool ok = false;
    double weight = NumberText::toDouble(weightText.trimmed(), &ok);
    if (!ok || !std::isfinite(weight))
        weight = 0;
    if (unitText.trimmed().compare(QStringLiteral("kg"), Qt::CaseInsensitive) == 0)
        weight *= 1000;
    return weight;
}

ScaleReading ScaleReading::parse(const QString &frame)
{
    ScaleReading reading;
    if (!frame.startsWith(FrameStart, Qt::CaseInsensitive))
        return reading;
    reading.valid = true;
    reading.weightText = frame.mid(7, 7).trimmed();
    reading.unitText = frame.mid(14, 2).trimmed();
    reading.grams = toGrams(reading.weightText, reading.unitText);
    return reading;
}

QList<QString> ScaleFrameBuffer::feed(const QByteArray &bytes)
{
    QList<QString> frames;
    for (const char c : bytes) {
        if (c == '\r' || c == '\n' || c == '\0') {
            if (!m_pending.isEmpty())
                frames.append(QString::fromLatin1(m_pending));
            m_pending.clear();
            continue;
        }
        if (m_pending.size() >= MaxFrameLength)
            m_pending.clear();
        m_pending.append(c);
        // A reading starts wherever its marker stands: what came before it (a stray byte, a
        // reading cut off) is dropped.
        if (m_pending.size() > FrameStart.size()
            && startsReading(m_pending.right(FrameStart.size())))
            m_pending = m_pending.right(FrameStart.size());
        takeReading(&frames);
    }
    return frames;
}

void ScaleFrameBuffer::takeReading(QList<QString> *frames)
{
    if (m_pending.size() < FrameLength || !startsReading(m_pending))
        return;
    // Where the pending bytes end in the beginning of a marker, the reading may have been cut
    // off there and the next one begun: the next bytes tell.
    for (qsizetype at = m_pending.size() - FrameStart.size() + 1; at < m_pending.size(); ++at) {
        if (isMarkerStart(m_pending.mid(at)))
            return;
    }
    frames->append(QString::fromLatin1(m_pending.left(FrameLength)));
    m_pending.remove(0, FrameLength);
}

} // namespace Client
