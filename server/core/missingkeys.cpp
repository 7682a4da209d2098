#include "missingkeys.h"

#include "keptfacts.h"
#include "listshapes.h"
#include "schemadefs.h"
#include "sqlquery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDriver>

#include <sqlite3.h>

namespace Server::ListShapes {

namespace {

// What missingKeys is asked: the values of a table's column that a party's key does not hold.
struct MissingQuestion
{
    QString database;
    QString table, column, party, key, named;
    int most = 0;
    bool operator==(const MissingQuestion &) const = default;
};

// The mark of the changes that can change the values (see missingKeys): of table's column (its
// keys where the column is counted with them), and of party's keys, or of any of its columns where
// a named column of it counts or key is not counted with its keys (a document's lines, whose
// number is no key of theirs). SQLite: the sum of their counts of changes; nullopt where one of
// the tables does not count them, or inside a write transaction, whose own changes a rollback
// takes back while the counts may reach the same sum again. PostgreSQL: their notified changes
// (Database::notifiedMark).
std::optional<qint64> changeMark(Database &db,
                                 const QString &table,
                                 const QString &column,
                                 const QString &party,
                                 const QString &key,
                                 bool partyKeysOnly)
{
    const Schema::TableDef *def = tableDefOf(table);
    const Schema::TableDef *partyDef = tableDefOf(party);
    if (!def || !partyDef || !Schema::countsChanges(*def) || !Schema::countsChanges(*partyDef))
        return std::nullopt;
    const bool keys = Schema::keyChangeColumns(*def).contains(column, Qt::CaseInsensitive);
    const QString changedTable = keys ? Schema::keyChangesName(table) : table;
    const bool partyKeys
        = partyKeysOnly && Schema::keyChangeColumns(*partyDef).contains(key, Qt::CaseInsensitive);
    const QString changedParty = partyKeys ? Schema::keyChangesName(party) : party;
    if (db.isPostgres())
        return db.notifiedMark({changedTable, changedParty});
    const QVariant raw = db.handle().driver()->handle();
    if (!db.isSQLite() || qstrcmp(raw.typeName(), "sqlite3*") != 0
        || sqlite3_get_autocommit(*static_cast<sqlite3 *const *>(raw.constData())) == 0)
        return std::nullopt;
    SqlQuery mark(db,
                  QStringLiteral("select sum(changes), count(*) from %1 where tablename in "
                                 "(:changedTable,:changedParty)")
                      .arg(Schema::changesTable()));
    mark.bind(QStringLiteral(":changedTable"), changedTable)
        .bind(QStringLiteral(":changedParty"), changedParty)
        .exec();
    if (!mark.next() || mark.value(1).toLongLong() != 2)
        return std::nullopt;
    return mark.value(0).toLongLong();
}

struct Missing
{
    std::optional<QVariantList> values;
    QString array; // the values as a JSON array, where asked for
};

KeptFacts<MissingQuestion, Missing> &kept()
{
    static KeptFacts<MissingQuestion, Missing> all(64);
    return all;
}

QString jsonArray(const QVariantList &values)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromVariantList(values)).toJson(QJsonDocument::Compact));
}

// missingKeys, and their JSON array where asArray: written once for a kept entry.
Missing missingOf(Database &db,
                  const QString &table,
                  const QString &column,
                  const QString &party,
                  const QString &key,
                  const QString &named,
                  int most,
                  bool asArray)
{
    // The mark is read before the values: a change committed meanwhile makes the next call read
    // them again.
    const std::optional<qint64> mark = changeMark(db, table, column, party, key, named.isEmpty());
    // PostgreSQL reads every row of table for the values: a walk's look-up of each row's party
    // costs less than that at every page.
    if (!mark && db.isPostgres())
        return {};
    const MissingQuestion question{db.isPostgres() ? db.info().databaseKey() : db.info().file,
                                   table,
                                   column,
                                   party,
                                   key,
                                   named,
                                   most};
    if (mark) {
        if (std::optional<Missing> known = kept().find(question, *mark)) {
            if (asArray && known->values && known->array.isEmpty()) {
                known->array = jsonArray(*known->values);
                kept().keep(question, *mark, *known);
            }
            return *known;
        }
    }
    // SQLite: each value of the column once, in its index's order, so that the party's rows are
    // read in the order of their keys. PostgreSQL merges the column's index with the party's keys
    // and makes the rows that meet none distinct (with hash joins, or the values made distinct
    // first, 54 to 99 ms at 200,000 deliveries and 100,000 customers against 31).
    const QString withName
        = named.isEmpty() ? QString() : QStringLiteral(" and party.%1 is not null").arg(named);
    const bool postgres = db.isPostgres();
    const QString used = postgres ? QStringLiteral("select distinct used.%1 from %2 as used")
                                  : QStringLiteral("select used.c from (select distinct %1 as c "
                                                   "from %2) as used");
    SqlQuery missing(db,
                     QStringLiteral("%1 where not exists (select 1 from %2 as party where "
                                    "party.%3=used.%4%5) limit %6")
                         .arg(used.arg(column, table),
                              party,
                              key,
                              postgres ? column : QStringLiteral("c"),
                              withName)
                         .arg(most + 1));
    Missing found{QVariantList(), QString()};
    db.mergingKeys([&] {
        missing.exec();
        while (missing.next())
            found.values->append(missing.value(0));
    });
    if (found.values->size() > most)
        found.values.reset();
    else if (asArray)
        found.array = jsonArray(*found.values);
    if (mark)
        kept().keep(question, *mark, found);
    return found;
}

} // namespace

std::optional<QVariantList> missingKeys(Database &db,
                                        const QString &table,
                                        const QString &column,
                                        const QString &party,
                                        const QString &key,
                                        const QString &named,
                                        int most)
{
    return missingOf(db, table, column, party, key, named, most, false).values;
}

std::optional<QString> missingKeysArray(Database &db,
                                        const QString &table,
                                        const QString &column,
                                        const QString &party,
                                        const QString &key,
                                        int most)
{
    Missing found = missingOf(db, table, column, party, key, {}, most, true);
    if (!found.values)
        return std::nullopt;
    return found.array;
}

void forgetMissingKeys()
{
    kept().clear();
}

} // namespace Server::ListShapes
