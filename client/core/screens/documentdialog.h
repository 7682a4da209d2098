#pragma once

#include "commandmodel.h"
#include "forms/basicdbform.h"
#include "models/storagelookups.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTableView;

namespace Client {

class DataSetModel;
class GridModel;

// One header value of a document dialog.
struct DocumentField
{
    enum Control {
        Number,    // read-only document number, filled by the "*" button of a new document
        ListCombo, // drop-down list of fixed items or of a lookup
        Party,     // editable combo of names; travels as the number of the named party
        Edit,
        Date, // date picker, on today for a new document
    };

    QString element;
    QString object;
    QString label;
    Control control = Edit;
    int maxLength = 0;
    QStringList items;                                           // fixed items of a list
    std::function<bool(StorageLookups &, QStringList &)> lookup; // items from the server
    bool preferDefaultWarehouse = false; // select the warehouse last used when listed
    // Party: the row of a name (its 编号 is sent); a name without a row leaves the element out.
    std::function<bool(StorageLookups &, const QString &, QString &)> findParty;
    bool fixedOnEdit = false; // disabled when an existing document is edited
};

// One header field of a document dialog's field table.
inline DocumentField documentField(const QString &element,
                                   const char *object,
                                   const char *label,
                                   DocumentField::Control control,
                                   int maxLength = 0)
{
    DocumentField f;
    f.element = element;
    f.object = QString::fromLatin1(object);
    f.label = QString::fromUtf8(label);
    f.control = control;
    f.maxLength = maxLength;
    return f;
}

// Party fields that list and find the suppliers, or the customers.
inline DocumentField supplierField(const QString &element, const char *object, const char *label)
{
    DocumentField f = documentField(element, object, label, DocumentField::Party);
    f.lookup = &StorageLookups::getSupplierNames;
    f.findParty = &StorageLookups::findSupplier;
    return f;
}

inline DocumentField customerField(const QString &element, const char *object, const char *label)
{
    DocumentField f = documentField(element, object, label, DocumentField::Party);
    f.lookup = &StorageLookups::getCustomerNames;
    f.findParty = &StorageLookups::findCustomer;
    return f;
}

// A drop-down list of the warehouses that starts on the warehouse last used.
inline DocumentField warehouseField(const QString &element, const char *object, const char *label)
{
    DocumentField f = documentField(element, object, label, DocumentField::ListCombo);
    f.lookup = &StorageLookups::getStoreHouseNames;
    f.preferDefaultWarehouse = true;
    return f;
}

// The remark (备注) and the date of a document's header, as every kind shows them.
inline DocumentField remarkField(const QString &element)
{
    return documentField(element, "Edit_ReMark", "备注：", DocumentField::Edit, 64);
}

inline DocumentField dateField(const QString &element)
{
    return documentField(element, "frmDateTime", "日期：", DocumentField::Date);
}

// The save of the screen that opens an entry dialog, which the screen hands to the dialog it
// creates: OK then sends the document through it once the checks pass, and the dialog closes only
// when the server took the document; a refusal is shown and the dialog stays open with everything
// typed. A dialog without a save closes on OK and leaves the sending to its caller.
class DocumentSave
{
public:
    using Save = std::function<bool(const QString &document, QString &reply)>;
    using Routine = std::function<bool(QString &document, DocumentSave *save)>;

    explicit DocumentSave(Save save);
    DocumentSave(const DocumentSave &) = delete;
    DocumentSave &operator=(const DocumentSave &) = delete;

    // True once a dialog sent the document through this save and the server took it.
    bool saved() const { return m_saved; }

    bool send(const QString &document, QString &reply);
    // Runs an entry routine with a save that sends through send; when no dialog sent the document
    // (the routine handed the save to none), it is sent here. A refusal is shown over parent.
    // True once the document is saved; false when the routine was cancelled or the document
    // refused.
    static bool enter(QWidget *parent, const Routine &routine, QString &document, const Save &send);
    // OK of a dialog that may hold a save: sends the document through save when there is one and
    // shows a refusal over dialog. True when the dialog may close.
    static bool sendFrom(DocumentSave *save, QWidget *dialog, const QString &document);

private:
    Save m_save;
    bool m_saved = false;
};

// What a document dialog needs to know of its kind.
struct DocumentDialogConfig
{
    // A kind named by its number element: the number heads the fields ("<number>："), and a blank
    // number is refused with "<number>不能为空！".
    static DocumentDialogConfig
    of(int functionCode, const QString &numberElement, const QString &linesElement);

    int functionCode = 0;
    QString linesElement;        // the element that carries the lines packet (the detail table)
    QString numberElement;       // the document number element
    QString numberMessage;       // message when the number is blank
    QList<DocumentField> fields; // header values, in the order the document carries them
    QSize size{641, 422};
};

// The document entry dialog: header controls from a field table, the document's lines in a
// local dataset edited by the kind's line editor, the document number from the server by the
// "*" button, checks in a fixed order on OK, and a read-back after every close that hands the
// caller one document in which all lines travel as one element holding the lines' data packet.
class DocumentDialog : public BasicDBForm
{
    Q_OBJECT
public:
    DocumentDialog(const DocumentDialogConfig &config, QWidget *parent = nullptr);
    ~DocumentDialog() override;

    // Fills the header from a document and loads the stored lines of its number; the controls
    // that may not change are disabled.
    void loadDocument(const QString &document);
    void loadLines(const QString &number);
    virtual QString readDocument();
    // Runs the checks; true when OK may close the dialog.
    virtual bool checkInput();
    // OK: the checks, then the screen's save when it was handed one; the dialog closes only
    // when both passed, and then remembers its defaults.
    void confirm();
    bool accepted() const { return m_accepted; }
    // The save of the screen that opened the dialog: OK sends the document through it.
    void setSave(DocumentSave *save) { m_save = save; }

    // Fetches the next number from the server (new documents only).
    void fetchNumber();
    void deleteSelectedLines();
    // The duplicate rule: a document holds each article (物料编号) at most once; a changed line
    // may keep its own article.
    bool lineIsNew(const QString &row, bool editing) const;
    // The line editor's standing refusals: an incomplete line (资料录入不完整！) and a line whose
    // article the document holds already; each answers whether the line may be stored.
    bool lineComplete(bool complete);
    bool lineUnique(const QString &row, bool editing);

    QWidget *control(const QString &element) const;
    QComboBox *combo(const QString &element) const;
    QLineEdit *edit(const QString &element) const;
    QDateEdit *dateEdit(const QString &element) const;
    DataSetModel *lines() const { return m_lines; }
    QTableView *linesGrid() const { return m_grid; }
    CommandModel &model() { return *m_model; }
    StorageLookups &lookups() { return m_lookups; }

protected:
    // The area under the lines grid that the kind fills with its line editor; the kind then
    // calls finishSetup() at the end of its constructor.
    QGridLayout *lineArea() const { return m_lineArea; }
    void finishSetup();
    // Writes what the kind keeps for the next document (last warehouse, customer, template);
    // runs only when the document was confirmed, so Cancel changes nothing.
    virtual void rememberDefaults(const QString &document) { Q_UNUSED(document) }
    // Runs after the lines are (re)loaded: the kind hides its columns.
    virtual void afterLinesLoaded() {}
    // Adds the kind's own elements to the lines request (beyond the document number).
    virtual void addLinesRequestElements(QString &request) const { Q_UNUSED(request) }
    // Shows the message, focuses the control and answers false.
    bool refuse(QWidget *focus, const QString &message);
    // The refusal of a party name that is not on file: when the kind's entry routine is
    // registered the message asks whether to add a party, and a party saved there is listed and
    // chosen, so that nothing typed is lost for want of it. Answers false.
    bool refuseParty(const QString &element, const QString &message, const QString &routine);
    void initHeader();
    int currentLine() const;
    // The one selected line that a click loads into the line editor; -1 unless exactly one line
    // is selected.
    int singleSelectedLine() const;
    // True when the document holds at least one line.
    bool hasLines() const;
    // The names of the units, for the line editor's unit box; the base unit, which lines carry
    // whether or not the unit table lists it, is always among them.
    QStringList unitNames();

    // The line editor's commands 添加明细, 修改 and 删除.
    struct LineCommands
    {
        QPushButton *add;
        QPushButton *change;
        QPushButton *remove;
    };
    // Makes the line commands: add and change call addLine(false) and addLine(true), delete
    // removes the selected lines. Lines are typed in a run: after each command focus (when
    // given) has the focus again.
    LineCommands makeLineCommands(const std::function<void(bool)> &addLine, QWidget *focus);
    // The line commands in a row of their own, right-aligned, for a place under the line editor:
    // in the editor's grid columns each would take the width of the box above it.
    static QHBoxLayout *lineCommandRow(const LineCommands &commands);
    // Appends the line, or when editing with a current line, overwrites that line's values.
    void storeLine(const QVariantMap &values, bool editing);
    // The ratio (比率) of the named unit to the base unit (1 for the base unit itself when the
    // unit table does not list it); fallback when there is no such unit.
    double unitRatio(const QString &unitName, double fallback);
    // The ratio of the unit a line is stored with; false, with the incomplete-line refusal, when
    // no unit is chosen or the unit has no ratio, so that no line is stored with an empty unit
    // or a net weight of 0 for want of its unit.
    bool lineUnitRatio(const QString &unitName, double &ratio);

private:
    DocumentDialogConfig m_config;
    std::unique_ptr<CommandModel> m_model;
    StorageLookups m_lookups;
    DataSetModel *m_lines;
    GridModel *m_gridModel;
    QTableView *m_grid;
    QList<QWidget *> m_controls;
    QPushButton *m_numberButton = nullptr;
    QGridLayout *m_lineArea;
    DocumentSave *m_save = nullptr; // the screen's save, when it handed one over
    bool m_accepted = false;
};

// Runs a document dialog, filled as its caller wants it, modally with the caller's save; document
// receives the read-back after every close; true only after OK with the checks passed.
bool execDocumentDialog(DocumentDialog &dialog, QString &document, DocumentSave *save);
// As execDocumentDialog, the dialog new (empty) or existing (filled from document).
bool runDocumentDialog(DocumentDialog &dialog,
                       QString &document,
                       bool existing,
                       DocumentSave *save);
// Runs a document dialog on an existing document from a list, which names the party under
// nameElement; the dialog selects the party (element) by that name.
bool runDocumentDialogByPartyName(DocumentDialog &dialog,
                                  QString &document,
                                  const QString &element,
                                  const QString &nameElement,
                                  DocumentSave *save);

} // namespace Client
