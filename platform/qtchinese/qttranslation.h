#pragma once

class QCoreApplication;

namespace QtChinese {

// Qt's own texts (standard buttons, file, font, colour, print and preview dialogs) in Chinese,
// as the programs' own texts are, with the few that Qt's translation lacks, and its dates (month
// and day names, date pickers, the file dialogs' modification dates) whatever the machine's
// locale; installed once per process; false when the translation is not installed.
bool install(QCoreApplication *application);

} // namespace QtChinese
