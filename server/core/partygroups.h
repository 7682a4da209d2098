#pragma once

#include "listshapes.h"

#include <QString>

namespace Server::ListShapes {

// A list "select ... from H as a left join P as b on a.c=b.k where <filter> order by b.X,
// a.K" (k P's key, K H's key, each key ascending or descending) as two groups of its rows, each
// a list of its own in the list's order: the rows whose party has an X, walked from P's index of
// X and H's index of c and K, and the others (no party, or one without an X), walked in the
// order of H's key, where the list sorts every row for each page. The others come first where
// nulls come first: X ascending on SQLite, descending on PostgreSQL. Each group is the text after
// its select list; all empty for any other list.
struct PartyGroups
{
    QString columns;
    QString key;
    QString named;
    QString unnamed;
    bool unnamedFirst = false;
    // The named group with P walked first (SQLite keeps a cross join's order of its loops).
    QString namedFromParty;
    // What both named statements hold after their tables: "where" and the order.
    QString namedTail;
    // The count of the unnamed group's rows, and what it reads: on SQLite, where the filter
    // compares nothing and c is among H's keys, H's rows alone with their party's X, kept while
    // neither H's keys nor P change (the count of the whole group was taken anew after every
    // change of a row of H).
    CountStatement unnamedCount;
    // PostgreSQL, where the filter compares nothing and c is among H's keys: the count of the
    // named group's rows, kept while neither H's keys nor P change; empty otherwise.
    CountStatement namedCount;
    // The test of the unnamed group's rows (a look-up of each row's party), and H, its column c
    // ("a.c"), P, k and X, by which unnamedByValues() tests them instead.
    QString unnamedTest;
    QString table, column, party, partyKey, nameColumn;
    // P's key under its alias ("b.k").
    QString keyOfParty;
};

PartyGroups partyGroupsOf(bool sqlite, const QString &sql);

} // namespace Server::ListShapes
