#pragma once

class QCoreApplication;

namespace Common {

// Qt's own texts (standard buttons, file, font, colour, print and preview dialogs) in Chinese,
// as the programs' own texts are, with the few that Qt's translation lacks; installed once per
// process; false when the translation is not installed.
bool installChineseQtTexts(QCoreApplication *application);

} // namespace Common
