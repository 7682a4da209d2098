/*
 * Presents one data packet as a Qt table and writes local edits back into it. The packet owns the
 * data and its change log; m_rows is a copy of its current rows, taken again after each change,
 * and m_columns maps visible columns to field indexes. Reads go from data through value and
 * displayText; a view's edit goes from setData through setValue and convert into the packet.
 * Changes of shape are bracketed by the begin and end calls Qt requires, so attached views never
 * see rows and columns that disagree.
 */
#include "datasetmodel.h"

#include "datetext.h"
#include "documentreplies.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "valueformat.h"

using namespace Common;

namespace Client {

namespace {

// Hidden, read-only and price names are stored in this form, so a lookup that skips it would miss
// them.
QString key(const QString &name)
{
    return ParamDoc::normaliseName(name);
}

// Decides the alignment of a cell only; conversion goes by the exact type.
bool isNumeric(DataPacket::FieldType type)
{
    switch (type) {
    case DataPacket::FieldType::Int32:
    case DataPacket::FieldType::Int64:
    case DataPacket::FieldType::Double:
    case DataPacket::FieldType::Fixed:
        return true;
    default:
        return false;
    }
}

// Prices and unit costs, per gram (the base unit) with three or four significant decimals, show
// the decimals they have, up to four, without trailing zeros; other figures show as stored.
bool isPrice(const QString &field)
{
    // Built on the first call and kept, as the test runs for each Double or Fixed cell shown.
    static const QSet<QString> prices = [] {
        QSet<QString> names;
        for (const QString &name : Common::Docs::Prices::Decimals)
            names.insert(key(name));
        return names;
    }();
    return prices.contains(key(field));
}

QString priceText(double value)
{
    QString text = Report::ValueFormat::fixed(value, 4);
    // Only text with a decimal point is trimmed, or "100" would become "1". "12.5000" ends as
    // "12.5"; "3.0000" first becomes "3." and then loses the point.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace

DataSetModel::DataSetModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

bool DataSetModel::loadXml(const QString &xml)
{
    // The rows shown go before the text is read, so that a long result is never held twice.
    beginResetModel();
    m_rows = {};
    // A failed parse takes the same path: rows and columns are rebuilt from what the packet then
    // holds, and the reset is always completed.
    const bool ok = m_packet.fromXml(xml);
    m_rows = m_packet.currentRows();
    rebuildColumns();
    endResetModel();
    return ok;
}

// Hidden and read-only names are kept and apply to the new packet's fields by name.
void DataSetModel::setPacket(const DataPacket &packet)
{
    beginResetModel();
    m_packet = packet;
    m_rows = m_packet.currentRows();
    rebuildColumns();
    endResetModel();
}

void DataSetModel::clear()
{
    setPacket(DataPacket());
}

// An index out of range, such as the -1 of fieldOfColumn, gives an empty name; headerData relies
// on this.
QString DataSetModel::fieldName(int field) const
{
    if (field < 0 || field >= fieldCount())
        return {};
    return m_packet.fields().at(field).name;
}

QStringList DataSetModel::fieldNames() const
{
    QStringList names;
    for (const DataPacket::Field &field : m_packet.fields())
        names.append(field.name);
    return names;
}

// The name need not exist yet: it is remembered and takes effect when a packet with that field is
// loaded. The reset makes views drop their selection.
void DataSetModel::setFieldVisible(const QString &name, bool visible)
{
    beginResetModel();
    if (visible)
        m_hidden.remove(key(name));
    else
        m_hidden.insert(key(name));
    rebuildColumns();
    endResetModel();
}

// Adds to the names already hidden, with one reset for the whole list.
void DataSetModel::hideFields(const QStringList &names)
{
    beginResetModel();
    for (const QString &name : names)
        m_hidden.insert(key(name));
    rebuildColumns();
    endResetModel();
}

bool DataSetModel::isFieldVisible(const QString &name) const
{
    return hasField(name) && !m_hidden.contains(key(name));
}

// With fields 0, 1 and 2 and field 1 hidden, m_columns is {0, 2}, so field 2 is column 1. A hidden
// field is not found there, which gives -1.
int DataSetModel::columnOfField(const QString &name) const
{
    const int field = fieldIndex(name);
    return field < 0 ? -1 : static_cast<int>(m_columns.indexOf(field));
}

int DataSetModel::fieldOfColumn(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column) : -1;
}

// Takes a field index, not a column. A row may hold fewer values than there are fields; the
// missing ones read as null.
QVariant DataSetModel::value(int row, int field) const
{
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= fieldCount())
        return {};
    const QVariantList &values = m_rows.at(row).values;
    return field < values.size() ? values.at(field) : QVariant();
}

QVariant DataSetModel::value(int row, const QString &name) const
{
    return value(row, fieldIndex(name));
}

QString DataSetModel::text(int row, const QString &name) const
{
    return ParamDoc::valueText(value(row, name));
}

// Null is handled before the type, so an empty BLOB field is not shown as "(BLOB)". A price that
// does not convert to a number falls through to the plain text.
QString DataSetModel::displayText(int field, const QVariant &value) const
{
    if (field < 0 || field >= fieldCount() || value.isNull())
        return ParamDoc::valueText(value);
    const DataPacket::Field &f = m_packet.fields().at(field);
    if (f.type == DataPacket::FieldType::Blob)
        return QStringLiteral("(BLOB)");
    if ((f.type == DataPacket::FieldType::Double || f.type == DataPacket::FieldType::Fixed)
        && isPrice(f.name)) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok)
            return priceText(number);
    }
    return ParamDoc::valueText(value);
}

// Includes hidden fields. Nulls are left out, so a caller cannot tell a null field from an absent
// one.
QVariantMap DataSetModel::record(int row) const
{
    QVariantMap values;
    for (int field = 0; field < fieldCount(); ++field) {
        const QVariant v = value(row, field);
        if (!v.isNull())
            values.insert(fieldName(field), v);
    }
    return values;
}

// Replaces the earlier list, unlike hideFields. It restricts editing through the views; setValue
// does not look at it.
void DataSetModel::setReadOnlyFields(const QStringList &names)
{
    m_readOnly.clear();
    for (const QString &name : names)
        m_readOnly.insert(key(name));
}

bool DataSetModel::convert(DataPacket::FieldType type, const QVariant &value, QVariant &result)
{
    // Empty text is null for every type, String included. Text of blanks only is not caught here.
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty())) {
        result = QVariant();
        return true;
    }
    // Values that are not text are first written as documents write them, so one set of parsers
    // serves both.
    const QString text = value.typeId() == QMetaType::QString ? value.toString().trimmed()
                                                              : ParamDoc::valueText(value);
    bool ok = true;
    switch (type) {
    case DataPacket::FieldType::String:
        // Uses the value itself, not the trimmed text, so leading and trailing blanks are kept.
        result = value.toString();
        return true;
    case DataPacket::FieldType::Int32:
        result = NumberText::toInt(text, &ok);
        break;
    case DataPacket::FieldType::Int64:
        result = NumberText::toInt64(text, &ok);
        break;
    case DataPacket::FieldType::Double:
    case DataPacket::FieldType::Fixed:
        result = NumberText::toDouble(text, &ok);
        break;
    case DataPacket::FieldType::Date:
        if (value.typeId() == QMetaType::QDate)
            result = value.toDate();
        else
            result = DateText::parseDate(text, &ok);
        break;
    case DataPacket::FieldType::DateTime:
        if (value.typeId() == QMetaType::QDateTime)
            result = value.toDateTime();
        else
            result = DateText::parseDateTime(text, &ok);
        break;
    case DataPacket::FieldType::Boolean:
        if (value.typeId() == QMetaType::Bool) {
            result = value.toBool();
        } else {
            // The words match in any case; other text, such as "yes", fails.
            const QString lower = text.toLower();
            ok = lower == QLatin1String("true") || lower == QLatin1String("false")
                 || text == QLatin1String("1") || text == QLatin1String("0");
            result = lower == QLatin1String("true") || text == QLatin1String("1");
        }
        break;
    case DataPacket::FieldType::Blob:
        result = value.toByteArray();
        break;
    }
    // Clears whatever a failed parse left, so a caller that ignores the answer, as appendRecord
    // does, stores null.
    if (!ok)
        result = QVariant();
    return ok;
}

// Works on hidden and read-only fields too, and without edit mode; those limits are checked in
// setData.
bool DataSetModel::setValue(int row, const QString &name, const QVariant &newValue)
{
    const int field = fieldIndex(name);
    if (row < 0 || row >= m_rows.size() || field < 0)
        return false;
    QVariant converted;
    if (!convert(m_packet.fields().at(field).type, newValue, converted))
        return false;
    QVariantList values = m_rows.at(row).values;
    // A short row is padded so that the assignment below has a place: with 2 values and 5 fields,
    // three nulls are added.
    while (values.size() < fieldCount())
        values.append(QVariant());
    values[field] = converted;
    m_packet.modifyRow(row, values);
    // Must come before the signal, because views read the new value while handling it.
    refreshRows();
    const int column = static_cast<int>(m_columns.indexOf(field));
    // A hidden field has no cell to repaint.
    if (column >= 0)
        emit dataChanged(index(row, column), index(row, column));
    return true;
}

// Names that match no field are ignored, and a value that does not fit its field becomes null.
// Where two names differ only in case, the first in map order is used.
int DataSetModel::appendRecord(const QVariantMap &values)
{
    QVariantList row;
    for (int field = 0; field < fieldCount(); ++field) {
        QVariant converted;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (key(it.key()) == key(fieldName(field))) {
                convert(m_packet.fields().at(field).type, it.value(), converted);
                break;
            }
        }
        row.append(converted);
    }
    const int position = recordCount();
    beginInsertRows({}, position, position);
    m_packet.insertRow(row);
    m_rows = m_packet.currentRows();
    endInsertRows();
    return position;
}

// The rows below move up by one, so row numbers held by a caller are then out of date.
bool DataSetModel::deleteRecord(int row)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    beginRemoveRows({}, row, row);
    m_packet.deleteRow(row);
    m_rows = m_packet.currentRows();
    endRemoveRows();
    return true;
}

void DataSetModel::mergeChangeLog()
{
    beginResetModel();
    m_packet.mergeChangeLog();
    m_rows = m_packet.currentRows();
    endResetModel();
}

// A table has no child rows, so a valid parent has none.
int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : recordCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int field = fieldOfColumn(index.column());
    if (field < 0)
        return {};
    const DataPacket::FieldType type = m_packet.fields().at(field).type;
    const QVariant v = value(index.row(), field);
    switch (role) {
    case Qt::DisplayRole:
        return displayText(field, v);
    // The editor gets the stored value, not the shortened price text, so opening a cell does not
    // cost decimals.
    case Qt::EditRole:
        return v;
    case Qt::TextAlignmentRole:
        return isNumeric(type) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                               : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return fieldName(fieldOfColumn(section));
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    const int field = fieldOfColumn(index.column());
    if (m_editable && field >= 0 && !m_readOnly.contains(key(fieldName(field))))
        result |= Qt::ItemIsEditable;
    return result;
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &newValue, int role)
{
    // Asking flags again keeps read-only fields closed to code that calls setData directly.
    if (!m_editable || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    return setValue(index.row(), fieldName(fieldOfColumn(index.column())), newValue);
}

bool DataSetModel::removeRows(int row, int count, const QModelIndex &parent)
{
    // The whole range is checked first, so nothing is deleted when part of it does not exist.
    if (!m_editable || parent.isValid() || row < 0 || count < 1 || row + count > recordCount())
        return false;
    // The row number stays the same because the next row moves into its place: removing 3 rows at
    // 5 deletes those that were 5, 6 and 7.
    for (int i = 0; i < count; ++i)
        deleteRecord(row);
    return true;
}

// Columns keep the packet's field order. Call it only inside a model reset, since the column count
// may change.
void DataSetModel::rebuildColumns()
{
    m_columns.clear();
    for (int field = 0; field < fieldCount(); ++field) {
        if (!m_hidden.contains(key(fieldName(field))))
            m_columns.append(field);
    }
}

void DataSetModel::refreshRows()
{
    m_rows = m_packet.currentRows();
}

} // namespace Client
