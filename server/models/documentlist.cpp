#include "documentlist.h"

#include "fulltext.h"
#include "listfilters.h"
#include "listshapes.h"
#include "registerhelpers.h"
#include "sqlquery.h"

#include <algorithm>

namespace Server {

namespace {

// The rows of table (as alias) whose columns match key, read through the table's search tables
// where they hold the columns (FullText::narrowed()). Its own placeholders are renamed with tag,
// so that two tables' searches share a statement and the list's paging takes neither for a
// search of the list's own table.
QString matchesOf(Database &db,
                  const QString &table,
                  const QStringList &columns,
                  const QString &tag,
                  const QString &key,
                  QVariantMap &values)
{
    QVariantMap own;
    const QString condition = ListFilters::anyLike(db, columns, key, own, tag);
    QString sql = FullText::narrowed(db, table, columns, key, condition, own);
    for (auto it = own.cbegin(); it != own.cend(); ++it) {
        QString name = it.key();
        if (!name.startsWith(QLatin1Char(':') + tag)) {
            name = QLatin1Char(':') + tag + name.mid(1);
            sql = ListShapes::withPlaceholderRenamed(sql, it.key(), name);
        }
        values.insert(name, it.value());
    }
    return sql;
}

// A party of a list and those of its columns that the search compares, each under "party.".
struct PartyColumns
{
    SearchedParty party;
    QStringList columns;
};

// The tag of the placeholders of the list's party i: base and a letter of the party's own.
QString partyTag(const QString &base, qsizetype i)
{
    return base + QChar(char16_t(u'a' + i));
}

// Each party of the list with its columns among the list's, each under "party.".
QList<PartyColumns> partiesOf(const DocumentList &list)
{
    QList<PartyColumns> parties;
    for (const SearchedParty &party : list.parties) {
        QStringList own;
        for (const QString &column : list.columns) {
            if (column.section(QLatin1Char('.'), 0, 0) == party.alias)
                own << QStringLiteral("party.") + column.section(QLatin1Char('.'), -1);
        }
        if (!own.isEmpty())
            parties.append({party, own});
    }
    return parties;
}

// The tests that a header holds key in its own columns (own, under the header's alias) and, where
// withParties, in those of each of its parties, each party read by its key; key is bound under tag
// and a party's under tag + "p" and the party's letter.
QStringList headerTests(Database &db,
                        const QStringList &own,
                        const QList<PartyColumns> &parties,
                        bool withParties,
                        const QString &key,
                        QVariantMap &values,
                        const QString &tag)
{
    QStringList tests;
    if (!own.isEmpty())
        tests << ListFilters::anyLike(db, own, key, values, tag);
    for (qsizetype i = 0; withParties && i < parties.size(); ++i) {
        const SearchedParty &party = parties.at(i).party;
        tests << QStringLiteral("exists (select 1 from %1 as party where party.%2=%3 and %4)")
                     .arg(party.table,
                          party.key,
                          party.column,
                          ListFilters::anyLike(db,
                                               parties.at(i).columns,
                                               key,
                                               values,
                                               partyTag(tag + QLatin1Char('p'), i)));
    }
    return tests;
}

// The numbers of the documents whose own columns (under the header's alias) match key, of those
// whose parties' columns match it and of those with a line whose item matches, each read through
// its table's search tables and indexes: one select each, joined by joiner.
QString foundNumbers(Database &db,
                     const DocumentList &list,
                     const QStringList &own,
                     const QList<PartyColumns> &parties,
                     const QString &key,
                     const QString &joiner,
                     QVariantMap &values)
{
    const QString number = list.numberColumn();
    const QString alias = list.alias();
    QStringList found;
    if (!own.isEmpty()) {
        QStringList columns;
        for (const QString &column : own)
            columns << QStringLiteral("header.") + column.mid(alias.size());
        found << QStringLiteral("select header.%1 from %2 as header where %3")
                     .arg(number,
                          list.table,
                          matchesOf(db, list.table, columns, QStringLiteral("kh"), key, values));
    }
    for (qsizetype i = 0; i < parties.size(); ++i) {
        const SearchedParty &party = parties.at(i).party;
        found << QStringLiteral("select header.%1 from %2 as header where header.%3 in (select "
                                "party.%4 from %5 as party where %6)")
                     .arg(number,
                          list.table,
                          party.column.section(QLatin1Char('.'), -1),
                          party.key,
                          party.table,
                          matchesOf(db,
                                    party.table,
                                    parties.at(i).columns,
                                    partyTag(QStringLiteral("kf"), i),
                                    key,
                                    values));
    }
    if (!list.itemColumns.isEmpty()) {
        found << QStringLiteral("select line.%1 from %2 as line where line.物料编号 in (select "
                                "item.物料编号 from 物料仓库主表 as item where %3)")
                     .arg(number,
                          list.lines,
                          matchesOf(db,
                                    QStringLiteral("物料仓库主表"),
                                    list.itemColumns,
                                    QStringLiteral("ki"),
                                    key,
                                    values));
    }
    return found.join(joiner);
}

// PostgreSQL: reading 2,000 documents by their numbers costs about what a walk to the first page
// costs where one document in a hundred matches, and a count or a deep page costs no more.
constexpr int FewDocuments = 2000;
// PostgreSQL: the documents of a few hundred parties are read through the index of the party's
// key and sorted faster than a walk of the list's order finds them.
constexpr int FewParties = 300;

// PostgreSQL: the keys that the statement found yields, as a JSON array, where they are fewer
// than few (FewDocuments, FewParties); empty where they are more. The page binds them, so that
// the search tables are read once, by this statement.
QString fewFound(Database &db, const QString &found, const QVariantMap &values, int few)
{
    SqlQuery probe(db,
                   QStringLiteral("select count(*), coalesce(json_agg(n), '[]') from (%1 LIMIT %2) "
                                  "as found(n)")
                       .arg(found)
                       .arg(few));
    probe.bind(values).exec();
    probe.next();
    return probe.value(0).toLongLong() < few ? probe.value(1).toString() : QString();
}

// PostgreSQL: the type that a JSON array's texts of keys of table's column are read as.
QString jsonKeyType(const QString &table, const QString &name)
{
    const Schema::TableDef *def = ListShapes::tableDefOf(table);
    const Schema::ColumnDef *column = def ? def->column(name) : nullptr;
    const bool integral = column
                          && (column->type == Schema::ColumnType::Integer
                              || column->type == Schema::ColumnType::Identity
                              || column->type == Schema::ColumnType::BigIdentity);
    return integral ? QStringLiteral("bigint") : QStringLiteral("text");
}

// PostgreSQL: the addresses of the headers whose numbers the JSON array bound as placeholder
// holds, each read from the primary key by a range of one number: the planner would look an
// equal number up in the number's trigram index as well, where it costs a read of every row that
// shares the number's common trigrams.
QString rowsOf(const DocumentList &list, const QString &placeholder)
{
    const QString number = list.numberColumn();
    return QStringLiteral("array(select header.ctid from (select CAST(value AS %1) as found from "
                          "json_array_elements_text(CAST(%2 AS json))) as found cross join "
                          "lateral (select ctid from %3 as header where header.%4>=found.found "
                          "and header.%4<=found.found limit 1) as header)")
        .arg(jsonKeyType(list.table, number), placeholder, list.table, number);
}

// Whether most of the list's headers (three in four) hold key in their own columns (under the
// header's alias), or on PostgreSQL in those of their parties, as 64 headers spread over the table
// tell (on SQLite over its rowids, on PostgreSQL the first row of as many pages): a number's
// prefix that the documents share, a word of most remarks, a name or area code that most parties
// hold. Their documents found would be read whole for a count or a page past the first, each
// looked up by its number, where a walk of the list's order passes each header once; on
// PostgreSQL the probe of a few documents found (fewFound()) read every party that matches before
// it could tell they were many (100,000 customers, 16 to 33 ms, for a name that each holds, whose
// first page the walk reads in a millisecond).
// A quarter of the samples is read first: where fewer than half of those hold the key (a rare
// word, a number), the rest are not read (each sample is a read of a page of the table at random);
// a key that three in four headers hold falls below half of 16 samples about once in a hundred.
bool mostHeadersHold(Database &db,
                     const DocumentList &list,
                     const QStringList &own,
                     const QList<PartyColumns> &parties,
                     const QString &key)
{
    constexpr int Samples = 64;
    constexpr int FirstSamples = Samples / 4;
    QVariantMap values;
    const QStringList tests
        = headerTests(db, own, parties, db.isPostgres(), key, values, QStringLiteral("ks"));
    if (tests.isEmpty())
        return false;
    const QString test = tests.join(QStringLiteral(" or "));
    const QString header = list.alias().chopped(1);
    // The samples' count and hits, each sample the first header at or after its place k.i of
    // samples, read by its address.
    const auto sampled = [&](int samples) {
        QString places;
        QString seek;
        // PostgreSQL: each sample's test run once for both aggregates (OFFSET 0), where the
        // planner copied the sample's subquery into each.
        QString apart;
        if (db.isSQLite()) {
            places = QStringLiteral("(with recursive n(i) as (select 0 union all select i+1 from "
                                    "n where i<%1) select i, (select min(rowid) from %2) as low, "
                                    "(select max(rowid) from %2) as high from n) as k")
                         .arg(samples - 1)
                         .arg(list.table);
            seek = QStringLiteral(
                       "%1.rowid>=k.low+(k.high-k.low+1)*k.i/%2 order by %1.rowid limit 1")
                       .arg(header)
                       .arg(samples);
        } else {
            places = QStringLiteral("(select i, pg_relation_size('\"%1\"') / "
                                    "current_setting('block_size')::bigint as pages from "
                                    "generate_series(0, %2) as i) as k")
                         .arg(list.table)
                         .arg(samples - 1);
            seek = QStringLiteral("%1.ctid = format('(%s,1)', k.pages*k.i/%2)::tid")
                       .arg(header)
                       .arg(samples);
            apart = QStringLiteral(" offset 0");
        }
        SqlQuery probe(
            db,
            QStringLiteral("select count(hit), coalesce(sum(hit), 0) from (select (select case "
                           "when %1 then 1 else 0 end from %2 as %3 where %4) as hit from %5%6) "
                           "as sampled")
                .arg(test, list.table, header, seek, places, apart));
        probe.bind(values).exec();
        probe.next();
        return std::pair{probe.value(0).toLongLong(), probe.value(1).toLongLong()};
    };
    const auto [first, firstHits] = sampled(FirstSamples);
    if (first > 0 && 2 * firstHits < first)
        return false;
    const auto [all, hits] = sampled(Samples);
    return all >= Samples / 4 && 4 * hits >= 3 * all;
}

} // namespace

QString searchOf(Database &db, const DocumentList &list, const QString &key, QVariantMap &values)
{
    const QString number = list.numberColumn();
    const QString lines
        = QStringLiteral("exists (select 1 from %1 as line inner join 物料仓库主表 as item on "
                         "item.物料编号=line.物料编号 where line.%2=%3)")
              .arg(list.lines, number, list.number);
    if (RegisterHelpers::findsEverything(key))
        return list.linesRequired ? lines : QStringLiteral("(1=1)");
    const QString alias = list.alias();
    // Each column is the header's own or one of a party's.
    QStringList own;
    for (const QString &column : list.columns) {
        if (column.startsWith(alias)) {
            own << column;
            continue;
        }
        Q_ASSERT(std::any_of(
            list.parties.cbegin(), list.parties.cend(), [&](const SearchedParty &party) {
                return column.section(QLatin1Char('.'), 0, 0) == party.alias;
            }));
    }
    const QList<PartyColumns> parties = partiesOf(list);
    const QString required = list.linesRequired ? lines + QStringLiteral(" and ") : QString();
    // A key that most headers hold is found by walking the list's order, testing each header.
    const bool most = mostHeadersHold(db, list, own, parties, key);
    // The test that a line's item matches, with the items' columns bound under tag.
    const auto matchingLines = [&](const QString &tag) {
        return lines.chopped(1)
               + QStringLiteral(" and %1)")
                     .arg(ListFilters::anyLike(db, list.itemColumns, key, values, tag));
    };
    // PostgreSQL: a search that finds few documents (a word, an item, a number's prefix) reads
    // them by their numbers, where a walk of the list's order would test every document for its
    // first page and a count would test them all.
    if (db.isPostgres() && !most) {
        QVariantMap found;
        const QString numbers
            = foundNumbers(db, list, own, parties, key, QStringLiteral(" union all "), found);
        const QString few = fewFound(db, numbers, found, FewDocuments);
        if (!few.isEmpty()) {
            values.insert(ListShapes::FoundDocuments, few);
            return required
                   + QStringLiteral("%1.ctid = ANY(%2)")
                         .arg(alias.chopped(1), rowsOf(list, ListShapes::FoundDocuments));
        }
        values.insert(ListShapes::CountsFoundNumbers, true);
    }
    // PostgreSQL finds the many documents of a common search by walking the list's order as well,
    // testing the search on each header in turn. There the test of its lines is read row by row
    // ("OFFSET 0 ROWS", which keeps the planner from reading every line that matches first and
    // hashing them: a colour of a tenth of the items, 20,000 lines, for a first page that passes
    // 300 documents); Model::openList lets the planner choose for a count and a deep page.
    if (!db.isSQLite() || most) {
        if (list.itemColumns.isEmpty())
            return required + ListFilters::anyLike(db, list.columns, key, values);
        const QString items
            = ListFilters::anyLike(db, list.itemColumns, key, values, QStringLiteral("ki"));
        const QString header = ListFilters::anyLike(db, list.columns, key, values);
        const QString matching = lines.chopped(1)
                                 + (db.isSQLite() ? QStringLiteral(" and (%1))")
                                                  : QStringLiteral(" and (%1) OFFSET 0 ROWS)"));
        if (list.linesRequired)
            return matching.arg(items + QStringLiteral(" or ") + header);
        return QStringLiteral("(%1 or %2)").arg(header, matching.arg(items));
    }
    // On SQLite the documents found are the numbers of the headers that match, of the headers of
    // each party's rows that match and of the lines whose item matches, each read through its own
    // search tables and indexes, so that a search that finds few documents reads them alone
    // instead of testing every header.
    const QString found
        = QStringLiteral("%1 in (%2)")
              .arg(
                  list.number,
                  foundNumbers(db, list, own, parties, key, QStringLiteral(" union all "), values));
    // The same test of each header in turn follows, for a walk of the list's order where many
    // documents match: "(numbers found and (header or parties or lines))", which the paging
    // splits. Each party is read by its key, as the count reads the header alone.
    QStringList tests = headerTests(db, own, parties, true, key, values, QStringLiteral("kw"));
    if (!list.itemColumns.isEmpty())
        tests << matchingLines(QStringLiteral("kwi"));
    return required
           + QStringLiteral("(%1 and (%2))").arg(found, tests.join(QStringLiteral(" or ")));
}

namespace {

// A party whose key is 编号 and whose name is 名称, the header's column named as its table or
// as column.
NamedParty partyNamed(const QString &header,
                      const QString &party,
                      const QString &column,
                      const QString &table,
                      const QString &placeholder)
{
    return {.column = header + QLatin1Char('.') + column,
            .table = table,
            .key = QStringLiteral("编号"),
            .name = QStringLiteral("名称"),
            .listed = party + QStringLiteral(".名称"),
            .placeholder = placeholder};
}

// PostgreSQL: whether FewParties or more of party's rows hold pattern in their name, as told from
// the first 1,000 rows of the table and its size: the trigram index hands over every party that
// holds a common name (a city of 5,000 customers, 4 ms) before a probe of the few stops.
bool manyPartiesHold(Database &db, const NamedParty &party, const QString &pattern)
{
    constexpr int Sampled = 1000;
    QVariantMap values;
    const QString test = ListFilters::like(
        db, QStringLiteral("party.") + party.name, QStringLiteral(":kspn"), pattern, values);
    SqlQuery probe(db,
                   QStringLiteral("select count(*), count(*) filter (where %1), (select reltuples "
                                  "from pg_class where oid = CAST('\"%2\"' AS regclass)) from "
                                  "(select %3 from %2 limit %4) as party")
                       .arg(test, party.table, party.name)
                       .arg(Sampled));
    probe.bind(values).exec();
    probe.next();
    const double rows = probe.value(0).toDouble();
    const double hits = probe.value(1).toDouble();
    return hits * qMax(rows, probe.value(2).toDouble()) >= double(FewParties) * qMax(rows, 1.0);
}

} // namespace

NamedParty customerParty(const QString &header, const QString &party)
{
    return partyNamed(
        header, party, QStringLiteral("客户"), QStringLiteral("客户资料"), QStringLiteral(":name"));
}

NamedParty supplierParty(const QString &header, const QString &party)
{
    return partyNamed(header,
                      party,
                      QStringLiteral("供应商"),
                      QStringLiteral("供应商"),
                      QStringLiteral(":supplier"));
}

QString
namedParty(Database &db, const NamedParty &party, const QString &pattern, QVariantMap &values)
{
    if (pattern.isEmpty() || RegisterHelpers::findsEverything(pattern))
        return ListFilters::like(db, party.listed, party.placeholder, pattern, values);
    const QString column = party.column.section(QLatin1Char('.'), -1);
    // The parties whose name matches, read through the party's search tables.
    const auto partiesFound = [&](QVariantMap &found) {
        return ListShapes::partiesFoundSelect(party.key, column, party.table)
               + matchesOf(db,
                           party.table,
                           {QStringLiteral("party.") + party.name},
                           QStringLiteral("kn"),
                           pattern,
                           found);
    };
    if (db.isPostgres()) {
        // A name that few parties hold reads their documents through the index of the party's
        // key, their keys bound, whatever the planner estimates of the pattern from the sampled
        // statistics of the parties' names (an estimate of a hundredth of them walked the whole
        // date order of 200,000 deliveries for 22 documents); the listed name's own test stays.
        // A name that many parties hold walks the list's order.
        QVariantMap found;
        const QString few = manyPartiesHold(db, party, pattern)
                                ? QString()
                                : fewFound(db, partiesFound(found), found, FewParties);
        const QString listed
            = ListFilters::like(db, party.listed, party.placeholder, pattern, values);
        if (few.isEmpty())
            return listed;
        const QString keys = party.placeholder + QStringLiteral("keys");
        values.insert(keys, few);
        return QStringLiteral("(%1 = ANY(array(select CAST(value AS %2) from "
                              "json_array_elements_text(CAST(%3 AS json)))) and %4)")
            .arg(party.column, jsonKeyType(party.table, party.key), keys, listed);
    }
    const QString found = partiesFound(values);
    const QString own = QStringLiteral("(select %1 from %2 where %3=%4)")
                            .arg(party.name, party.table, party.key, party.column);
    values.insert(party.placeholder, pattern);
    return QStringLiteral("(%1 in (%2) and (%3))")
        .arg(party.column, found, db.likeTerm(own, party.placeholder, pattern));
}

} // namespace Server
