#pragma once

#include "fields.h"
#include "screens/entrydialog.h"

class QBoxLayout;
class QLineEdit;

namespace Client {

// Fields and helpers that the material and premix dialogs share; each field edits the element
// given, the material's or the premix's of the same name.
namespace MaterielFields {

// 颜色: the colours in use, the first selected.
EntryField colour(const Common::Field &element, int maxLength);
// 适用范围: "通用", "软胶", "硬胶", "搪胶", "通用" selected.
EntryField range(const Common::Field &element);
// 分类 and 环保: fixed items, then the values in use that are not among them, the first selected.
EntryField category(const Common::Field &element);
EntryField protection(const Common::Field &element);
// 最小库存: starts at the company's default least stock.
EntryField leastStock(const Common::Field &element);

// Runs the dialog: document receives its read-back, and so does last once it is accepted (the
// template of the next new record); true when accepted.
bool runKeeping(EntryDialog &dialog, QString &document, QString &last);
// The document with the named elements emptied (a template without its numbers).
QString withoutElements(QString document, const QStringList &elements);
// The box layout that holds control inside the dialog's layouts; null when there is none.
QBoxLayout *cellOf(QWidget *dialog, QWidget *control);
// Leaving the edit rewrites its text as an integer.
void normalizeOnExit(QLineEdit *edit);

} // namespace MaterielFields

} // namespace Client
