#include "datapacketwriter.h"

#include "numbertext.h"
#include "textcodec.h"
#include "xmltext.h"

#include <QDate>
#include <QDateTime>
#include <QXmlStreamWriter>

#include <algorithm>

namespace Common {

namespace {

using FieldType = DataPacket::FieldType;

// Characters of text a sink is given at a time (about 64 KiB).
constexpr qsizetype PieceSize = 32 * 1024;

// The text of a packet up to the start tag of ROWDATA, left open as the XML writer leaves it, and
// the attribute names of the fields in the rows. A list answers page after page under the same
// fields, so each thread keeps the last head it wrote: writing it with the XML writer cost as
// much as writing a page's 24 rows.
struct Head
{
    QList<DataPacket::Field> fields;
    QList<int> changeLog;
    QString text;
    QStringList attributes;
    // The text and the start of each field's attribute escaped as text content in ANSI bytes,
    // made when a writer first asks for them.
    QByteArray ansiText;
    QList<QByteArray> ansiAttributes;
};

bool sameFields(const QList<DataPacket::Field> &a, const QList<DataPacket::Field> &b)
{
    return std::equal(a.cbegin(),
                      a.cend(),
                      b.cbegin(),
                      b.cend(),
                      [](const DataPacket::Field &x, const DataPacket::Field &y) {
                          return x.type == y.type && x.width == y.width && x.name == y.name;
                      });
}

Head &headOf(const QList<DataPacket::Field> &fields, const QList<int> &changeLog)
{
    thread_local Head last;
    // QList's == hands memcmp the null data of an empty list, which UBSan refuses.
    const bool sameLog = std::equal(
        last.changeLog.cbegin(), last.changeLog.cend(), changeLog.cbegin(), changeLog.cend());
    if (!last.text.isEmpty() && sameLog && sameFields(last.fields, fields))
        return last;
    Head head{fields,
              changeLog,
              QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?>"),
              {},
              {},
              {}};
    QXmlStreamWriter w(&head.text);
    w.writeStartElement(QStringLiteral("DATAPACKET"));
    w.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    w.writeStartElement(QStringLiteral("METADATA"));
    w.writeStartElement(QStringLiteral("FIELDS"));
    for (const DataPacket::Field &field : fields) {
        head.attributes.append(DataPacket::attributeName(field.name));
        w.writeStartElement(QStringLiteral("FIELD"));
        XmlText::writeAttribute(w, QStringLiteral("attrname"), field.name);
        w.writeAttribute(QStringLiteral("fieldtype"), DataPacket::typeName(field.type));
        if (field.type == FieldType::String)
            w.writeAttribute(QStringLiteral("WIDTH"), QString::number(field.width));
        if (field.type == FieldType::Blob)
            w.writeAttribute(QStringLiteral("SUBTYPE"), QStringLiteral("Binary"));
        w.writeEndElement();
    }
    w.writeEndElement(); // FIELDS
    w.writeStartElement(QStringLiteral("PARAMS"));
    if (!changeLog.isEmpty()) {
        QStringList numbers;
        for (int n : changeLog)
            numbers.append(QString::number(n));
        w.writeAttribute(QStringLiteral("CHANGE_LOG"), numbers.join(QLatin1Char(' ')));
    }
    w.writeEndElement(); // PARAMS
    w.writeEndElement(); // METADATA
    w.writeStartElement(QStringLiteral("ROWDATA"));
    last = std::move(head);
    return last;
}

} // namespace

QString DataPacketWriter::valueText(const QVariant &value, FieldType type)
{
    switch (type) {
    case FieldType::String:
        return value.toString();
    case FieldType::Int32:
    case FieldType::Int64:
        return QString::number(value.toLongLong());
    case FieldType::Double:
    case FieldType::Fixed:
        return NumberText::general(value.toDouble());
    case FieldType::Date:
        return value.toDate().toString(QStringLiteral("yyyyMMdd"));
    case FieldType::DateTime:
        return value.toDateTime().toString(QStringLiteral("yyyyMMddTHH:mm:sszzz"));
    case FieldType::Boolean:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case FieldType::Blob:
        return QString::fromLatin1(value.toByteArray().toBase64());
    }
    return {};
}

DataPacketWriter::DataPacketWriter(const QList<DataPacket::Field> &fields,
                                   Sink sink,
                                   const QList<int> &changeLog)
    : m_fields(fields)
    , m_sink(std::move(sink))
{
    const Head &head = headOf(fields, changeLog);
    m_text = head.text;
    m_attributes = head.attributes;
}

DataPacketWriter::DataPacketWriter(const QList<DataPacket::Field> &fields, AnsiCharacters)
    : m_fields(fields)
    , m_ansi(true)
{
    Head &head = headOf(fields, {});
    if (head.ansiText.isEmpty()) {
        XmlText::appendAnsiCharacters(head.ansiText, head.text);
        for (const QString &name : std::as_const(head.attributes)) {
            QString start = QStringLiteral(" ") + name + QStringLiteral("=\"");
            QByteArray bytes;
            XmlText::appendAnsiCharacters(bytes, start);
            head.ansiAttributes.append(bytes);
        }
    }
    m_bytes = head.ansiText;
    m_ansiAttributes = head.ansiAttributes;
}

void DataPacketWriter::writeRow(const QVariantList &values, int state)
{
    beginRow(state);
    for (int i = 0; i < m_fields.size() && i < values.size(); ++i) {
        const QVariant &v = values.at(i);
        if (!v.isNull())
            writeValue(i, valueText(v, m_fields.at(i).type));
    }
    endRow();
}

void DataPacketWriter::beginRow(int state)
{
    // The rows are written by hand, as the XML writer writes them: the start tag of ROWDATA ends
    // before the first (without rows the element stays empty: <ROWDATA/>).
    if (!m_hasRows) {
        append(u">");
        m_hasRows = true;
    }
    append(u"<ROW");
    if (state != DataPacket::Unchanged) {
        QString attribute;
        XmlText::appendAttribute(attribute, u"RowState", QString::number(state));
        append(attribute);
    }
}

void DataPacketWriter::writeValue(int field, QStringView text)
{
    if (!m_ansi) {
        XmlText::appendAttribute(m_text, m_attributes.at(field), text);
        return;
    }
    static const QByteArray quote = [] {
        QByteArray bytes;
        XmlText::appendAnsiCharacters(bytes, u"\"");
        return bytes;
    }();
    XmlText::appendAnsiAttributeCharacters(m_bytes, m_ansiAttributes.at(field), text, quote);
}

void DataPacketWriter::endRow()
{
    append(u"/>");
    if (m_sink && m_text.size() >= PieceSize)
        flush();
}

QString DataPacketWriter::finish()
{
    Q_ASSERT(!m_ansi);
    append(m_hasRows ? QStringView(u"</ROWDATA></DATAPACKET>") : QStringView(u"/></DATAPACKET>"));
    if (m_sink)
        flush();
    return std::exchange(m_text, QString());
}

QByteArray DataPacketWriter::finishAnsi()
{
    Q_ASSERT(m_ansi);
    append(m_hasRows ? QStringView(u"</ROWDATA></DATAPACKET>") : QStringView(u"/></DATAPACKET>"));
    return std::exchange(m_bytes, QByteArray());
}

void DataPacketWriter::append(QStringView markup)
{
    if (m_ansi)
        XmlText::appendAnsiCharacters(m_bytes, markup);
    else
        m_text += markup;
}

void DataPacketWriter::flush()
{
    m_sink(m_text);
    // The writer goes on appending to the same string; its room is kept for the next piece.
    m_text.truncate(0);
}

} // namespace Common
