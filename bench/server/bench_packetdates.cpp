// A list's dates written into its data packet from the texts SQLite keeps them as: 200,000 rows
// of a date and a date-and-time, written as date fields, against the same texts written as text
// fields (as they were sent before SQLite's dates were typed) and against the texts converted
// value by value as the packet converts any other value. Medians of five.
//
//   build/bin/bench_packetdates

#include "benchtable.h"
#include "datapacket.h"
#include "datapacketwriter.h"
#include "rowstore.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

using namespace Common;
using namespace Server;

namespace {

constexpr int Rows = 200000;

using FieldType = DataPacket::FieldType;

QList<DataPacket::Field> fieldsOf(FieldType date, FieldType dateTime)
{
    return {{QStringLiteral("送货单号"), FieldType::String, 24},
            {QStringLiteral("送货日期"), date, date == FieldType::String ? 10 : 0},
            {QStringLiteral("更新日期"), dateTime, dateTime == FieldType::String ? 19 : 0}};
}

void fill(RowStore &rows)
{
    const QDate first(2021, 1, 1);
    for (int i = 0; i < Rows; ++i) {
        const QDate day = first.addDays(i % 1800);
        rows.append({QStringLiteral("SH%1").arg(i, 8, 10, QLatin1Char('0')),
                     day.toString(Qt::ISODate),
                     day.toString(Qt::ISODate)
                         + QStringLiteral(" 08:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'))});
    }
}

// The median of five runs of work, in milliseconds.
double median(const std::function<void()> &work)
{
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

qsizetype written = 0;

void writeKept(RowStore &rows, const QList<DataPacket::Field> &fields)
{
    DataPacketWriter writer(fields, [](QStringView xml) { written += xml.size(); });
    rows.writePacket(writer);
    writer.finish();
}

// Every value converted to its field's type and written as its text.
void writeConverted(RowStore &rows, const QList<DataPacket::Field> &fields)
{
    DataPacketWriter writer(fields, [](QStringView xml) { written += xml.size(); });
    rows.read(0, Rows, [&](const QVariantList &values) {
        QVariantList converted;
        for (int i = 0; i < fields.size(); ++i)
            converted.append(DataPacket::fieldValue(fields.at(i), values.at(i)));
        writer.writeRow(converted);
    });
    writer.finish();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RowStore rows;
    fill(rows);
    const QList<DataPacket::Field> texts = fieldsOf(FieldType::String, FieldType::String);
    const QList<DataPacket::Field> dates = fieldsOf(FieldType::Date, FieldType::DateTime);
    const double asTexts = median([&] { writeKept(rows, texts); });
    const double asDates = median([&] { writeKept(rows, dates); });
    const double converted = median([&] { writeConverted(rows, dates); });
    BenchTable::header();
    BenchTable::row(QStringLiteral("packet of 200,000 rows, dates typed vs the same texts"),
                    asDates,
                    asTexts,
                    QStringLiteral("ms"),
                    QStringLiteral("<= 1.5"));
    BenchTable::row(QStringLiteral("packet of 200,000 rows, dates converted value by value vs "
                                   "the same texts"),
                    converted,
                    asTexts,
                    QStringLiteral("ms"),
                    QStringLiteral("(no goal)"));
    return written > 0 ? 0 : 1;
}
