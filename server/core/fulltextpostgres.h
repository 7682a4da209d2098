#pragma once

#include "schemadefs.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Server {

class Database;

namespace FullText {

// What the searches of PostgreSQL (fulltextpostgres.cpp) and those of SQLite (fulltext.cpp)
// share, and the PostgreSQL statements that narrowed() and pageStatement() build.

// The runs of characters between the pattern's wildcards that have at least length characters
// (the tokenizers count characters, not UTF-16 units), longest first.
QStringList runsOf(const QString &pattern, int length);
// The run of a pattern that is one run of characters between "%" wildcards; empty otherwise.
QString loneRun(const QString &pattern);

// The pages' worth of rows of a list's order that a search walks first for its page: the page is
// found there when a fifth of the rows or more match (a word that most rows hold, a character of
// brands), and the walk costs little beside reading the matches when it is not.
constexpr qint64 WalkedPages = 5;

// PostgreSQL: a search of one or two characters found through the table's index of tagged pairs,
// or by each searched column's own trigram index (see fulltextpostgres.cpp).
QString narrowedByPairs(const Database &db,
                        const Schema::TextIndexDef &index,
                        const QString &alias,
                        const QStringList &searched,
                        const QString &pattern,
                        const QString &condition,
                        QVariantMap &values);
// PostgreSQL: the page from start of a searched list of one table, from a walk of its order or
// from its matches' row addresses; sql where it is of another shape. A first page may read the
// range of the order's first rows beforehand, bound in values.
QString matchesFirst(Database &db, const QString &sql, QVariantMap &values, qint64 start);
// PostgreSQL: the page from start of a list whose search the pairs find exactly, its matches
// sorted by their sort values and row addresses alone; sql otherwise.
QString addressesFirst(const QString &sql, qint64 start);

} // namespace FullText

} // namespace Server
