/*
 * Holds a table of typed fields and rows with a log of the changes made to it, and turns it to and
 * from DATAPACKET XML. Edits keep replaced and deleted rows in the list, marked by their state,
 * and log a change as three numbers: the row, its original or 0, and the kind, with rows counted
 * from 1. Code that adds or removes a stored row must therefore keep the log in step. A long text
 * is read in parts on several threads, with one plain pass as the fallback. Values from callers go
 * through convertValue, values from XML through readValue.
 */
#include "datapacket.h"

#include "asciitext.h"
#include "datapacketwriter.h"
#include "datetext.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "xmltext.h"

#include <QSet>
#include <QThread>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

namespace Common {

namespace {

using FieldType = DataPacket::FieldType;

// Several names may stand for one type, and typeName() writes the first that matches, so a new
// alias belongs below the name already written. An unsigned 32-bit field (ui4) is held as Int64
// because its upper half, from 2147483648, does not fit an Int32.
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

// The match is exact, case included. A name that is not in the table makes readXml() refuse the
// whole packet.
std::optional<FieldType> typeFromName(const QString &name)
{
    for (const TypeName &t : kTypeNames) {
        if (name == QLatin1String(t.name))
            return t.type;
    }
    return std::nullopt;
}

// Bool is left out on purpose of the callers: a date must not be made from a bool, and the Boolean
// branch handles it before asking here.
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
    // Null fits every type. An empty QVariant is a successful conversion to null, while nullopt
    // means failure and makes fieldValue() warn.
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
        // The range is checked on the 64-bit value, before the narrowing cast could wrap it:
        // 3000000000 fails for an Int32 field and passes for an Int64 one.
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
        // A Date field drops the time of day here, so 2024-05-01 13:30 is kept as 2024-05-01.
        return type == FieldType::Date ? QVariant(dt.date()) : QVariant(dt);
    }
    case FieldType::Boolean:
        if (value.typeId() == QMetaType::Bool)
            return value;
        if (isNumberType(value.typeId()))
            return QVariant(value.toDouble() != 0);
        // The second argument is the answer for text that decides nothing. Asking with both
        // answers and comparing shows whether the text itself decided; if the results differ, the
        // value does not convert.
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
    if (const QDateTime dt = DateText::parseCompact(text); dt.isValid())
        return dt;
    // Text that is neither compact nor has a date separator is refused here, although
    // convertValue() would pass the same text on to parseDateTime().
    if (text.contains(QLatin1Char('-')) || text.contains(QLatin1Char('/')))
        return DateText::parseDateTime(text);
    return {};
}

// The texts that repeat down a column (a warehouse, a kind, a unit, an empty remark) held once:
// each later row shares the first one's text. A column stops sharing once it has seen many
// distinct texts (numbers, names), which seldom repeat. A reader of a later part of the rows
// starts from the texts an earlier part found, which it only reads: parts read at once share
// them.
class SharedTexts
{
public:
    // The known texts are kept by pointer, so they must outlive this object. They must also stay
    // unchanged while several readers use them, since nothing locks them.
    explicit SharedTexts(const SharedTexts *known = nullptr)
        : m_known(known)
    {}

    QString shared(int field, const QString &text)
    {
        // The known sets grow only as far as the highest field met so far, so a later field may
        // have no set there.
        if (m_known && field < int(m_known->m_columns.size())) {
            const QSet<QString> &known = m_known->m_columns[field];
            const auto it = known.constFind(text);
            if (it != known.cend())
                return *it;
        }
        if (field >= int(m_columns.size()))
            m_columns.resize(field + 1);
        QSet<QString> &column = m_columns[field];
        const auto it = column.constFind(text);
        if (it != column.cend())
            return *it;
        // A full column takes in no new text but still hands out the 1024 it holds, which bounds
        // the memory spent on columns of mostly distinct values.
        if (column.size() < MaxDistinct)
            column.insert(text);
        return text;
    }

private:
    static constexpr int MaxDistinct = 1024;
    const SharedTexts *m_known;
    std::vector<QSet<QString>> m_columns;
};

// Turns attribute text into a value of the field's type, or nullopt when it does not parse. Unlike
// fieldValue(), which stores null for a bad value, a failure here makes the read of the row fail.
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
        // The text is Base64, although the type is written as bin.hex. A character outside Latin-1
        // becomes a question mark in toLatin1(), which Base64 does not know, so it fails the
        // decoding too.
        auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return QVariant(decoded.decoded);
    }
    }
    return std::nullopt;
}

// Accepts exactly one of the five states; a number that combines several of them is refused.
bool isRowState(int state)
{
    switch (state) {
    case DataPacket::Unchanged:
    case DataPacket::Original:
    case DataPacket::Deleted:
    case DataPacket::Inserted:
    case DataPacket::Modified:
        return true;
    default:
        return false;
    }
}

// Reads ROW elements: each attribute goes to the field it names. The rows of a packet name their
// attributes in the same order, so an attribute is first looked for where the row before had it.
class RowReader
{
public:
    // The fields and attribute names are held by reference and matched by index, so both lists
    // must outlive the reader and stay unchanged while it is in use.
    RowReader(const QList<DataPacket::Field> &fields,
              const QStringList &attributes,
              const SharedTexts *known = nullptr)
        : m_fields(fields)
        , m_attributes(attributes)
        , m_texts(known)
        , m_distinct(QSet<QString>(attributes.cbegin(), attributes.cend()).size()
                     == attributes.size())
    {}

    // False when the row state or a value is not one a packet holds.
    bool read(const QXmlStreamAttributes &attributes, DataPacket::Row &row)
    {
        row.state = DataPacket::Unchanged;
        // All values start as null, so a field whose attribute is missing from the row stays null.
        row.values = QVariantList(m_fields.size());
        for (qsizetype k = 0; k < attributes.size(); ++k) {
            const QXmlStreamAttribute &attribute = attributes.at(k);
            const QStringView name = attribute.qualifiedName();
            if (name == QLatin1String("RowState")) {
                bool ok = false;
                row.state = attribute.value().toInt(&ok);
                if (!ok || !isRowState(row.state))
                    return false;
            }
            if (m_distinct) {
                const int field = fieldAt(k, name);
                if (field >= 0 && !readValueInto(field, attribute.value(), row))
                    return false;
                continue;
            }
            // Two fields may share one attribute name. The value then goes to each of them, which
            // the single index from fieldAt() could not do.
            for (int field = 0; field < m_attributes.size(); ++field) {
                if (m_attributes.at(field) == name && !readValueInto(field, attribute.value(), row))
                    return false;
            }
        }
        return true;
    }

    const SharedTexts *texts() const { return &m_texts; }

private:
    // Gives the field for the attribute at this position, or -1 when no field has that name. The
    // remembered index is only a guess: it is used after its name is compared, and otherwise the
    // search runs and replaces it. A row with another order is therefore read correctly, just more
    // slowly.
    int fieldAt(qsizetype position, QStringView name)
    {
        if (position < m_order.size()) {
            const int guess = m_order.at(position);
            if (guess >= 0 && m_attributes.at(guess) == name)
                return guess;
        } else {
            m_order.resize(position + 1, -1);
        }
        const int field = int(m_attributes.indexOf(name));
        m_order[position] = field;
        return field;
    }

    bool readValueInto(int field, QStringView value, DataPacket::Row &row)
    {
        const FieldType type = m_fields.at(field).type;
        QString text = value.toString();
        // Sharing comes before the conversion, so that the row's QVariant holds the shared text
        // and the fresh copy is released.
        if (type == FieldType::String)
            text = m_texts.shared(field, text);
        std::optional<QVariant> v = readValue(text, type);
        if (!v)
            return false;
        row.values[field] = std::move(*v);
        return true;
    }

    const QList<DataPacket::Field> &m_fields;
    const QStringList &m_attributes;
    SharedTexts m_texts;
    QList<int> m_order; // field of each attribute position in the row before, -1 for none
    // True when no two fields have the same attribute name, which lets read() stop at one field
    // per attribute.
    bool m_distinct;
};

// A long packet's rows are read in parts at once, each part from one "<ROW" to the next part's.
// That holds only when every "<ROW" among them starts an element: the rows hold no comment, CDATA
// section, document type or processing instruction (a text value cannot hold a "<"). A part that
// does not read cleanly sends the whole packet through the plain reading, which then decides.
constexpr qsizetype PartChars = 1 << 18;
// The first part, read before the others start: the texts it finds are shared by all of them.
constexpr qsizetype FirstPartChars = 1 << 15;
// An upper limit; readRowsInParts() also keeps to the number of threads the machine suggests.
constexpr int MaxParts = 8;

// Positions in the whole XML text; end is one past the last character between the two tags.
struct RowsText
{
    qsizetype begin = -1; // after <ROWDATA>
    qsizetype end = -1;   // at </ROWDATA>
};

// Gives the stretch of text between the ROWDATA tags, or nullopt when the text should be read
// plainly. Splitting starts at 524288 characters, twice PartChars, and needs at least two threads.
std::optional<RowsText> rowsInParts(const QString &xml)
{
    if (xml.size() < 2 * PartChars || QThread::idealThreadCount() < 2)
        return std::nullopt;
    const QLatin1String open("<ROWDATA>");
    const qsizetype begin = xml.indexOf(open);
    const qsizetype end = xml.lastIndexOf(QLatin1String("</ROWDATA>"));
    // The "<!" is looked for in the whole text, because a comment before the rows could itself
    // hold a ROWDATA tag. The "<?" is looked for only among the rows, since an XML declaration at
    // the top does no harm.
    if (begin < 0 || end < begin || xml.contains(QLatin1String("<!"))
        || QStringView(xml).sliced(begin, end - begin).contains(QLatin1String("<?"))) {
        return std::nullopt;
    }
    return RowsText{begin + open.size(), end};
}

// The start of the first ROW element at or after from, or end.
qsizetype nextRow(QStringView xml, qsizetype from, qsizetype end)
{
    const QLatin1String tag("<ROW");
    for (qsizetype at = xml.indexOf(tag, from); at >= 0 && at + tag.size() < end;
         at = xml.indexOf(tag, at + tag.size())) {
        // The character after the tag tells a ROW element from a longer name such as ROWDATA,
        // which also begins with "<ROW".
        const QChar after = xml.at(at + tag.size());
        if (after.isSpace() || after == QLatin1Char('/') || after == QLatin1Char('>'))
            return at;
    }
    return end;
}

// Reads the rows of one part (ROW elements one after the other, nothing else).
bool readPart(QStringView part, RowReader &reader, QList<DataPacket::Row> &rows)
{
    // A part is a run of sibling elements, and XML allows only one root, so it is wrapped in a
    // ROWDATA element of its own.
    QXmlStreamReader r(QByteArrayLiteral("<ROWDATA>") + part.toUtf8()
                       + QByteArrayLiteral("</ROWDATA>"));
    r.setNamespaceProcessing(false);
    int depth = 0;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth == 1)
                break;
            // The wrapper is at depth 1 and its rows at depth 2. Anything deeper or of another
            // name fails the part, and the plain reading then judges it.
            if (depth > 2 || r.qualifiedName() != QLatin1String("ROW"))
                return false;
            rows.append(DataPacket::Row());
            if (!reader.read(r.attributes(), rows.last()))
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::ProcessingInstruction:
            return false;
        default:
            break;
        }
    }
    // A cut in the wrong place leaves a tag open or unmatched, and the XML error reports it here.
    return !r.hasError();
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

// Gives the XML attribute that carries a field. A valid name is used as it is; otherwise each
// character that does not fit becomes _x, its hexadecimal code of at least four digits and _, so
// "a b" gives a_x0020_b.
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
        // Once a name needs escapes, its own underscores are escaped as well, so they cannot be
        // taken for the start of one: "a_b c" gives a_x005F_b_x0020_c.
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

// ASCII case is ignored and the first match wins, so of two fields whose names differ only in
// case, the second cannot be reached by name.
int DataPacket::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (AsciiText::equalsIgnoringCase(m_fields.at(i).name, name))
            return i;
    }
    return -1;
}

// Rows hold their values by field position, so a field added after rows would leave those rows a
// value short. The assertion checks this in debug builds only.
void DataPacket::addField(const QString &name, FieldType type, int width)
{
    Q_ASSERT_X(m_rows.isEmpty(), "DataPacket::addField", "fields come before rows");
    m_fields.append(Field{name, type, width});
}

// Without assertions, missing values become null and surplus ones are dropped, so the result has
// one value per field either way.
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

// Turns a position among the current rows into one in m_rows, where originals and deleted rows
// also stand. With states Original, Modified, Deleted, Unchanged, current row 1 is stored at index
// 3. Gives -1 when there is no such row.
int DataPacket::storedIndex(int currentIndex) const
{
    int seen = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!(m_rows.at(i).state & (Original | Deleted)) && ++seen == currentIndex)
            return i;
    }
    return -1;
}

// Finds the log triple whose first number is this row, counted from 1, and gives the index of that
// number, or -1.
int DataPacket::logPosition(int entry) const
{
    for (int i = 0; i + 2 < m_changeLog.size(); i += 3) {
        if (m_changeLog.at(i) == entry)
            return i;
    }
    return -1;
}

// Moves the row numbers at or above from, in step with a row put in or taken out. Only the first
// two numbers of a triple are rows; the third is the kind of change. The 0 for no original stays
// put, as the callers pass 2 or more.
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
    // The size after the append is the new row's number counted from 1; the 0 says that it has no
    // original.
    m_changeLog << int(m_rows.size()) << 0 << Inserted;
}

void DataPacket::modifyRow(int currentIndex, const QVariantList &values)
{
    const int s = storedIndex(currentIndex);
    Q_ASSERT_X(s >= 0, "DataPacket::modifyRow", "index out of range");
    if (s < 0)
        return;
    Row &row = m_rows[s];
    // A row already logged as inserted or modified just takes the new values: its log entry still
    // holds, and the original keeps the values from before the first change.
    if (row.state & (Inserted | Modified)) {
        row.values = converted(values);
        return;
    }
    // The stored values become the original; the new values follow right after it, so the
    // current order of the rows stays the same.
    row.state = Original;
    // Log entries behind the new row move before it gets its own. With s = 2, row 3 becomes the
    // original, numbers from 4 up grow by one, the new values become row 4, and the log gains 4,
    // 3, Modified.
    shiftLog(s + 2, 1);
    m_rows.insert(s + 1, Row{converted(values), Modified});
    m_changeLog << s + 2 << s + 1 << Modified;
}

// A stored row is only marked as deleted. A row inserted since then vanishes with its log entry,
// and a modified one is removed while its original becomes the deleted row.
void DataPacket::deleteRow(int currentIndex)
{
    const int s = storedIndex(currentIndex);
    Q_ASSERT_X(s >= 0, "DataPacket::deleteRow", "index out of range");
    if (s < 0)
        return;
    const int state = m_rows.at(s).state;
    if (state & (Inserted | Modified)) {
        // The number of the original is read before the triple goes, as nothing else links the two
        // rows. With rows 1 Original and 2 Modified, deleting the current row leaves row 1 as
        // Deleted and the log as 1, 0, Deleted.
        const int pos = logPosition(s + 1);
        const int original = pos >= 0 ? m_changeLog.at(pos + 1) : 0;
        if (pos >= 0)
            m_changeLog.remove(pos, 3);
        m_rows.removeAt(s);
        shiftLog(s + 2, -1);
        if (original > 0 && (state & Modified)) {
            // Removing row s + 1 moved the rows behind it down by one, so an original that stood
            // behind it has a new number.
            const int o = original > s + 1 ? original - 1 : original;
            m_rows[o - 1].state = Deleted;
            m_changeLog << o << 0 << Deleted;
        }
        return;
    }
    m_rows[s].state = Deleted;
    m_changeLog << s + 1 << 0 << Deleted;
}

// Accepts all changes: the current rows become the unchanged state. The log must go as well, since
// its row numbers no longer match once rows are removed.
void DataPacket::mergeChangeLog()
{
    m_rows.removeIf([](const Row &row) { return row.state & (Original | Deleted); });
    for (Row &row : m_rows)
        row.state = Unchanged;
    m_changeLog.clear();
}

// Rows are written in stored order, originals and deleted ones included, because the change log
// refers to them by position.
QString DataPacket::toXml() const
{
    DataPacketWriter writer(m_fields, {}, m_changeLog);
    for (const Row &row : m_rows)
        writer.writeRow(row.values, row.state);
    return writer.finish();
}

// Replaces the whole content. The old content is dropped before reading starts, so a failed read
// leaves an empty packet, not the previous one.
bool DataPacket::fromXml(const QString &xml)
{
    clear();
    bool ok = false;
    if (const std::optional<RowsText> rows = rowsInParts(xml)) {
        // The text without its rows is read first, because the parts need the fields before they
        // can convert values.
        ok = readXml(xml.left(rows->begin).append(QStringView(xml).sliced(rows->end)))
             && readRowsInParts(QStringView(xml).sliced(rows->begin, rows->end - rows->begin));
        if (!ok) {
            clear();
            ok = readXml(xml);
        }
    } else {
        ok = readXml(xml);
    }
    // The log can stand before the rows in the text, so its numbers are checked only now. The row
    // must lie between 1 and the row count, the original between 0 and the count; modifying and
    // deleting later use them as indexes.
    for (int i = 0; ok && i < m_changeLog.size(); ++i) {
        const int n = m_changeLog.at(i);
        ok = i % 3 == 2 || (n >= (i % 3 == 0 ? 1 : 0) && n <= m_rows.size());
    }
    if (!ok)
        clear();
    return ok;
}

bool DataPacket::readXml(const QString &xml)
{
    QXmlStreamReader r(xml);
    r.setNamespaceProcessing(false);
    bool sawPacket = false;
    bool ok = true;
    QStringList attributes;
    std::optional<RowReader> rows;
    // The open elements: fields stand in DATAPACKET/METADATA/FIELDS, rows in DATAPACKET/ROWDATA.
    QStringList path;
    const auto within = [&path](std::initializer_list<const char *> parents) {
        // The element itself is already on the path, so its depth is one more than the number of
        // its parents.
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
            // A field after a row is refused, since the row reader has by then taken the field
            // list as fixed.
            ok = within({"DATAPACKET", "METADATA", "FIELDS"}) && type.has_value()
                 && !fieldName.isEmpty() && m_rows.isEmpty();
            if (ok) {
                int width = a.value("WIDTH").toInt();
                const QString subtype = a.value("SUBTYPE").toString();
                // A blob marked as text arrives as plain characters, not Base64, so the field
                // becomes a String, and its width is set to 0.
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
            // The log is made of triples: six numbers are two changes, five are an error, and an
            // empty attribute means no changes.
            ok = parts.size() % 3 == 0;
            for (const QString &part : parts) {
                bool isNumber = false;
                m_changeLog.append(part.toInt(&isNumber));
                ok = ok && isNumber;
            }
        } else if (name == QLatin1String("ROW")) {
            // The reader is made at the first row, when the attribute names are complete, and kept
            // for the later ones so that its remembered order and shared texts carry over.
            if (!rows)
                rows.emplace(m_fields, attributes);
            m_rows.append(Row());
            ok = within({"DATAPACKET", "ROWDATA"}) && rows->read(a, m_rows.last());
        }
    }
    return ok && sawPacket && !r.hasError();
}

// Reads one short part, then the rest in parallel, and joins the results in text order. A false
// return may leave rows behind in m_rows; fromXml() clears them before it reads again.
bool DataPacket::readRowsInParts(QStringView rowsText)
{
    const qsizetype size = rowsText.size();
    QStringList attributes;
    for (const Field &field : std::as_const(m_fields))
        attributes.append(attributeName(field.name));
    const qsizetype firstEnd = nextRow(rowsText, FirstPartChars, size);
    RowReader first(m_fields, attributes);
    if (!readPart(rowsText.first(firstEnd), first, m_rows))
        return false;
    // With 1000000 characters after the first part, the division by 262144 gives 3 parts. Under
    // 262144 it gives 0, which is raised to 1, and that part may even be empty.
    const int count = int(std::clamp<qsizetype>(
        (size - firstEnd) / PartChars, 1, qMin(MaxParts, QThread::idealThreadCount())));
    struct Part
    {
        qsizetype begin = 0;
        qsizetype end = 0;
        QList<Row> rows;
        bool ok = false;
    };
    // Sized once and not resized afterwards, because the threads hold references to its elements.
    std::vector<Part> parts(count);
    qsizetype begin = firstEnd;
    for (int i = 0; i < count; ++i) {
        // Cuts at an even share of the text, then moves on to the next row start. A very long row
        // can bring two cuts to the same place, which leaves an empty part that still reads well.
        const qsizetype end
            = i + 1 == count
                  ? size
                  : nextRow(rowsText, firstEnd + (size - firstEnd) * (i + 1) / count, size);
        parts[i].begin = begin;
        parts[i].end = qMax(begin, end);
        begin = parts[i].end;
    }
    const auto readOne = [&](Part &part) {
        // Each part has a reader of its own, since reading changes the remembered order and the
        // new texts. Only the first part's texts are shared, and that reader has finished by now.
        RowReader reader(m_fields, attributes, first.texts());
        part.ok = readPart(rowsText.sliced(part.begin, part.end - part.begin), reader, part.rows);
    };
    std::vector<std::thread> threads;
    for (int i = 1; i < count; ++i)
        threads.emplace_back(readOne, std::ref(parts[i]));
    readOne(parts[0]);
    // All threads are joined before a result is looked at: returning early would destroy a running
    // std::thread, which ends the program, and the threads use locals of this method.
    for (std::thread &thread : threads)
        thread.join();
    qsizetype total = m_rows.size();
    for (const Part &part : parts) {
        if (!part.ok)
            return false;
        total += part.rows.size();
    }
    m_rows.reserve(total);
    // The order of the parts is the order of the rows in the text, which the row numbers in the
    // change log depend on.
    for (Part &part : parts)
        m_rows.append(std::move(part.rows));
    return true;
}

} // namespace Common
