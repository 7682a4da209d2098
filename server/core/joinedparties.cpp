/*
 * Rewrites a filter's subqueries on a party's table as plain references to that party's columns,
 * where the list already joins the party by its key: the joined row is the one the subquery would
 * look up again. A first pass takes the exists tests, a second the selects of a single column.
 * Both ask joinedAlias for the alias and leave a subquery as it stands when there is none.
 */
#include "listshapes.h"

#include <QRegularExpression>

namespace Server::ListShapes {

namespace {

// The alias of the table that tables joins (inner or left) by its key to the header's column:
// "inner join T as X on X.key=H.column" or "... on H.column=X.key"; empty where none does, or
// where key is not the table's key (the join would not be one row of it).
QString joinedAlias(const QString &tables,
                    const QString &table,
                    const QString &key,
                    const QString &header,
                    const QString &column)
{
    if (!isKeyOf(table, key))
        return {};
    static const QRegularExpression join(
        QStringLiteral(" (?:inner|left) join (\\w+) as (\\w+) on (\\w+)\\.(\\w+)=(\\w+)\\.(\\w+)"),
        QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = join.globalMatch(tables); it.hasNext();) {
        const QRegularExpressionMatch found = it.next();
        const QString alias = found.captured(2);
        if (found.captured(1) != table)
            continue;
        // A table joined twice, as b on a.C and as c on a.D, is told apart by the header's column,
        // so both sides of the equation are compared.
        const std::pair left{found.captured(3), found.captured(4)};
        const std::pair right{found.captured(5), found.captured(6)};
        if ((left == std::pair{alias, key} && right == std::pair{header, column})
            || (right == std::pair{alias, key} && left == std::pair{header, column}))
            return alias;
    }
    return {};
}

} // namespace

QString partiesTestedJoined(const QString &tables, const QString &filter)
{
    // searchOf's test of a party's columns, and namedParty's party's name.
    static const QRegularExpression exists(
        QStringLiteral(
            "exists \\(select 1 from (\\w+) as party where party\\.(\\w+)=(\\w+)\\.(\\w+) "
            "and \\("),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression named(
        QStringLiteral("\\(select (\\w+) from (\\w+) where (\\w+)=(\\w+)\\.(\\w+)\\)"),
        QRegularExpression::UseUnicodePropertiesOption);
    QString tested = filter;
    for (qsizetype from = 0;;) {
        const QRegularExpressionMatch match = exists.match(tested, from);
        if (!match.hasMatch())
            break;
        // Set before the checks, so that a match left as it is does not come up again without end.
        from = match.capturedEnd();
        const qsizetype open = match.capturedEnd() - 1;
        const qsizetype close = closingBracket(tested, open);
        const QString alias = joinedAlias(
            tables, match.captured(1), match.captured(2), match.captured(3), match.captured(4));
        // The exists must close right after its bracketed test. Where more conditions follow,
        // taking the test alone would lose them.
        if (alias.isEmpty() || close < 0 || close + 1 >= tested.size()
            || tested.at(close + 1) != u')')
            continue;
        // With T joined as b, "exists (select 1 from T as party where party.K=a.C and
        // (party.N=:p))" becomes "(b.N=:p)". The test keeps its own brackets, so an "or" inside it
        // stays grouped.
        const QString test = tested.mid(open, close + 1 - open)
                                 .replace(QStringLiteral("party."), alias + QLatin1Char('.'));
        tested.replace(match.capturedStart(), close + 2 - match.capturedStart(), test);
        // The replacement changed the text's length, so the position from the match no longer
        // holds.
        from = match.capturedStart() + test.size();
    }
    for (qsizetype from = 0;;) {
        const QRegularExpressionMatch match = named.match(tested, from);
        if (!match.hasMatch())
            break;
        from = match.capturedEnd();
        const QString alias = joinedAlias(
            tables, match.captured(2), match.captured(3), match.captured(4), match.captured(5));
        if (alias.isEmpty())
            continue;
        // "(select N from T where K=a.C)" becomes "b.N". Where a left join finds no party both are
        // null.
        const QString column = alias + QLatin1Char('.') + match.captured(1);
        tested.replace(match.capturedStart(), match.capturedLength(), column);
        from = match.capturedStart() + column.size();
    }
    return tested;
}

} // namespace Server::ListShapes
