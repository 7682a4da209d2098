#include "documentlist.h"

#include "registerhelpers.h"

namespace Server {

namespace {

// "(c1 LIKE :<tag>0 or ...)", the key bound once for each column; an empty column counts as empty
// text for the empty key, the only one it can match.
QString termsOf(const Database &db,
                const QStringList &columns,
                const QString &tag,
                const QString &key,
                QVariantMap &values)
{
    QStringList terms;
    for (int i = 0; i < columns.size(); ++i) {
        const QString placeholder = QStringLiteral(":%1%2").arg(tag).arg(i);
        const QString column
            = key.isEmpty() ? QStringLiteral("COALESCE(%1,'')").arg(columns.at(i)) : columns.at(i);
        terms << db.likeTerm(column, placeholder, key);
        values.insert(placeholder, key);
    }
    return terms.join(QStringLiteral(" or "));
}

} // namespace

QString
searchOf(const Database &db, const DocumentList &list, const QString &key, QVariantMap &values)
{
    const QString lines
        = QStringLiteral("exists (select 1 from %1 as line inner join 物料仓库主表 "
                         "as item on item.物料编号=line.物料编号 where line.%2=%3")
              .arg(list.lines, list.number.section(QLatin1Char('.'), -1), list.number);
    if (RegisterHelpers::findsEverything(key))
        return list.linesRequired ? lines + QLatin1Char(')') : QStringLiteral("(1=1)");
    const QString items = termsOf(db, list.itemColumns, QStringLiteral("ki"), key, values);
    const QString header = termsOf(db, list.columns, QStringLiteral("k"), key, values);
    if (list.linesRequired)
        return QStringLiteral("%1 and (%2 or %3))").arg(lines, items, header);
    return QStringLiteral("(%1 or %2 and (%3)))").arg(header, lines, items);
}

} // namespace Server
