#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Common {
class DataPacket;
}

namespace Report {

// The rows a report reads from one of its datasets. Field lookup ignores ASCII case.
class ReportDataset
{
public:
    virtual ~ReportDataset() = default;
    virtual QStringList fieldNames() const = 0;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int field) const = 0; // QVariant() for null
    int fieldIndex(const QString &name) const;
};

// Rows given directly, for tests and for callers that build a report's data in code.
class TableDataset : public ReportDataset
{
public:
    explicit TableDataset(const QStringList &fields, const QList<QVariantList> &rows = {})
        : m_fields(fields)
        , m_rows(rows)
    {}
    void appendRow(const QVariantList &values) { m_rows.append(values); }
    QStringList fieldNames() const override { return m_fields; }
    int rowCount() const override { return int(m_rows.size()); }
    QVariant value(int row, int field) const override { return m_rows.at(row).value(field); }

private:
    QStringList m_fields;
    QList<QVariantList> m_rows;
};

// The current rows of a data packet (originals of modified rows and deleted rows left out).
class PacketDataset : public TableDataset
{
public:
    explicit PacketDataset(const Common::DataPacket &packet);
};

// A view on the rows of another dataset whose indexes pass a filter.
class FilteredDataset : public ReportDataset
{
public:
    FilteredDataset(const ReportDataset &base, const QList<int> &rows)
        : m_base(base)
        , m_rows(rows)
    {}
    QStringList fieldNames() const override { return m_base.fieldNames(); }
    int rowCount() const override { return int(m_rows.size()); }
    QVariant value(int row, int field) const override
    {
        return m_base.value(m_rows.at(row), field);
    }

private:
    const ReportDataset &m_base;
    QList<int> m_rows;
};

} // namespace Report
