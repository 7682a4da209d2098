// Reading the parameters of a document request (a receipt: header values and a lines packet of
// n rows) as a model does, against one bare XML pass over the same text, at 50, 500 and 5,000
// lines; and the growth from 500 to 5,000 lines, which should be linear. The bare pass is the
// faster of the reader given the text (which it converts to UTF-8 and back) and the reader given
// the text's UTF-16 code units, so that reading the parameters gains nothing on it by sparing
// that conversion.

#include "benchtable.h"
#include "datapacket.h"
#include "paramdoc.h"
#include "params.h"

#include <QElapsedTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>

using namespace Common;

namespace {

const QStringList HeaderNames{"function",
                              "operation",
                              "进仓单号",
                              "仓库",
                              "供应商",
                              "进仓日期",
                              "备注",
                              "收款",
                              "RecNo",
                              "sKey",
                              "开始日期",
                              "结束日期"};

QString request(int lines)
{
    DataPacket packet;
    packet.addField(QStringLiteral("物料编号"), DataPacket::FieldType::Int32);
    packet.addField(QStringLiteral("单价"), DataPacket::FieldType::Double);
    packet.addField(QStringLiteral("数量"), DataPacket::FieldType::Double);
    packet.addField(QStringLiteral("单位"), DataPacket::FieldType::String, 8);
    packet.addField(QStringLiteral("净重"), DataPacket::FieldType::Double);
    for (int i = 0; i < lines; ++i)
        packet.appendRow({10000 + i, 12.5, 3, QStringLiteral("公斤"), 3000}, DataPacket::Inserted);
    QString text;
    for (const QString &name : HeaderNames)
        ParamDoc::setParam(text, name, QStringLiteral("值") + name);
    ParamDoc::setParam(text, QStringLiteral("进仓明细"), packet.toXml());
    return text;
}

// Median time in ms of body over enough runs to last about a second.
double timed(const std::function<void()> &body)
{
    QList<double> times;
    QElapsedTimer total;
    total.start();
    while (times.size() < 5 || (total.elapsed() < 1000 && times.size() < 1000)) {
        QElapsedTimer timer;
        timer.start();
        body();
        times << timer.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// What a model reads: every header value and the lines element.
void readAsModel(const QString &text)
{
    const Params params(text);
    qsizetype size = 0;
    for (const QString &name : HeaderNames)
        size += params.value(name).size();
    size += params.value(QStringLiteral("进仓明细")).size();
    if (size == 0)
        qFatal("nothing read");
}

void bareXmlPass(QXmlStreamReader &reader)
{
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        qFatal("bad XML");
}

void bareTextPass(const QString &text)
{
    QXmlStreamReader reader(text);
    bareXmlPass(reader);
}

void bareUtf16Pass(const QString &text)
{
    QXmlStreamReader reader(
        QByteArray::fromRawData(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
    bareXmlPass(reader);
}

} // namespace

int main()
{
    BenchTable::header();
    const QString ms = QStringLiteral("ms");
    QMap<int, double> reading;
    for (const int lines : {50, 500, 5000}) {
        const QString text = request(lines);
        reading[lines] = timed([&] { readAsModel(text); });
        const double bare
            = std::min(timed([&] { bareTextPass(text); }), timed([&] { bareUtf16Pass(text); }));
        BenchTable::row(
            QStringLiteral("reading a %1-line request's parameters vs one bare XML pass")
                .arg(lines),
            reading[lines],
            bare,
            ms,
            QStringLiteral("<= 2"));
    }
    BenchTable::row(QStringLiteral("reading parameters, 5,000 lines vs 10 × 500 lines"),
                    reading[5000],
                    10 * reading[500],
                    ms,
                    QStringLiteral("<= 1.2 (linear)"));
    return 0;
}
