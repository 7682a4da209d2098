#include "partygroups.h"

#include "missingkeys.h"
#include "sqlquery.h"

#include <QRegularExpression>

// A list in the order of its party's column, read from one group of its rows at a time.
namespace Server::ListShapes {

PartyGroups partyGroupsOf(bool sqlite, const QString &sql)
{
    static const QRegularExpression list(
        QStringLiteral("^select ((?:(?! from ).)+) from (\\w+) as (\\w+) left join (\\w+) as "
                       "(\\w+) on ((\\w+)\\.(\\w+)=(\\w+)\\.(\\w+)) where (.+)$"),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression term(QStringLiteral("^(\\w+)\\.(\\w+)(?: (asc|desc))?$"),
                                         QRegularExpression::UseUnicodePropertiesOption
                                             | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression orderBy(QStringLiteral("^order by "),
                                            QRegularExpression::CaseInsensitiveOption);
    // A test of a column's value among a set ("a.c in (").
    static const QRegularExpression valueTest(QStringLiteral("(?<![\\w.])(\\w+)\\.(\\w+) in \\("),
                                              QRegularExpression::UseUnicodePropertiesOption);
    const QString filtered = withoutFinalOrder(sql);
    const QRegularExpressionMatch match = list.match(filtered);
    const QStringList terms
        = sql.mid(filtered.size()).simplified().remove(orderBy).split(QLatin1Char(','));
    if (!match.hasMatch() || terms.size() != 2)
        return {};
    const QRegularExpressionMatch partyTerm = term.match(terms.first().trimmed());
    const QRegularExpressionMatch keyTerm = term.match(terms.last().trimmed());
    const QString header = match.captured(3);
    const QString party = match.captured(5);
    const QString partyKey = match.captured(7) == party ? match.captured(8) : match.captured(10);
    if (!partyTerm.hasMatch() || !keyTerm.hasMatch() || partyTerm.captured(1) != party
        || keyTerm.captured(1) != header || !isKeyOf(match.captured(2), keyTerm.captured(2))
        || !((match.captured(7) == party && match.captured(9) == header)
             || (match.captured(7) == header && match.captured(9) == party))
        || !isKeyOf(match.captured(4), partyKey))
        return {};
    const auto tables = [&](const QString &join) {
        return QStringLiteral("from %1 as %2 %3 join %4 as %5 on %6 where ")
            .arg(match.captured(2), header, join, match.captured(4), party, match.captured(6));
    };
    const QString filter = QStringLiteral(" and (%1) ").arg(match.captured(11));
    const QString column = partyTerm.captured(2);
    const QString partyColumn = match.captured(7) == party ? match.captured(10) : match.captured(8);
    const bool descending = partyTerm.captured(3).compare(u"desc", Qt::CaseInsensitive) == 0;
    // The test of the party's column as a value of each row: PostgreSQL estimated one row without
    // it from the column's statistics and sorted the whole list for the page.
    const QString unnamed
        = QStringLiteral("(select named.%1 from %2 as named where named.%3=%4.%5) is null")
              .arg(column, match.captured(4), partyKey, header, partyColumn);
    // In the named group H's column is P's key: a test of its value ("+a.c in (parties found)")
    // made a test of P's runs where the walk reaches each party, before its rows of H, where it
    // read every row of H of each party the test leaves out (the parties of one city, after nine
    // tenths of the payments in their suppliers' order).
    QString namedFilter = filter;
    QList<QRegularExpressionMatch> tests;
    for (auto it = valueTest.globalMatch(filter); it.hasNext();)
        tests.prepend(it.next());
    for (const QRegularExpressionMatch &test : std::as_const(tests)) {
        if (test.captured(1) == header && test.captured(2) == partyColumn)
            namedFilter.replace(test.capturedStart(1),
                                test.capturedEnd(2) - test.capturedStart(1),
                                party + QLatin1Char('.') + partyKey);
    }
    const QString named = party + QLatin1Char('.') + column + QStringLiteral(" is not null")
                          + namedFilter + sql.mid(filtered.size()).trimmed();
    const Schema::TableDef *headerDef = tableDefOf(match.captured(2));
    const bool keysOnly
        = comparesNothing(match.captured(11).trimmed()) && headerDef
          && Schema::keyChangeColumns(*headerDef).contains(partyColumn, Qt::CaseInsensitive);
    const CountStatement unnamedCount
        = sqlite && keysOnly
              ? CountStatement{QStringLiteral("select count(*) from %1 as %2 where %3%4")
                                   .arg(match.captured(2), header, unnamed, filter),
                               Database::CountReads::CountedKeysOnly}
              : CountStatement{QStringLiteral("select count(*) from (select %1.%2 %3%4%5) "
                                              "as listed")
                                   .arg(header,
                                        keyTerm.captured(2),
                                        tables(QStringLiteral("left")),
                                        unnamed,
                                        filter)};
    const CountStatement namedCount
        = !sqlite && keysOnly
              ? CountStatement{QStringLiteral("select count(*) %1%2")
                                   .arg(tables(QStringLiteral("inner")), withoutFinalOrder(named)),
                               Database::CountReads::CountedKeysOnly}
              : CountStatement{};
    return {match.captured(1),
            header + QLatin1Char('.') + keyTerm.captured(2),
            tables(QStringLiteral("inner")) + named,
            tables(QStringLiteral("left")) + unnamed + filter + QStringLiteral("order by ")
                + terms.last().trimmed(),
            sqlite != descending,
            QStringLiteral("from %1 as %2 cross join %3 as %4 on %5 where ")
                    .arg(match.captured(4), party, match.captured(2), header, match.captured(6))
                + named,
            named,
            unnamedCount,
            namedCount,
            unnamed,
            match.captured(2),
            header + QLatin1Char('.') + partyColumn,
            match.captured(4),
            partyKey,
            column,
            party + QLatin1Char('.') + partyKey};
}

namespace {

// SQLite: text (a statement of groups) with the test of the unnamed group's rows made a test of
// H's column against the few values that name no party or one without an X (missingKeys), each
// bound in values: the group is then read from H's index of its column, where the walk looked
// up each row's party in the order of H's key and so read every row of H to count a group that
// a search leaves few rows in (the first page of a search of 200,000 payments). text as it is
// where those values are many.
QString
unnamedByValues(Database &db, const PartyGroups &groups, const QString &text, QVariantMap &values)
{
    if (!db.isSQLite())
        return text;
    const std::optional<QVariantList> unnamed
        = missingKeys(db,
                      groups.table,
                      groups.column.section(QLatin1Char('.'), 1),
                      groups.party,
                      groups.partyKey,
                      groups.nameColumn);
    if (!unnamed)
        return text;
    QStringList names;
    for (const QVariant &value : *unnamed) {
        if (value.isNull())
            continue;
        names << QStringLiteral(":ug%1").arg(names.size(), 3, 10, QLatin1Char('0'));
        values.insert(names.constLast(), value);
    }
    // A row without a party's value joins none.
    const QString test = names.isEmpty() ? QStringLiteral("%1 is null").arg(groups.column)
                                         : QStringLiteral("(%1 is null or %1 in (%2))")
                                               .arg(groups.column, names.join(QLatin1Char(',')));
    return QString(text).replace(groups.unnamedTest, test);
}

// text (a statement of the unnamed group) with each set of matches found through the rows of P
// (searchOf's "header.c in (select party.k from P as party where ...)", namedParty's "a.c in
// (select party.k as c from P as party where ...)") made to take the parties without an X alone:
// a row of the group names no party or one without an X, so no other party's documents are among
// its matches. The count of the group's first rows tested each against the whole set, which held
// the 10,000 payments of a twentieth of the suppliers that a search found.
QString unnamedPartiesOnly(const PartyGroups &groups, const QString &text)
{
    const QRegularExpression found(
        QStringLiteral("\\w+\\.%1 in \\(select party\\.%2(?: as %1)? from %3 as party where ")
            .arg(QRegularExpression::escape(groups.column.section(QLatin1Char('.'), 1)),
                 QRegularExpression::escape(groups.partyKey),
                 QRegularExpression::escape(groups.party)),
        QRegularExpression::UseUnicodePropertiesOption);
    QString only = text;
    for (qsizetype from = 0;;) {
        const QRegularExpressionMatch match = found.match(only, from);
        if (!match.hasMatch())
            return only;
        const qsizetype open = only.indexOf(u'(', match.capturedStart());
        const qsizetype close = closingBracket(only, open);
        if (close < 0)
            return only;
        const QString condition = only.mid(match.capturedEnd(), close - match.capturedEnd());
        const QString pruned
            = QStringLiteral("party.%1 is null and (%2)").arg(groups.nameColumn, condition);
        only.replace(match.capturedEnd(), condition.size(), pruned);
        from = match.capturedEnd() + pruned.size();
    }
}

// The position (from 1) in columns (a select list) of each term of order ("order by b.X, a.K
// desc"), for the order of a compound statement; empty where a term is not among the columns.
QString orderByPositions(const QString &columns, const QString &order)
{
    QStringList listed;
    for (const QString &column : topLevelParts(columns, QStringLiteral(",")))
        listed << column.trimmed().section(QLatin1Char(' '), 0, 0);
    QStringList positions;
    for (const QString &term : QString(order).remove(0, 9).split(QLatin1Char(','))) {
        const QStringList words = term.simplified().split(QLatin1Char(' '));
        const qsizetype at = listed.indexOf(words.constFirst());
        if (at < 0)
            return {};
        positions << QString::number(at + 1) + (words.size() > 1 ? u' ' + words.at(1) : QString());
    }
    return QStringLiteral("order by ") + positions.join(QLatin1Char(','));
}

// The statement of the named group's rows found through P (found) and those found by their own
// columns alone (own), both after the named group's tables, merged in the list's order: on SQLite
// a union (the parts may share a row); on PostgreSQL, given the rows a page needs (limit), a
// union of disjoint parts (all), each cut to those rows in the list's order, so that the planner
// walks each part's order and stops instead of reading both whole and sorting them.
QString merged(const PartyGroups &groups,
               const QString &fromParty,
               const QString &found,
               const QString &own,
               qint64 limit = 0)
{
    const QString &tail = groups.namedTail;
    const QString listed = tail.mid(withoutFinalOrder(tail).size()).trimmed();
    const QString order = orderByPositions(groups.columns, listed);
    if (order.isEmpty())
        return {};
    const QString joined = groups.named.chopped(tail.size());
    if (limit <= 0) {
        return QStringLiteral("select %1 %2%3 union select %1 %4%5 %6")
            .arg(groups.columns, fromParty, found, joined, own, order);
    }
    const QString part = QStringLiteral("(select %1 %2%3 %4 LIMIT %5)");
    return part.arg(groups.columns, fromParty, found, listed).arg(limit)
           + QStringLiteral(" union all ")
           + part.arg(groups.columns, joined, own, listed).arg(limit) + u' ' + order;
}

// SQLite: the named group's page of a search walked with its set of matches as a filter
// ("+a.N in (... union all select header.N from H as header where header.c in (select party.k
// from P ...))"), as two statements in the list's order merged: the rows of the parties found,
// from P's index of X where the walk passes over the others, and those found by their own
// columns (their set drives). The walk tested every row of H of each party before the ones found
// (a twentieth of the suppliers by their phones' area code, after nine tenths of the payments in
// their suppliers' order). Empty for any other statement.
QString mergedStreams(const PartyGroups &groups)
{
    static const QRegularExpression walked(
        QStringLiteral("\\+(\\w+)\\.(\\w+) in \\(select header\\."),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression partyBranch(
        QStringLiteral(" union all select header\\.(\\w+) from (\\w+) as header where "
                       "header\\.(\\w+) in \\(select party\\.\\w+ (?:as \\w+ )?from (\\w+) as "
                       "party "),
        QRegularExpression::UseUnicodePropertiesOption);
    const QString &tail = groups.namedTail;
    const QRegularExpressionMatch set = walked.match(tail);
    if (!set.hasMatch() || set.captured(1) + u'.' + set.captured(2) != groups.key)
        return {};
    const qsizetype open = set.capturedEnd() - QStringLiteral("(select header.").size();
    const qsizetype close = closingBracket(tail, open);
    const QList<bool> topLevel = topLevelOf(tail.mid(open + 1, close - open - 1));
    QRegularExpressionMatch branch;
    for (auto it = partyBranch.globalMatch(tail, open + 1); it.hasNext();) {
        const QRegularExpressionMatch found = it.next();
        if (found.capturedStart() < close && topLevel.at(found.capturedStart() - open - 1))
            branch = found;
    }
    if (!branch.hasMatch() || branch.captured(1) != set.captured(2)
        || branch.captured(2) != groups.table
        || groups.column != set.captured(1) + u'.' + branch.captured(3)
        || branch.captured(4) != groups.party)
        return {};
    const qsizetype partiesOpen = tail.lastIndexOf(u'(', branch.capturedEnd() - 1);
    const qsizetype partiesClose = closingBracket(tail, partiesOpen);
    const qsizetype branchEnd = partiesClose + 1;
    if (partiesClose < 0 || partiesClose >= close)
        return {};
    const QString where = withoutFinalOrder(tail);
    const QString found = QString(where).replace(
        set.capturedStart(),
        close + 1 - set.capturedStart(),
        QStringLiteral("+%1 in %2")
            .arg(groups.keyOfParty, tail.mid(partiesOpen, branchEnd - partiesOpen)));
    const QString own = QString(where)
                            .remove(branch.capturedStart(), branchEnd - branch.capturedStart())
                            .remove(set.capturedStart(), 1);
    return merged(groups, groups.namedFromParty.chopped(tail.size()), found, own);
}

// PostgreSQL: the named group's page of a search that tests each row's columns, P's and H's own
// ("(b.X LIKE :k0 ESCAPE '' or a.Y LIKE :k1 ESCAPE '' ...)", a search that finds many rows), as
// the rows whose party matches, from P's index of X where the walk tests each party once and
// passes over the others, merged with the rows that match by their own columns alone. The walk
// tested every row of H of each party before the ones found (a twentieth of the suppliers by
// their phones' area code, after nine tenths of the payments in their suppliers' order). Empty
// for any other statement, and where the search is not a term of the filter's conjunction.
QString searchedStreams(const PartyGroups &groups, qint64 limit)
{
    static const QRegularExpression search(
        QStringLiteral("\\(((?:\\w+\\.\\w+ I?LIKE :\\w+ ESCAPE '' or )+\\w+\\.\\w+ I?LIKE :\\w+ "
                       "ESCAPE '')\\)"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QString where = withoutFinalOrder(groups.namedTail);
    const QString party = groups.keyOfParty.section(QLatin1Char('.'), 0, 0) + u'.';
    const QString header = groups.key.section(QLatin1Char('.'), 0, 0) + u'.';
    // The filter, bracketed after the test of X.
    const QString named = party + groups.nameColumn + QStringLiteral(" is not null and (");
    if (!where.startsWith(named))
        return {};
    const qsizetype open = named.size() - 1;
    const qsizetype close = closingBracket(where, open);
    const QString filter = where.mid(open + 1, close - open - 1);
    if (topLevelParts(filter, QStringLiteral(" or ")).size() > 1)
        return {};
    const QList<bool> topLevel = topLevelOf(filter);
    QRegularExpressionMatch found;
    QStringList partyTerms;
    QStringList ownTerms;
    for (auto it = search.globalMatch(filter); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() > 0 && !topLevel.at(match.capturedStart() - 1))
            continue;
        QStringList ofParty;
        QStringList ofOwn;
        for (const QString &term : match.captured(1).split(QStringLiteral(" or "))) {
            if (term.startsWith(party))
                ofParty << term;
            else if (term.startsWith(header))
                ofOwn << term;
            else
                return {};
        }
        if (ofParty.isEmpty() || ofOwn.isEmpty())
            continue;
        if (found.hasMatch())
            return {};
        found = match;
        partyTerms = ofParty;
        ownTerms = ofOwn;
    }
    if (!found.hasMatch())
        return {};
    const qsizetype at = open + 1 + found.capturedStart();
    // The rows found by their own columns leave out those whose party matches (null where a
    // column is null: "is not true").
    const QString partyMatches = u'(' + partyTerms.join(QStringLiteral(" or ")) + u')';
    const QString ownOnly = QStringLiteral("(%1) and (%2 is not true)")
                                .arg(ownTerms.join(QStringLiteral(" or ")), partyMatches);
    return merged(groups,
                  groups.named.chopped(groups.namedTail.size()),
                  QString(where).replace(at, found.capturedLength(), partyMatches),
                  QString(where).replace(at, found.capturedLength(), ownOnly),
                  limit);
}

} // namespace

// The statement of the page of rows rows from start of a list that partyGroupsOf splits, with
// start moved to the group's own row: the group that holds the page, found by the count of the
// first group's rows up to the page's end, in its order (it stops there), or of all of them (see
// below), which tells the rows before the second group where it ends before; sql itself, with
// start as it is, where the page holds rows of both groups, and for any other list.
QString ofPartyGroup(Database &db, const QString &sql, QVariantMap &values, qint64 &start, int rows)
{
    const PartyGroups groups = partyGroupsOf(db.isSQLite(), sql);
    if (groups.named.isEmpty())
        return sql;
    const QString unnamed = unnamedByValues(
        db,
        groups,
        db.isSQLite() ? unnamedPartiesOnly(groups, groups.unnamed) : groups.unnamed,
        values);
    // SQLite reads the named group from P's index of X, as its walks do, unless a set of matches
    // drives it, read or bound (withSetBound): its plan read every row of H from H's index of c
    // and sorted those that passed.
    static const QRegularExpression boundSet(
        QStringLiteral(
            "(?<![+\\w.])\\w+\\.\\w+ in \\(select value from json_each\\(:kmembers\\)\\)"),
        QRegularExpression::UseUnicodePropertiesOption);
    const bool driven = setOfMatches(groups.named).hasMatch() || groups.named.contains(boundSet);
    const QString &named = db.isSQLite() && !driven ? groups.namedFromParty : groups.named;
    // The named group's page from its row at, near its start, where its search allows: the rows
    // found through their party merged with those found by their own columns (on SQLite where the
    // named group comes second). Empty where the group is read as it is.
    const auto streamsFrom = [&](qint64 at) {
        if (at >= KeysFirstRows)
            return QString();
        if (db.isSQLite())
            return groups.unnamedFirst ? mergedStreams(groups) : QString();
        return searchedStreams(groups, at + rows);
    };
    const QString unnamedCount
        = unnamedByValues(db,
                          groups,
                          db.isSQLite() ? unnamedPartiesOnly(groups, groups.unnamedCount.sql)
                                        : groups.unnamedCount.sql,
                          values);
    // The rows without an X, first on SQLite, are few: past the first pages they are counted
    // whole (kept while the tables do not change, Database::listCount()), where the walk to the
    // page's end would read every row of H in the order of its key. The count of the first rows
    // up to the page's end holds as many in any order: read without it, the group's index drives.
    // The named group, first on PostgreSQL, is counted whole past the first pages of a list that
    // compares nothing, kept the same way: the walk to the page's end passed each row before it
    // (page 400: 9,624 rows, as many as the page's own walk).
    qint64 firstRows = 0;
    QString first;
    if (groups.unnamedFirst) {
        first = QStringLiteral("select %1 %2").arg(groups.columns, unnamed);
        firstRows = start >= KeysFirstRows
                        ? db.listCount(
                            unnamedCount, boundIn(unnamedCount, values), groups.unnamedCount.reads)
                        : SqlQuery(db,
                                   QStringLiteral("select count(*) from (select %1 %2 LIMIT %3) "
                                                  "as page")
                                       .arg(groups.key, withoutFinalOrder(unnamed))
                                       .arg(start + rows))
                              .bind(boundIn(unnamed, values))
                              .scalar()
                              .toLongLong();
    } else if (start >= KeysFirstRows && !groups.namedCount.sql.isEmpty()) {
        first = QStringLiteral("select %1 %2").arg(groups.columns, named);
        firstRows = db.listCount(groups.namedCount.sql, {}, groups.namedCount.reads);
    } else {
        const QString streams = streamsFrom(start);
        first = !streams.isEmpty() ? streams
                                   : QStringLiteral("select %1 %2").arg(groups.columns, named);
        const QString counted
            = !streams.isEmpty() ? streams : QStringLiteral("select %1 %2").arg(groups.key, named);
        firstRows = SqlQuery(db,
                             QStringLiteral("select count(*) from (%1 LIMIT %2) as page")
                                 .arg(counted)
                                 .arg(start + rows))
                        .bind(boundIn(counted, values))
                        .scalar()
                        .toLongLong();
    }
    if (firstRows >= start + rows)
        return first;
    if (firstRows > start)
        return sql;
    start -= firstRows;
    if (!groups.unnamedFirst)
        return QStringLiteral("select %1 %2").arg(groups.columns, unnamed);
    const QString streams = streamsFrom(start);
    return !streams.isEmpty() ? streams : QStringLiteral("select %1 %2").arg(groups.columns, named);
}

} // namespace Server::ListShapes
