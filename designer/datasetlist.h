#pragma once

#include <QString>
#include <QStringList>

namespace Designer {

// The dataset names the designer offers: one name per line of a text file beside the program.
namespace DatasetList {

// The list file of a program: its file name with the extension replaced by ".txt".
QString pathFor(const QString &programFile);

// Reads the names. A missing or empty file gets "userdata" and "masterdata" and is written with
// them. False with a message for a line that is not a valid name (empty, blanks or other
// characters outside letters, digits and "_", or a digit first) or that repeats an earlier name
// (letter case ignored), and when the file cannot be read or written.
bool load(const QString &path, QStringList *names, QString *error);

bool isValidName(const QString &name);

} // namespace DatasetList

} // namespace Designer
