#pragma once

#include "documentdialog.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QComboBox;
class QLineEdit;

namespace Client {

// One box of a party document's line editor, in the order the editor shows them.
struct LineBox
{
    enum Type {
        Article,  // the article number (货号), followed by the "*" picker button
        Source,   // the number of the picked document, read-only: only the picker sets it
        Quantity, // a number above 0
        Price,    // any text; stored as its number
        Unit,     // the names of the units
        Choice,   // fixed items
    };

    Type type;
    QString field;          // the line column the box shows when a line is clicked
    QString object;         // the box's object name
    QString label;          // the caption before the box; none when empty
    bool newRow = false;    // the box starts the next row of the editor
    QStringList items = {}; // Choice: the items, the first selected
};

class PartyDocumentDialog;

// What makes one kind of party document: its header, captions, party, columns, line editor and
// the rules that turn a typed line into a stored one.
struct PartyDocumentKind
{
    DocumentDialogConfig document;
    QString newCaption;
    QString editCaption;
    QString partyElement;     // the header field of the party
    QString partyNameElement; // the element by which a listed document names its party
    QString partyMessage;     // when no party has the typed name
    bool (StorageLookups::*partyExists)(const QString &name) = nullptr;
    QStringList hiddenColumns;
    QList<LineBox> boxes;
    QStringList extraUnits;      // units the unit box offers beyond the unit table
    bool preferBaseUnit = false; // the unit box starts on the base unit unless that is the gram
    // The number of the picked document a line belongs to (the Source box shows it; without
    // one the article's tool tip does); empty when lines name no other document.
    QString sourceField;
    QStringList copiedFields; // the line's values taken from the row that findLine answers
    // Picks a row that names the article (货号) and the source.
    std::function<bool(QString &row)> pick;
    // The row the typed article (of the source document) stands for; false when there is none.
    std::function<bool(
        StorageLookups &, const QString &source, const QString &article, QString &row)>
        findLine;
    // True when another document of this kind holds the found line already (null: never).
    std::function<bool(StorageLookups &, const QString &row, const QString &number)> heldElsewhere;
    // The kind's own values of the line (quantity, unit, price, net weight ...); false after a
    // refusal.
    std::function<bool(PartyDocumentDialog &, const QString &row, QVariantMap &values)> lineValues;
    // Runs at the end of the constructor: the kind's own wiring and defaults.
    std::function<void(PartyDocumentDialog &)> setUp;
};

// The dialog of a party's document with article lines (customer returns, returns to suppliers,
// supplier quotes): the header from the kind's fields, the lines grid, and a line editor built
// from the kind's boxes with add, change and delete. A line must be complete, name an article
// that findLine knows, appear once and not be held by another document; OK wants lines and a
// known party.
class PartyDocumentDialog : public DocumentDialog
{
    Q_OBJECT
public:
    PartyDocumentDialog(const PartyDocumentKind &kind, const QString &caption, QWidget *parent);

    bool checkInput() override;

    void addLine(bool editing);
    bool checkLine();
    void pickLine();
    void lineSelected();

    QLineEdit *articleEdit() const { return m_article; }
    // The box that shows a line column; null when the kind has none.
    QLineEdit *lineEdit(const QString &field) const;
    QComboBox *lineCombo(const QString &field) const;
    QComboBox *unitCombo() const { return m_unit; }
    QString sourceNumber() const { return m_source; }
    void setSourceNumber(const QString &number);

    using DocumentDialog::lineUnitRatio;
    using DocumentDialog::unitRatio;

protected:
    void afterLinesLoaded() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layOut();

    const PartyDocumentKind &m_kind;
    QList<QWidget *> m_boxes; // in the order of the kind's boxes
    QLineEdit *m_article = nullptr;
    QComboBox *m_unit = nullptr;
    QString m_source;
};

// Run the kind's dialog on a new document, or on an existing one from its list.
bool newPartyDocument(const PartyDocumentKind &kind,
                      QString &document,
                      DocumentSave *save = nullptr);
bool editPartyDocument(const PartyDocumentKind &kind,
                       QString &document,
                       DocumentSave *save = nullptr);

} // namespace Client
