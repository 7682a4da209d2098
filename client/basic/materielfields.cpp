/*
 * Builds the entry fields that material dialogs have in common and holds the small routines around
 * running such a dialog. The combo fields join a fixed list with values asked from the storage
 * lookups, while the least stock field takes its start value from the options in the client state.
 * runKeeping shows a dialog and hands back its contents as a parameter document, and
 * withoutElements blanks parts of such a document before it serves as a template.
 */
#include "materielfields.h"

#include "clientstate.h"
#include "dialogrunner.h"
#include "entryfields.h"
#include "forms/basicform.h"
#include "models/storagelookups.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "registerfields.h"

#include <QBoxLayout>
#include <QLineEdit>

using namespace Common;

namespace Client {

namespace MaterielFields {

namespace {

// Fixed items followed by the values in use not yet among them.
std::function<bool(StorageLookups &, QStringList &)> valuesInUse(const QString &column,
                                                                 QStringList fixed)
{
    // column and fixed are captured by value, because the lookup runs after this function has
    // returned.
    return [column, fixed](StorageLookups &model, QStringList &list) {
        QStringList values;
        const bool found = model.getMaterielFieldValues(values, column);
        for (const QString &value : std::as_const(values)) {
            // Both tests are needed: fixed items are offered already, and list may hold the value
            // from an earlier pass. With "颜料" fixed and "颜料", "A", "A" in use, a single "A" is
            // appended.
            if (!fixed.contains(value) && !list.contains(value))
                list.append(value);
        }
        return found;
    };
}

EntryField fixedAndInUse(
    const Field &element, const char *object, const char *label, int maxLength, QStringList items)
{
    EntryField field
        = EntryFields::combo(element, object, label, maxLength, valuesInUse(element, items), true);
    // The lookup above was given the same items and leaves them out. Passing a list to only one of
    // the two would show its items twice or not at all.
    field.items = items;
    return field;
}

QBoxLayout *findCell(QLayout *layout, QWidget *control)
{
    if (!layout)
        return nullptr;
    // indexOf sees direct items only, hence the recursion below. A control held directly by a
    // layout that is not a box, such as a grid, yields null for this branch.
    if (layout->indexOf(control) >= 0)
        return qobject_cast<QBoxLayout *>(layout);
    // Widget and spacer items have no layout of their own and return null at the first check, so
    // layouts inside child widgets are not entered.
    for (int i = 0; i < layout->count(); ++i) {
        if (QBoxLayout *found = findCell(layout->itemAt(i)->layout(), control))
            return found;
    }
    return nullptr;
}

} // namespace

EntryField colour(const Field &element, int maxLength)
{
    return fixedAndInUse(element, "Edit_Color", "颜色：", maxLength, {});
}

EntryField range(const Field &element)
{
    return EntryFields::list(element,
                             "Edit_Type",
                             "适用范围：",
                             {QStringLiteral("通用"),
                              QStringLiteral("软胶"),
                              QStringLiteral("硬胶"),
                              QStringLiteral("搪胶")},
                             QStringLiteral("通用"));
}

EntryField category(const Field &element)
{
    return fixedAndInUse(element,
                         "Edit_Class",
                         "分类：",
                         8,
                         {QStringLiteral("颜料"),
                          QStringLiteral("染料"),
                          QStringLiteral("助剂"),
                          QStringLiteral("其它")});
}

EntryField protection(const Field &element)
{
    return fixedAndInUse(element,
                         "Edit_Protection",
                         "环保：",
                         128,
                         {QStringLiteral("ROHS"),
                          QStringLiteral("6P"),
                          QStringLiteral("REACH"),
                          QStringLiteral("PAHS"),
                          QStringLiteral("无卤")});
}

EntryField leastStock(const Field &element)
{
    EntryField field = EntryFields::text(element, "Edit_Alarm", "最小库存：", 32);
    // The default least stock as the field's exit normaliser would leave it: 0 while the
    // company options were never saved, since the server cannot store an empty least stock.
    const QString fallback
        = ParamDoc::getParam(clientState().sysInfo, Registers::Option::LeastStock).trimmed();
    field.initialText = QString::number(NumberText::toIntDef(fallback, 0));
    return field;
}

bool runKeeping(EntryDialog &dialog, QString &document, QString &last)
{
    DialogRunner::exec(&dialog);
    // The read-back happens after a cancel too, so the caller's document changes either way; last
    // changes only on acceptance.
    document = dialog.readFields();
    if (dialog.accepted())
        last = document;
    return dialog.accepted();
}

QString withoutElements(QString document, const QStringList &elements)
{
    for (const QString &element : elements)
        ParamDoc::setParam(document, element, QString());
    return document;
}

QBoxLayout *cellOf(QWidget *dialog, QWidget *control)
{
    return findCell(dialog->layout(), control);
}

void normalizeOnExit(QLineEdit *edit)
{
    // edit is also the context object, so the connection ends with it and the captured pointer
    // cannot outlive it.
    QObject::connect(
        edit, &QLineEdit::editingFinished, edit, [edit] { BasicForm::normalizeIntegerEdit(edit); });
}

} // namespace MaterielFields

} // namespace Client
