#include "returnlimits.h"

#include "linespacket.h"
#include "model.h"
#include "sqlquery.h"

#include <QSet>

namespace {

// Net weights are kept to six decimals; a sum that differs by less is the same weight.
constexpr double WeightTolerance = 0.0000005;

} // namespace

QString
checkReturnLimits(Database &db, const ReturnSource &source, const LinesPacket &lines, qint64 party)
{
    SqlQuery header(db,
                    QStringLiteral("select %1 from %2 where %3=:n")
                        .arg(source.party, source.header, source.number));
    SqlQuery weights(db,
                     QStringLiteral("select count(*),coalesce(sum(净重),0),"
                                    "(select coalesce(sum(r.净重),0) from %2 as r "
                                    "where r.%3=:n2 and r.物料编号=:i2) "
                                    "from %1 where %3=:n and 物料编号=:i")
                         .arg(source.lines, source.returnLines, source.number));
    QSet<QString> checked;
    for (int row = 0; row < lines.count(); ++row) {
        const QString number = lines.text(row, source.number);
        const qint64 item = lines.integer(row, QStringLiteral("物料编号"));
        if (checked.contains(number + QLatin1Char('/') + QString::number(item)))
            continue;
        checked.insert(number + QLatin1Char('/') + QString::number(item));

        header.bind(":n", number).exec();
        if (!header.next())
            return source.unknownDocument;
        if (header.value(0).isNull() || header.value(0).toLongLong() != party)
            return source.otherParty;

        weights.bind(":n", number).bind(":i", item).bind(":n2", number).bind(":i2", item).exec();
        weights.next();
        if (weights.value(0).toInt() == 0)
            return source.unknownLine;
        const double moved = Param::toNumber(weights.value(1));
        const double returned = Param::toNumber(weights.value(2));
        if (returned > moved + WeightTolerance)
            return source.overReturn;
    }
    return {};
}
