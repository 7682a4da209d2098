#pragma once

#include "datapacket.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

namespace Client {

// A dataset the grids show: the rows of one data packet (a query reply, or a document's lines),
// with fields that can be hidden and, once made editable, local changes that are recorded in the
// packet's change log, so the packet written back tells the server which lines changed.
// Rows are the packet's current rows; columns are its visible fields; lookups by field name
// ignore ASCII case.
class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit DataSetModel(QObject *parent = nullptr);

    // Replaces the content by the packet text; false (and an empty dataset) for text that is not
    // a data packet. Hidden fields stay hidden; the edit mode stays.
    bool loadXml(const QString &xml);
    void setPacket(const Common::DataPacket &packet);
    void clear();

    // The packet with its change log since loading (or since the last mergeChangeLog).
    const Common::DataPacket &packet() const { return m_packet; }
    QString toXml() const { return m_packet.toXml(); }

    bool isActive() const { return !m_packet.fields().isEmpty(); }
    int recordCount() const { return static_cast<int>(m_rows.size()); }
    int fieldCount() const { return static_cast<int>(m_packet.fields().size()); }
    QString fieldName(int field) const;
    int fieldIndex(const QString &name) const { return m_packet.fieldIndex(name); }
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }
    QStringList fieldNames() const;

    // Hidden fields are no columns of the model; their values stay readable by name.
    void setFieldVisible(const QString &name, bool visible);
    void hideFields(const QStringList &names);
    bool isFieldVisible(const QString &name) const;
    int columnOfField(const QString &name) const; // -1 when hidden or absent
    int fieldOfColumn(int column) const;

    QVariant value(int row, int field) const;
    QVariant value(int row, const QString &name) const;
    // The value as documents write it ("True"/"False", general numbers, yyyy-MM-dd dates).
    QString text(int row, const QString &name) const;
    // A value of the field as the grids show it.
    QString displayText(int field, const QVariant &value) const;
    // The row's non-null values by field name.
    QVariantMap record(int row) const;

    // Local editing; every change is logged.
    void setEditable(bool editable) { m_editable = editable; }
    bool isEditable() const { return m_editable; }
    void setReadOnlyFields(const QStringList &names);
    // Converts text to the field's type; false for an unknown field or text that does not fit.
    bool setValue(int row, const QString &name, const QVariant &value);
    // Appends a row from values by field name (others null); answers its row number.
    int appendRecord(const QVariantMap &values = {});
    bool deleteRecord(int row);
    bool hasChanges() const { return m_packet.hasChangeLog(); }
    void mergeChangeLog();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

    // The value converted to the field's type; false when it does not fit (an empty text is null).
    static bool
    convert(Common::DataPacket::FieldType type, const QVariant &value, QVariant &result);

private:
    void rebuildColumns();
    void refreshRows();

    Common::DataPacket m_packet;
    QList<Common::DataPacket::Row> m_rows;
    QList<int> m_columns;   // field index per visible column
    QSet<QString> m_hidden; // normalised (lower-case) names
    QSet<QString> m_readOnly;
    bool m_editable = false;
};

} // namespace Client
