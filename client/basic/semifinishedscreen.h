#pragma once

#include "models/semifinishedmodel.h"
#include "screens/listscreen.h"

namespace Client {

// Entry routines of the premix dialog. A new premix starts from the last premix dialog closed
// (without its three article numbers); every close keeps the read-back as that template. An
// existing premix keeps its ratio, powders, class and range.
bool newSemifinished(QString &premix, DocumentSave *save = nullptr);
bool editSemifinished(QString &premix, DocumentSave *save = nullptr);

// The premix's article number: the ratio's prefix, the base powder's number and the ratio's
// postfix from the company options (ratio 0 ten, 1 hundred, 2 thousand); empty for any other.
QString buildPremixNumber(int ratioIndex, const QString &baseNumber);

class SemifinishedScreen : public ListScreen
{
    Q_OBJECT
public:
    explicit SemifinishedScreen(QWidget *parent = nullptr);
};

} // namespace Client
