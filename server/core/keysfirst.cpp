#include "listshapes.h"
#include "missingkeys.h"

#include <QRegularExpression>

#include <optional>

// A deep page read as the keys of its rows first (keysFirst), and the tests of its walk that
// drop the rows whose party or item is missing.
namespace Server::ListShapes {

namespace {

// The test of a walk that drops the rows whose column ("a.客户") names a missing party (those of
// missingKeys), each value bound under tag and its number (of one width, none the start of
// another's name); empty where none is missing.
QString notMissing(const QString &column,
                   const QVariantList &missing,
                   const QString &tag,
                   QVariantMap &values)
{
    QStringList names;
    for (const QVariant &value : missing) {
        if (value.isNull())
            continue;
        names << QStringLiteral(":%1%2").arg(tag).arg(names.size(), 3, 10, QLatin1Char('0'));
        values.insert(names.constLast(), value);
    }
    // NOT IN drops a null as the join does.
    if (!names.isEmpty())
        return QStringLiteral("%1 not in (%2)").arg(column, names.join(QLatin1Char(',')));
    return missing.isEmpty() ? QString() : column + QStringLiteral(" is not null");
}

// The most numbers of a list's headers without a line of a known item that a walk on PostgreSQL
// tests its rows against, bound as one array and hashed once: more are read row by row.
constexpr int MostUnlined = 10000;

// filter with the test that a row of table H (under header) has a line of a known item ("exists
// (select 1 from L as line inner join 物料仓库主表 as item on ... where line.n=header.n)", see
// searchOf) made a test that reads no item where the lines' items missing (missingKeys) are few:
// that it has a line whose item is not among them, one look-up in the lines' index for each row a
// walk passes instead of two, the items' at random. On PostgreSQL an unsearched list alone
// (comparesOnlyLines; a search's walk and its few documents found test their lines as they are),
// and where no line's item is missing, the test that its number is not among those of H that no
// line names (kept alike): the walk of the order's index then reads nothing else (page 400 of
// 200,000 transfers read the lines and the item of each of the 9,784 rows it passed, 12 times its
// first page). filter as it is where it holds no such test or the missing are many.
QString linesWithoutItems(Database &db,
                          const QString &filter,
                          const QString &table,
                          const QString &header,
                          QVariantMap &values)
{
    static const QRegularExpression lines(
        QStringLiteral("exists \\(select 1 from (\\w+) as line inner join 物料仓库主表 as item on "
                       "item\\.物料编号=line\\.物料编号 where line\\.(\\w+)=(\\w+)\\.(\\w+)\\)"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = lines.match(filter);
    if (!match.hasMatch() || match.captured(3) != header || match.captured(2) != match.captured(4))
        return filter;
    QString key;
    if (db.isPostgres() && !comparesOnlyLines(filter.trimmed(), header, key))
        return filter;
    const std::optional<QVariantList> missing = missingKeys(db,
                                                            match.captured(1),
                                                            QStringLiteral("物料编号"),
                                                            QStringLiteral("物料仓库主表"),
                                                            QStringLiteral("物料编号"));
    if (!missing)
        return filter;
    const QString number = match.captured(2);
    const std::optional<QString> unlined
        = db.isPostgres() && missing->isEmpty()
              ? missingKeysArray(db, table, number, match.captured(1), number, MostUnlined)
              : std::nullopt;
    if (unlined) {
        const Schema::TableDef *def = tableDefOf(table);
        const Schema::ColumnDef *column = def ? def->column(number) : nullptr;
        const bool integral = column
                              && (column->type == Schema::ColumnType::Integer
                                  || column->type == Schema::ColumnType::Identity
                                  || column->type == Schema::ColumnType::BigIdentity);
        values.insert(QStringLiteral(":kunlined"), *unlined);
        // NOT IN hashes the numbers once; H's key holds no null.
        const QString test
            = *unlined == QLatin1String("[]")
                  ? QStringLiteral("(1=1)")
                  : QStringLiteral("%1.%2 not in (select CAST(value AS %3) from "
                                   "json_array_elements_text(CAST(:kunlined AS json)) as value)")
                        .arg(header,
                             number,
                             integral ? QStringLiteral("bigint") : QStringLiteral("text"));
        return QString(filter).replace(match.capturedStart(), match.capturedLength(), test);
    }
    const QString known
        = notMissing(QStringLiteral("line.物料编号"), *missing, QStringLiteral("mkl"), values);
    return QString(filter).replace(
        match.capturedStart(),
        match.capturedLength(),
        QStringLiteral("exists (select 1 from %1 as line where line.%2=%3.%2%4)")
            .arg(match.captured(1),
                 number,
                 header,
                 known.isEmpty() ? QString() : QStringLiteral(" and ") + known));
}

} // namespace

// The page of rows start.. of a list "select ... from H as a where <filter> order by ..., a.K" (K
// H's key; on PostgreSQL a register's "select ... from H [where <filter>] order by ..., K" alike),
// or of H joined (inner or left) to one row of each of its parties P by P's key, read as the keys
// of its rows first, walked alone, and then its rows whole by their keys; sql otherwise. An index
// of the whole order (its key last) makes the walk a read of that index alone: on PostgreSQL page
// 400 of 100,000 customers walked 9,600 whole rows at random through the index of names.
// The walk past the rows before the page reads from each only what the filter and the order name,
// where a walk of the whole rows read every row's parties and columns (page 400 of 200,000
// deliveries, 9,600 customers read at random). The order ends with H's key, so the page's rows
// come back in the same order.
// Where the filter and the order name no column of P, the walk leaves P out of a left join, and
// out of an inner join too: where some rows of H name no party, it tests H's column against the
// few values missing from P (missingKeys) instead of reading each row's party at random (on
// SQLite page 400 of deliveries among 100,000 customers read a page of the small cache for almost
// every row; on PostgreSQL each went through a cache of the parties met that missed for every
// row). Where those values are many SQLite walks P joined, and where it walks every party joined
// the page is read as sql reads it; where they are many or not kept (nothing listens), PostgreSQL
// walks H alone and looks up the party's key of each row that passes the filter (joined, half the
// time of page 400 of deliveries in a new session). A list of documents with a line of a known item tests each row's
// lines alone on SQLite where no line's item is missing, or only a few (linesWithoutItems). An
// unsearched list then walks its order's index alone, with H's column. Where the filter or the
// order names P, PostgreSQL walks H joined to P; SQLite walks every party joined where the order
// names one (the walk of P's index of its column).
// Further inner joins, each to one row of its table by that table's key through a party's column,
// take rows away but add none: the walk keeps them and every party, joined as the list joins them
// (premix making, its premix's composition and the composition's items). SQLite's "P as b cross
// join H as a on ...", which walks P's index first, is walked so, and its page read as H inner join
// P.
QString keysFirst(Database &db, const QString &sql, QVariantMap &values, qint64 start, int rows)
{
    static const QRegularExpression list(
        QStringLiteral(
            "^select (?:(?! from ).)+ from ((\\w+)(?: as (\\w+))?((?: (?:inner|left|cross) "
            "join \\w+ as \\w+ on \\w+\\.\\w+=\\w+\\.\\w+)*))(?: where |\\s*$)"),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression join(
        QStringLiteral(
            " (inner|left|cross) join (\\w+) as (\\w+) on (\\w+)\\.(\\w+)=(\\w+)\\.(\\w+)"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QString filtered = withoutFinalOrder(sql);
    const QString order = sql.mid(filtered.size()).trimmed();
    const QRegularExpressionMatch match = list.match(filtered);
    if (!match.hasMatch() || order.isEmpty())
        return sql;
    // SQLite skips the rows before a register's page in the walk of its order's index before it
    // reads their columns: the keys first gained nothing there (page 400 of 100,000 customers
    // 3.1 ms either way).
    if (match.captured(3).isEmpty() && db.isSQLite())
        return sql;
    // Each join as "kind, table, alias, and the columns it equates", the crossed P first.
    struct Join
    {
        QString kind, table, alias, leftAlias, leftColumn, rightAlias, rightColumn;
        QString text() const
        {
            return QStringLiteral(" %1 join %2 as %3 on %4.%5=%6.%7")
                .arg(kind, table, alias, leftAlias, leftColumn, rightAlias, rightColumn);
        }
    };
    QList<Join> joins;
    for (auto it = join.globalMatch(match.captured(4)); it.hasNext();) {
        const QRegularExpressionMatch found = it.next();
        joins.append({found.captured(1),
                      found.captured(2),
                      found.captured(3),
                      found.captured(4),
                      found.captured(5),
                      found.captured(6),
                      found.captured(7)});
    }
    const bool crossed = !joins.isEmpty() && joins.constFirst().kind == QLatin1String("cross");
    QString table = match.captured(2);
    QString header = match.captured(3).isEmpty() ? table : match.captured(3);
    if (crossed) {
        std::swap(table, joins.first().table);
        std::swap(header, joins.first().alias);
        joins.first().kind = QStringLiteral("inner");
    }
    for (qsizetype i = crossed ? 1 : 0; i < joins.size(); ++i) {
        if (joins.at(i).kind == QLatin1String("cross"))
            return sql;
    }
    // A list without a filter (a register unsearched) is walked with one that passes every row.
    const bool unfiltered = !match.captured(0).endsWith(QStringLiteral(" where "));
    const QString filter
        = unfiltered ? QStringLiteral("1=1") : filtered.mid(match.capturedLength(0));
    // The order's last key: H's key, named under H's alias, or alone where H is the only table.
    const QString lastKey = order.section(QLatin1Char(','), -1).simplified().section(u' ', 0, 0);
    const bool named = lastKey.contains(QLatin1Char('.'));
    if ((named ? lastKey.section(QLatin1Char('.'), 0, 0) != header : !joins.isEmpty())
        || !isKeyOf(table, lastKey.section(QLatin1Char('.'), named ? 1 : 0)))
        return sql;
    // Whether text names a column of the party under alias: "alias." ignoring case, after no
    // letter, digit, "_" or "." (one pass, where a pattern made for each alias cost a
    // compilation each).
    const auto names = [](const QString &text, const QString &alias) {
        const QString dotted = alias + QLatin1Char('.');
        for (qsizetype i = text.indexOf(dotted, 0, Qt::CaseInsensitive); i >= 0;
             i = text.indexOf(dotted, i + 1, Qt::CaseInsensitive)) {
            if (i == 0)
                return true;
            const QChar before = text.at(i - 1);
            const char32_t code
                = before.isLowSurrogate() && i >= 2 && text.at(i - 2).isHighSurrogate()
                      ? QChar::surrogateToUcs4(text.at(i - 2), before)
                      : before.unicode();
            if (!QChar::isLetterOrNumber(code) && code != U'_' && code != U'.')
                return true;
        }
        return false;
    };
    // Whether the walk keeps each party's join; PostgreSQL looks up the party's key of each passed
    // row, by H's column that meets P's key, where it leaves out an inner join whose missing
    // values it has not kept.
    QStringList all;
    QStringList kept;
    QStringList testedColumns;
    QStringList partyTests;
    // The inner joins that the walk leaves out, where the values missing from their party are few
    // (on PostgreSQL where they are kept too), each as the header's column, the party, its key
    // and the join's text.
    struct Unnamed
    {
        QString column, table, key, text;
    };
    QList<Unnamed> unnamed;
    bool orderNamesParty = false;
    bool further = false;
    for (const Join &party : std::as_const(joins)) {
        all << party.text();
        const bool partyRight = party.leftAlias == header && party.rightAlias == party.alias;
        const bool partyLeft = party.leftAlias == party.alias && party.rightAlias == header;
        const bool inner = party.kind == QLatin1String("inner");
        if (!partyRight && !partyLeft) {
            if (!inner || party.leftAlias != party.alias || !isKeyOf(party.table, party.leftColumn))
                return sql;
            further = true;
            continue;
        }
        const QString key = partyRight ? party.rightColumn : party.leftColumn;
        const QString column = partyRight ? party.leftColumn : party.rightColumn;
        if (!isKeyOf(party.table, key))
            return sql;
        orderNamesParty = orderNamesParty || names(order, party.alias);
        if (names(filter + QLatin1Char(' ') + order, party.alias)) {
            kept << party.text();
        } else if (inner) {
            unnamed.append({column, party.table, key, party.text()});
        }
    }
    // The further joins may name any party: all are walked joined.
    if (further || (db.isSQLite() && orderNamesParty)) {
        kept = all;
        testedColumns.clear();
        partyTests.clear();
        unnamed.clear();
    }
    // The tests of the header's columns that drop the rows whose party is missing. A party whose
    // missing values are many (or not kept) is walked joined on SQLite; PostgreSQL looks up the
    // party's key of each passed row instead.
    QStringList missingTests;
    QVariantMap missingValues;
    for (const Unnamed &party : std::as_const(unnamed)) {
        const std::optional<QVariantList> missing
            = missingKeys(db, table, party.column, party.table, party.key);
        if (!missing && db.isSQLite()) {
            kept << party.text;
        } else if (!missing) {
            testedColumns << header + QLatin1Char('.') + party.column;
            partyTests << QStringLiteral("(select true from %1 as walked_party where "
                                         "walked_party.%2=passed.%3)")
                              .arg(party.table, party.key, party.column);
        } else if (!missing->isEmpty()) {
            missingTests << notMissing(header + QLatin1Char('.') + party.column,
                                       *missing,
                                       QStringLiteral("mk%1_").arg(missingTests.size()),
                                       missingValues);
        }
    }
    if (db.isSQLite() && !orderNamesParty && !all.isEmpty() && kept.size() == all.size())
        return sql;
    values.insert(missingValues);
    QString walkFilter = linesWithoutItems(db, filter, table, header, values);
    if (!missingTests.isEmpty())
        walkFilter = QStringLiteral("(%1) and %2")
                         .arg(walkFilter, missingTests.join(QStringLiteral(" and ")));
    const QString alone
        = match.captured(3).isEmpty() ? table : table + QStringLiteral(" as ") + header;
    const QString walked
        = crossed && kept.size() == all.size() ? match.captured(1) : alone + kept.join(QString());
    values.insert(QStringLiteral(":keyRows"), rows);
    values.insert(QStringLiteral(":keyStart"), start);
    QString keys
        = QStringLiteral("select %1 from %2 where %3 %4").arg(lastKey, walked, walkFilter, order);
    // The rows that pass the filter, in the list's order, behind OFFSET 0: planned together, the
    // parties' tests (the cheaper) came first, on every row the walk passes.
    if (!partyTests.isEmpty())
        keys = QStringLiteral("select passed.%1 from (select %2, %3 from %4 where %5 %6 OFFSET 0) "
                              "as passed where %7")
                   .arg(lastKey.section(QLatin1Char('.'), 1),
                        lastKey,
                        testedColumns.join(QLatin1Char(',')),
                        walked,
                        walkFilter,
                        order,
                        partyTests.join(QStringLiteral(" and ")));
    keys += QStringLiteral(" LIMIT :keyRows OFFSET :keyStart");
    // The page's rows are read from H's keys, H first: kept as a cross join, the page walked
    // every premix of premix making and looked the keys up for each.
    QString page
        = unfiltered ? match.captured(0).trimmed() + QStringLiteral(" where ") : match.captured(0);
    if (crossed)
        page.replace(match.capturedStart(1), match.capturedLength(1), alone + all.join(QString()));
    return page + lastKey
           + (db.isSQLite() ? QStringLiteral(" in (%1) %2")
                            : QStringLiteral(" = ANY(array(%1)) %2"))
                 .arg(keys, order);
}

} // namespace Server::ListShapes
