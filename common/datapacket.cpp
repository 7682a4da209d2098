#include "datapacket.h"

#include "asciitext.h"
#include "datapacketwriter.h"
#include "datetext.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "xmltext.h"

#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <optional>
#include <vector>

namespace Common {

namespace {

using FieldType = DataPacket::FieldType;

struct TypeName
{
    FieldType type;
    const char *name;
};

// Written names first; the rest are read as the nearest type.
constexpr TypeName kTypeNames[] = {
    {FieldType::String, "string.uni"},
    {FieldType::Int32, "i4"},
    {FieldType::Int64, "i8"},
    {FieldType::Double, "r8"},
    {FieldType::Fixed, "fixed"},
    {FieldType::Date, "date"},
    {FieldType::DateTime, "dateTime"},
    {FieldType::Boolean, "boolean"},
    {FieldType::Blob, "bin.hex"},
    {FieldType::String, "string"},
    {FieldType::Int32, "i2"},
    {FieldType::Int32, "i1"},
    {FieldType::Int32, "ui1"},
    {FieldType::Int32, "ui2"},
    {FieldType::Int64, "ui4"},
    {FieldType::Double, "r4"},
    {FieldType::Fixed, "fixedFMT"},
    {FieldType::DateTime, "SQLdateTime"},
};

std::optional<FieldType> typeFromName(const QString &name)
{
    for (const TypeName &t : kTypeNames) {
        if (name == QLatin1String(t.name))
            return t.type;
    }
    return std::nullopt;
}

bool isNumberType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// A value in the field's type; nullopt when it does not convert.
std::optional<QVariant> convertValue(const QVariant &value, FieldType type)
{
    if (value.isNull())
        return QVariant();
    const bool isText = value.typeId() == QMetaType::QString;
    bool ok = false;
    switch (type) {
    case FieldType::String:
        return QVariant(ParamDoc::valueText(value));
    case FieldType::Int32:
    case FieldType::Int64: {
        const qint64 v
            = isText ? NumberText::toInt64(value.toString(), &ok) : value.toLongLong(&ok);
        if (!ok || (type == FieldType::Int32 && (v < INT_MIN || v > INT_MAX)))
            return std::nullopt;
        return type == FieldType::Int32 ? QVariant(int(v)) : QVariant(v);
    }
    case FieldType::Double:
    case FieldType::Fixed: {
        const double v = isText ? NumberText::toDouble(value.toString(), &ok) : value.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return QVariant(v);
    }
    case FieldType::Date:
    case FieldType::DateTime: {
        QDateTime dt;
        if (value.typeId() == QMetaType::QDate)
            dt = QDateTime(value.toDate(), QTime(0, 0));
        else if (value.typeId() == QMetaType::QDateTime)
            dt = value.toDateTime();
        else if (isText)
            dt = DateText::parseDateTime(value.toString());
        else if (isNumberType(value.typeId()))
            dt = DateText::parseDateTime(NumberText::general(value.toDouble()));
        if (!dt.isValid())
            return std::nullopt;
        return type == FieldType::Date ? QVariant(dt.date()) : QVariant(dt);
    }
    case FieldType::Boolean:
        if (value.typeId() == QMetaType::Bool)
            return value;
        if (isNumberType(value.typeId()))
            return QVariant(value.toDouble() != 0);
        if (isText) {
            const QString t = value.toString();
            if (NumberText::toBool(t, false) == NumberText::toBool(t, true))
                return QVariant(NumberText::toBool(t, false));
        }
        return std::nullopt;
    case FieldType::Blob:
        if (value.typeId() == QMetaType::QByteArray)
            return value;
        if (isText)
            return QVariant(value.toString().toUtf8());
        return std::nullopt;
    }
    return std::nullopt;
}

// yyyyMMdd[THH:mm:ss[zzz]] as written, or the ISO-like texts of DateText.
QDateTime readDateTime(const QString &text)
{
    static const QRegularExpression compact(
        QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})(?:T(\d{2}):(\d{2}):(\d{2})(\d{3})?)?$)"));
    const QRegularExpressionMatch m = compact.match(text);
    if (m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const QTime time = m.capturedLength(4) ? QTime(m.captured(4).toInt(),
                                                       m.captured(5).toInt(),
                                                       m.captured(6).toInt(),
                                                       m.captured(7).toInt())
                                               : QTime(0, 0);
        if (!date.isValid() || !time.isValid())
            return {};
        return QDateTime(date, time);
    }
    if (text.contains(QLatin1Char('-')) || text.contains(QLatin1Char('/')))
        return DateText::parseDateTime(text);
    return {};
}

// The texts that repeat down a column (a warehouse, a kind, a unit, an empty remark) held once:
// each later row shares the first one's text. A column stops sharing once it has seen many
// distinct texts (numbers, names), which seldom repeat.
class SharedTexts
{
public:
    QString shared(int field, const QString &text)
    {
        if (field >= int(m_columns.size()))
            m_columns.resize(field + 1);
        QSet<QString> &column = m_columns[field];
        const auto it = column.constFind(text);
        if (it != column.cend())
            return *it;
        if (column.size() < MaxDistinct)
            column.insert(text);
        return text;
    }

private:
    static constexpr int MaxDistinct = 1024;
    std::vector<QSet<QString>> m_columns;
};

std::optional<QVariant> readValue(const QString &text, FieldType type)
{
    bool ok = false;
    switch (type) {
    case FieldType::String:
        return QVariant(text);
    case FieldType::Int32: {
        const int v = NumberText::toInt(text, &ok);
        return ok ? std::optional<QVariant>(v) : std::nullopt;
    }
    case FieldType::Int64: {
        const qint64 v = NumberText::toInt64(text, &ok);
        return ok ? std::optional<QVariant>(v) : std::nullopt;
    }
    case FieldType::Double:
    case FieldType::Fixed: {
        const double v = NumberText::toDouble(text, &ok);
        return ok ? std::optional<QVariant>(v) : std::nullopt;
    }
    case FieldType::Date:
    case FieldType::DateTime: {
        const QDateTime dt = readDateTime(text.trimmed());
        if (!dt.isValid())
            return std::nullopt;
        return type == FieldType::Date ? QVariant(dt.date()) : QVariant(dt);
    }
    case FieldType::Boolean:
        if (NumberText::toBool(text, false) != NumberText::toBool(text, true))
            return std::nullopt;
        return QVariant(NumberText::toBool(text, false));
    case FieldType::Blob: {
        auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return QVariant(decoded.decoded);
    }
    }
    return std::nullopt;
}

} // namespace

QString DataPacket::typeName(FieldType type)
{
    for (const TypeName &t : kTypeNames) {
        if (t.type == type)
            return QLatin1String(t.name);
    }
    return {};
}

QString DataPacket::attributeName(const QString &fieldName)
{
    if (XmlText::isValidName(fieldName))
        return fieldName;
    QString result;
    const QList<uint> chars = fieldName.toUcs4();
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t *>(&chars[i]), 1);
        const bool ok
            = i == 0 ? XmlText::isValidName(one) : XmlText::isValidName(QStringLiteral("a") + one);
        if (ok && chars[i] != '_')
            result += one;
        else
            result += QStringLiteral("_x%1_").arg(
                QString::number(chars[i], 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    return result;
}

QVariant DataPacket::fieldValue(const Field &field, const QVariant &value)
{
    const std::optional<QVariant> v = convertValue(value, field.type);
    if (!v)
        qWarning("DataPacket: value for field %s does not convert; stored as null",
                 qPrintable(field.name));
    return v.value_or(QVariant());
}

void DataPacket::clear()
{
    // Assigned empty rather than cleared: a cleared list keeps its capacity.
    m_fields = {};
    m_rows = {};
    m_changeLog = {};
}

int DataPacket::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (AsciiText::equalsIgnoringCase(m_fields.at(i).name, name))
            return i;
    }
    return -1;
}

void DataPacket::addField(const QString &name, FieldType type, int width)
{
    Q_ASSERT_X(m_rows.isEmpty(), "DataPacket::addField", "fields come before rows");
    m_fields.append(Field{name, type, width});
}

QVariantList DataPacket::converted(const QVariantList &values) const
{
    Q_ASSERT_X(values.size() == m_fields.size(), "DataPacket", "one value per field");
    QVariantList result;
    result.reserve(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i)
        result.append(fieldValue(m_fields.at(i), i < values.size() ? values.at(i) : QVariant()));
    return result;
}

void DataPacket::appendRow(const QVariantList &values, int state)
{
    m_rows.append(Row{converted(values), state});
}

QList<DataPacket::Row> DataPacket::currentRows() const
{
    QList<Row> result;
    for (const Row &row : m_rows) {
        if (!(row.state & (Original | Deleted)))
            result.append(row);
    }
    return result;
}

QVariant DataPacket::value(const Row &row, const QString &fieldName) const
{
    const int index = fieldIndex(fieldName);
    return index >= 0 && index < row.values.size() ? row.values.at(index) : QVariant();
}

int DataPacket::changeCount() const
{
    return int(m_changeLog.size() / 3);
}

int DataPacket::storedIndex(int currentIndex) const
{
    int seen = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!(m_rows.at(i).state & (Original | Deleted)) && ++seen == currentIndex)
            return i;
    }
    return -1;
}

int DataPacket::logPosition(int entry) const
{
    for (int i = 0; i + 2 < m_changeLog.size(); i += 3) {
        if (m_changeLog.at(i) == entry)
            return i;
    }
    return -1;
}

void DataPacket::shiftLog(int from, int delta)
{
    for (int i = 0; i + 2 < m_changeLog.size(); i += 3) {
        for (int j = i; j < i + 2; ++j) {
            if (m_changeLog[j] >= from)
                m_changeLog[j] += delta;
        }
    }
}

void DataPacket::insertRow(const QVariantList &values)
{
    m_rows.append(Row{converted(values), Inserted});
    m_changeLog << int(m_rows.size()) << 0 << Inserted;
}

void DataPacket::modifyRow(int currentIndex, const QVariantList &values)
{
    const int s = storedIndex(currentIndex);
    Q_ASSERT_X(s >= 0, "DataPacket::modifyRow", "index out of range");
    if (s < 0)
        return;
    Row &row = m_rows[s];
    if (row.state & (Inserted | Modified)) {
        row.values = converted(values);
        return;
    }
    // The stored values become the original; the new values follow right after it, so the
    // current order of the rows stays the same.
    row.state = Original;
    shiftLog(s + 2, 1);
    m_rows.insert(s + 1, Row{converted(values), Modified});
    m_changeLog << s + 2 << s + 1 << Modified;
}

void DataPacket::deleteRow(int currentIndex)
{
    const int s = storedIndex(currentIndex);
    Q_ASSERT_X(s >= 0, "DataPacket::deleteRow", "index out of range");
    if (s < 0)
        return;
    const int state = m_rows.at(s).state;
    if (state & (Inserted | Modified)) {
        const int pos = logPosition(s + 1);
        const int original = pos >= 0 ? m_changeLog.at(pos + 1) : 0;
        if (pos >= 0)
            m_changeLog.remove(pos, 3);
        m_rows.removeAt(s);
        shiftLog(s + 2, -1);
        if (original > 0 && (state & Modified)) {
            const int o = original > s + 1 ? original - 1 : original;
            m_rows[o - 1].state = Deleted;
            m_changeLog << o << 0 << Deleted;
        }
        return;
    }
    m_rows[s].state = Deleted;
    m_changeLog << s + 1 << 0 << Deleted;
}

void DataPacket::mergeChangeLog()
{
    m_rows.removeIf([](const Row &row) { return row.state & (Original | Deleted); });
    for (Row &row : m_rows)
        row.state = Unchanged;
    m_changeLog.clear();
}

QString DataPacket::toXml() const
{
    DataPacketWriter writer(m_fields, {}, m_changeLog);
    for (const Row &row : m_rows)
        writer.writeRow(row.values, row.state);
    return writer.finish();
}

bool DataPacket::fromXml(const QString &xml)
{
    clear();
    QXmlStreamReader r(xml);
    r.setNamespaceProcessing(false);
    bool sawPacket = false;
    bool ok = true;
    QStringList attributes;
    SharedTexts texts;
    // The open elements: fields stand in DATAPACKET/METADATA/FIELDS, rows in DATAPACKET/ROWDATA.
    QStringList path;
    const auto within = [&path](std::initializer_list<const char *> parents) {
        if (path.size() != int(parents.size()) + 1)
            return false;
        int i = 0;
        for (const char *parent : parents) {
            if (path.at(i++) != QLatin1String(parent))
                return false;
        }
        return true;
    };
    while (ok && !r.atEnd()) {
        const QXmlStreamReader::TokenType token = r.readNext();
        if (token == QXmlStreamReader::EndElement)
            path.removeLast();
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = r.qualifiedName();
        path.append(name.toString());
        const QXmlStreamAttributes a = r.attributes();
        if (!sawPacket) {
            ok = name == QLatin1String("DATAPACKET");
            sawPacket = true;
        } else if (name == QLatin1String("DATAPACKET")) {
            ok = false;
        } else if (name == QLatin1String("FIELD")) {
            const std::optional<FieldType> type = typeFromName(a.value("fieldtype").toString());
            const QString fieldName = a.value("attrname").toString();
            ok = within({"DATAPACKET", "METADATA", "FIELDS"}) && type.has_value()
                 && !fieldName.isEmpty() && m_rows.isEmpty();
            if (ok) {
                int width = a.value("WIDTH").toInt();
                const QString subtype = a.value("SUBTYPE").toString();
                const bool textBlob
                    = *type == FieldType::Blob
                      && (subtype == QLatin1String("Text") || subtype == QLatin1String("WideText"));
                m_fields.append(
                    Field{fieldName, textBlob ? FieldType::String : *type, textBlob ? 0 : width});
                attributes.append(attributeName(fieldName));
            }
        } else if (name == QLatin1String("PARAMS") && a.hasAttribute("CHANGE_LOG")) {
            const QStringList parts
                = a.value("CHANGE_LOG").toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            ok = parts.size() % 3 == 0;
            for (const QString &part : parts) {
                bool isNumber = false;
                m_changeLog.append(part.toInt(&isNumber));
                ok = ok && isNumber;
            }
        } else if (name == QLatin1String("ROW")) {
            Row row;
            row.state = a.hasAttribute("RowState") ? a.value("RowState").toInt(&ok) : 0;
            ok = ok && within({"DATAPACKET", "ROWDATA"})
                 && QList<int>{Unchanged, Original, Deleted, Inserted, Modified}.contains(
                     row.state);
            row.values.reserve(m_fields.size());
            for (int i = 0; ok && i < m_fields.size(); ++i) {
                if (!a.hasAttribute(attributes.at(i))) {
                    row.values.append(QVariant());
                    continue;
                }
                QString text = a.value(attributes.at(i)).toString();
                if (m_fields.at(i).type == FieldType::String)
                    text = texts.shared(i, text);
                const std::optional<QVariant> v = readValue(text, m_fields.at(i).type);
                ok = v.has_value();
                row.values.append(v.value_or(QVariant()));
            }
            m_rows.append(row);
        }
    }
    ok = ok && sawPacket && !r.hasError();
    for (int i = 0; ok && i < m_changeLog.size(); ++i) {
        const int n = m_changeLog.at(i);
        ok = i % 3 == 2 || (n >= (i % 3 == 0 ? 1 : 0) && n <= m_rows.size());
    }
    if (!ok)
        clear();
    return ok;
}

} // namespace Common
