#pragma once

#include "database.h"

#include <QDate>
#include <QString>

namespace Server {

// Numbers of new documents. Every kind of document is named by the function code of the model
// that owns it and has its table, its number column and a two-letter prefix. A proposal is not
// stored: the document's own save refuses a number that exists (numberInUse).
namespace DocumentNumbers {

struct Kind
{
    int function;
    const char *table;
    const char *column;
    const char *prefix;
};

// Null for a function code that owns no numbered document.
const Kind *kind(int function);

enum class Style {
    Running, // prefix and a running number one above the largest, at least eight digits
    Dated,   // prefix, the day as yyyymmdd and a counter of at least three digits
    Server,  // the server's own numbering: every kind continues its largest number
};

// The next number of the kind, for the day today. Formulas (100016) with the dated style
// continue the given customer's own article numbers when that customer has current formulas.
// The proposal is never a number already in use. Throws DbError for a function code without a
// kind, and when the next number would not fit its column.
QString propose(Database &db,
                int function,
                Style style,
                const QDate &today,
                const QString &customer = QString());

// Whether a document of the kind already holds the number.
bool numberInUse(Database &db, int function, const QString &number);

// The text with its trailing digits raised by one, keeping their width at least ("A-7" -> "A-8",
// "X099" -> "X100", "9" -> "10", "AB" -> "AB1").
QString incrementTail(const QString &number);

} // namespace DocumentNumbers

} // namespace Server
