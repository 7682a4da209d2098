#pragma once

#include "forms/basicform.h"

#include <QList>
#include <QStringList>

#include <functional>

class QGridLayout;
class QLabel;

namespace Client {

class DocumentSave;
class StorageLookups;

// One field of an entry dialog: the element of the document, the control that edits it and how.
struct EntryField
{
    enum Control { Edit, Memo, EditCombo, ListCombo };
    enum Value {
        Text,       // the text as typed (not trimmed)
        IntegerOr1, // the text as an integer, 1 when it is not one
    };

    QString element; // document element, named like the server's column
    QString object;  // control name
    QString label;   // caption before the control
    Control control = Edit;
    Value value = Text;
    int maxLength = 0;       // characters; 0 for no limit
    bool required = false;   // may not be blank; marked with a red "*"
    QString requiredMessage; // shown when a required field is blank; none when empty
    QStringList items;       // fixed items of a drop-down list
    QString initialText;     // an edit's text, or the list item selected, of a new record
    // Fills an editable combo from the lookups; selectFirst then selects its first item.
    std::function<bool(StorageLookups &, QStringList &)> lookup;
    bool selectFirst = false;
};

// How an entry dialog places its fields: rows of label and control in the given number of
// columns, in the order of the named elements; fields not named follow in table order.
struct EntryLayout
{
    int columns = 2;
    QStringList order;
};

// The plain entry dialog: a modal dialog of labelled controls built from a field table. OK runs
// the required-field checks in table order (the first failure focuses its control and shows its
// message); the document is read back in table order after every close. A dialog with checks
// beyond the required fields overrides checkInput and runs the base checks first. With the
// screen's save (DocumentSave), OK sends the read-back and a refusal keeps the dialog open with
// everything typed, as in the document dialogs.
class EntryDialog : public BasicForm
{
    Q_OBJECT
public:
    EntryDialog(const QString &caption,
                const QList<EntryField> &fields,
                QWidget *parent = nullptr,
                const EntryLayout &placement = {});

    // Fills the controls from a document (an existing record).
    void loadFields(const QString &document);
    // Fills the controls of the elements the document gives (not empty) and leaves the others:
    // a new record started from what the user typed elsewhere (a name not on file).
    void loadGiven(const QString &document);
    // The document of the controls, emptied first, elements in table order; a dialog with
    // values beyond its fields adds them.
    virtual QString readFields() const;
    virtual bool checkInput();
    bool accepted() const { return m_accepted; }
    // The save of the screen that opened the dialog: OK sends the document through it.
    void setSave(DocumentSave *save) { m_save = save; }
    // The control of a document element (dialogs that wire their own handlers to it).
    QWidget *control(const QString &element) const;

    // Opens the dialog (empty for a new record, filled from document otherwise) with the
    // caller's save; document receives the read-back after every close; true only after OK with
    // the checks passed.
    static bool run(const QString &caption,
                    const QList<EntryField> &fields,
                    QString &document,
                    bool existing,
                    const QSize &size,
                    DocumentSave *save);

private:
    QWidget *createControl(const EntryField &field);
    void initControls();

    QList<EntryField> m_fields;
    QList<QWidget *> m_controls;
    DocumentSave *m_save = nullptr; // the screen's save, when it handed one over
    bool m_accepted = false;
};

} // namespace Client
