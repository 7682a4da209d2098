#include "database.h"
#include "fulltext.h"
#include "schemadefs.h"
#include "sqlquery.h"

namespace Server {

namespace FullText {

namespace {

// A text table with more segments than this is merged: SQLite's own merging leaves up to four on
// each of its levels, and a bulk load as many as it wrote in turn.
constexpr qint64 MostSegments = 4;
// The pages one step of a merge writes, in a write transaction of its own: a writer waits for one
// step at most.
constexpr int PagesPerStep = 500;
// The most steps of one table's merge (some 2 GB written): writers that keep adding segments to
// it while it merges do not hold the pass.
constexpr int MostSteps = 1000;

qint64 segments(Database &db, const QString &textTable)
{
    return SqlQuery(db,
                    QStringLiteral("SELECT count(DISTINCT segid) FROM \"%1_idx\"").arg(textTable))
        .scalar()
        .toLongLong();
}

} // namespace

QStringList mergeSegments(Database &db)
{
    if (!db.isSQLite())
        return {};
    QStringList merged;
    for (const Schema::TextIndexDef &index : Schema::textIndexes()) {
        for (const QString &textTable : {index.name(), index.bigramName()}) {
            if (!db.tableExists(textTable + QStringLiteral("_idx"))
                || segments(db, textTable) <= MostSegments)
                continue;
            // A negative count merges the segments of every level, until one is left.
            SqlQuery step(db,
                          QStringLiteral("INSERT INTO \"%1\"(\"%1\", rank) VALUES('merge', %2)")
                              .arg(textTable)
                              .arg(-PagesPerStep));
            for (int steps = 0; steps < MostSteps && segments(db, textTable) > 1; ++steps)
                step.exec();
            merged << textTable;
        }
    }
    return merged;
}

} // namespace FullText

} // namespace Server
