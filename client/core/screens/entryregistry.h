#pragma once

#include <QString>

#include <functional>

namespace Client {

class DocumentSave;

// Entry routines that one screen opens on behalf of another (the material picker's "新增物料",
// the price pickers of document dialogs). A routine takes the caller's document and the caller's
// save (null for none), which it hands to the dialog it opens, and answers true after OK; screens
// register theirs when the program starts, and a caller whose routine is not registered offers
// nothing.
namespace EntryRegistry {

using Routine = std::function<bool(QString &document, DocumentSave *save)>;

struct Entry
{
    Routine routine;
    int functionCode = 0; // the kind whose add command sends a new record's document
};

void add(const QString &name, Routine routine, int functionCode = 0);
Entry find(const QString &name);

// Names of the routines.
inline const QString NewMateriel = QStringLiteral("NewMateriel");
inline const QString NewSemifinished = QStringLiteral("NewSemifinished");
inline const QString NewSupplier = QStringLiteral("NewSupplier");
inline const QString NewFinished = QStringLiteral("NewFinished");
inline const QString NewProduction = QStringLiteral("NewProduction");
inline const QString SelectSupplierQuote = QStringLiteral("SelectSupplierQuote");

} // namespace EntryRegistry

} // namespace Client
