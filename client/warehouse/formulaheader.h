#pragma once

#include "fields.h"

#include <QList>
#include <QString>
#include <QStringList>

class QComboBox;
class QDateEdit;
class QGridLayout;
class QHBoxLayout;
class QLayout;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace Client {

class StorageLookups;

// The header of a colour formula, the boxes above its lines, as the formula editor and the
// restore of a formula copy show it: one table of fields from which the boxes are made, filled
// from a document, checked and read back, with the four kind buttons and the attachment list.
// The editor offers the values stored before in its free-text boxes, has the formula's date and
// takes the customer by name (the dialog opens the customer picker on Enter); the restore has
// plain text boxes and a list of the customers.
class FormulaHeader
{
public:
    enum Style { Editor, Restore };

    // One cell of a header grid: a caption with its box, and a button or label beside the box
    // when extra is given; or a row of controls (the kind buttons) over span cells.
    struct Cell
    {
        QString caption;
        QWidget *box = nullptr;
        QWidget *extra = nullptr;
        QLayout *row = nullptr;
        int span = 1;
    };

    static const QStringList &kinds(); // 色粉, 色母, 抽粒, 涂料
    // The elements of a formula's list row that its dialogs load, in the order of the row.
    static const Common::FieldList &rowElements();

    // Makes the boxes on dialog; the order they are made in is their Tab order.
    FormulaHeader(QWidget *dialog, Style style, StorageLookups &lookups);

    // Fills the lists (the editor: the values stored before; the restore: the customers) and
    // starts on the first category and kind, weights of 0 and today. Call after setupForm().
    void init();
    // Fills the boxes, the attachment list and the kind from a formula's document. A template
    // (the last formula confirmed) gives all but the number, the customer and the remark.
    void load(const QString &document, bool asTemplate = false);
    // The checks of the header on OK, in order; a refusal is shown over the dialog with the
    // focus on its box.
    bool checkInput();
    // Writes the elements in the order given: each box's text (the date as a date), 分类 the
    // kind, 多媒体 the attachment list, and 客户 the number of the named customer, left out when
    // there is no customer of that name.
    void write(QString &document, const Common::FieldList &elements) const;
    // Writes the row elements in their order, the customer as its number (客户) in place of its
    // name.
    void writeRow(QString &document) const;

    // Lays the cells out in the grid, three label and box pairs to a row.
    void layOut(QGridLayout *grid, const QList<Cell> &cells) const;
    // The cell of the field of element, with extra beside its box.
    Cell cell(const Common::Field &element, QWidget *extra = nullptr) const;
    // The cells of all fields, in the order of the table.
    QList<Cell> cells() const;
    // The kind buttons over span cells.
    Cell kindCell(int span) const;
    // The row of the kind buttons, for a dialog that adds a control after them.
    QHBoxLayout *kindRow() const { return m_kindRow; }

    QString kind() const;
    // Checks the button of kind (the first for a kind that is not one of the four).
    void setKind(const QString &kind);
    QList<QRadioButton *> kindButtons() const;

    // Opens the formula's attachment list; nothing while the number is blank.
    void editAttachments();

    QLineEdit *number() const { return m_number; }
    QLineEdit *realWeight() const { return m_realWeight; }
    QLineEdit *portion() const { return m_portion; }
    QWidget *customer() const { return m_customer; }
    QString customerName() const;
    void setCustomerName(const QString &name);

private:
    struct Field
    {
        QString element;
        QString caption;
        QWidget *box;
        bool fromTemplate = true;
    };

    const Field *field(const QString &element) const; // null when there is none
    QWidget *box(const QString &element) const;
    void writeElement(QString &document, const QString &element) const;
    void setValue(QWidget *box, const QString &value);
    bool refuse(QWidget *box, const QString &message);

    QWidget *m_dialog;
    Style m_style;
    StorageLookups &m_lookups;
    QString m_attachments;
    QList<Field> m_fields;
    QLineEdit *m_number;
    QComboBox *m_type;
    QComboBox *m_protection;
    QWidget *m_customer;
    QLineEdit *m_realWeight;
    QLineEdit *m_portion;
    QDateEdit *m_date = nullptr;
    QRadioButton *m_kinds[4];
    QHBoxLayout *m_kindRow;
};

} // namespace Client
