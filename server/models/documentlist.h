#pragma once

#include "database.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Server {

// A party of a document list whose columns its search compares: its table, its key, the
// header's column of that key ("a.供应商") and the party's alias in the list ("b"), under which
// its columns are among the list's.
struct SearchedParty
{
    QString table;
    QString key;
    QString column;
    QString alias;
};

// How a document list is searched: the header's own columns (and those of its parties), and the
// items of its lines. Each list declares one; searchOf() builds the condition.
struct DocumentList
{
    // The header's table, and its number column ("a.送货单号"), which its lines refer to by the
    // same name.
    QString table;
    QString number;
    // The number's column under no alias ("送货单号"), and the header's alias with its dot ("a.").
    QString numberColumn() const { return number.section(QLatin1Char('.'), -1); }
    QString alias() const { return number.section(QLatin1Char('.'), 0, 0) + QLatin1Char('.'); }
    // Columns of the header (under the number's alias) and of its parties (each under its own)
    // compared with the key.
    QStringList columns;
    // The parties whose columns are among them; none where the list searches no party's columns.
    QList<SearchedParty> parties{};
    // The lines table, searched through its items (物料仓库主表 as item) for the key.
    QString lines{};
    // Columns of the lines' items ("item.货号", "item.颜色") compared with the search key; none
    // where the list does not search its lines.
    QStringList itemColumns{};
    // Only documents with a line are listed.
    bool linesRequired = false;
};

// On SQLite a key gives "(number in (headers that match union all headers of each party's rows
// that match union all lines whose item matches) and (header LIKE :kw0 or ... or exists (its
// party, whose columns match) or ... or exists (a line whose item matches)))", every pattern
// bound, the headers and parties found through their search tables and the lines by their
// items' index, and the same documents found by each header's own test as well (the paging splits
// them, Model::openList). On PostgreSQL such a key that finds few documents gives "alias.ctid =
// ANY(their headers)", found the same way once, their numbers bound as :kfound; any other search
// tests each header, its parties' columns and its lines in the list's order, the lines row by row
// ("OFFSET 0 ROWS", see Model::openList). A key (a word, a number's prefix) that three in four
// of 64 headers spread over the table hold in their own columns (on PostgreSQL or in their
// parties' columns: a name or area code most parties hold) tests each header in the list's order
// on either database. A key of "%" alone gives "(1=1)", or the bare test that a line exists
// for a list that lists only documents with lines.
QString searchOf(Database &db, const DocumentList &list, const QString &key, QVariantMap &values);

// A document list's party found by its name: the document's column of the party's key
// ("a.客户"), the party's table, key and name column, the name as the list shows it ("b.名称") and
// the placeholder of the pattern.
struct NamedParty
{
    QString column;
    QString table;
    QString key;
    QString name;
    QString listed;
    QString placeholder;
    // The same party as a document list's search compares its columns.
    SearchedParty searched() const
    {
        return {table, key, column, listed.section(QLatin1Char('.'), 0, 0)};
    }
};

// A document's customer (客户资料) and supplier (供应商) as the lists name them: the header's
// column "<header>.客户" or "<header>.供应商", the party's name listed as "<party>.名称", the
// pattern bound as ":name" or ":supplier".
NamedParty customerParty(const QString &header = QStringLiteral("a"),
                         const QString &party = QStringLiteral("b"));
NamedParty supplierParty(const QString &header = QStringLiteral("a"),
                         const QString &party = QStringLiteral("b"));

// "listed LIKE placeholder" (ListFilters::like()); on SQLite, for a pattern that is neither empty
// nor "%", "(column in (select party.key as <column> from table as party where <name matches,
// read through the party's search tables>) and ((select name from table where key=column) LIKE
// placeholder))": the documents of the parties found, and the same test of each document by its
// party's row, which the paging splits (Model::openList) so that a rare name reads the documents
// of its few parties and a common one walks the list's order (a test of the listed party's name
// in the list's filter made SQLite test every party's name first). A document whose party is not
// on file is left out, as LIKE leaves out the missing name of a list that joins its party on the
// left.
QString
namedParty(Database &db, const NamedParty &party, const QString &pattern, QVariantMap &values);

} // namespace Server
