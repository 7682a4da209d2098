#include "scaleframe.h"

#include "numbertext.h"

#include <cmath>

using namespace Common;

namespace Client {

namespace {

const QString FrameStart = QStringLiteral("ST,NT,+");
constexpr int FrameLength = 16; // start, weight and unit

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
        // A reading starts wherever its marker stands: what came before it (a stray byte) is
        // dropped, so a scale without line ends keeps its step.
        if (m_pending.size() > FrameStart.size()
            && QString::fromLatin1(m_pending.right(FrameStart.size()))
                       .compare(FrameStart, Qt::CaseInsensitive)
                   == 0) {
            m_pending = m_pending.right(FrameStart.size());
        }
        // A reading is whole once its unit has arrived, whether or not a line end follows.
        if (m_pending.size() == FrameLength
            && QString::fromLatin1(m_pending).startsWith(FrameStart, Qt::CaseInsensitive)) {
            frames.append(QString::fromLatin1(m_pending));
            m_pending.clear();
        }
    }
    return frames;
}

} // namespace Client
