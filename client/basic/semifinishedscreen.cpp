/*
 * Provides the entry dialog for premixes and the list screen that opens it. The dialog is built
 * from a table of fields handed to EntryDialog; SemifinishedDialog adds the pick buttons, the
 * proposed article number and the checks between the three numbers. New and edit both go through
 * runDialog, which fills the boxes and then runs the dialog with the template shared in
 * clientState. The screen itself is configuration: semifinishedConfig passes the two entry
 * routines to ListScreen.
 */
#include "semifinishedscreen.h"

#include "clientstate.h"
#include "entryfields.h"
#include "materielfields.h"
#include "messages.h"
#include "models/storagelookups.h"
#include "paramdoc.h"
#include "registerfields.h"
#include "screens/pickers.h"
#include "widgets/numberbox.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace Common;

namespace Client {

using namespace EntryFields;
using namespace Common::Registers;

namespace {

// The order of the three ratio texts matters: the index of the chosen one goes to
// buildPremixNumber, which picks the affixes by it. Reordering them would give premixes the
// affixes of another ratio.
QList<EntryField> premixFields()
{
    return {
        required(Premix::Code, "Edit_Number", "货号：", NumberBox::Length, "货号不能为空！"),
        MaterielFields::colour(Premix::Colour, 20),
        list(Premix::Ratio,
             "Edit_Rate",
             "比例：",
             {QStringLiteral("十分之一"), QStringLiteral("百分之一"), QStringLiteral("千分之一")},
             QStringLiteral("十分之一")),
        required(Premix::MainPowder,
                 "Edit_OldNum",
                 "原粉货号：",
                 NumberBox::Length,
                 "原粉货号不能为空！"),
        required(Premix::SecondPowder,
                 "Edit_AddNum",
                 "附粉货号：",
                 NumberBox::Length,
                 "附粉货号不能为空！"),
        MaterielFields::range(Premix::Range),
        MaterielFields::category(Premix::Category),
        MaterielFields::protection(Premix::Protection),
        MaterielFields::leastStock(Premix::LeastStock),
        memo(Premix::Remark, "Edit_Remark", "备注：", 64),
    };
}

class SemifinishedDialog : public EntryDialog
{
public:
    // The member pointers are looked up in the initialiser list, which works because the
    // EntryDialog base is constructed before them. The fields looked up must therefore be in
    // premixFields.
    explicit SemifinishedDialog(const QString &caption)
        : EntryDialog(
            caption,
            premixFields(),
            QApplication::activeWindow(),
            EntryLayout{1, {Premix::Ratio, Premix::MainPowder, Premix::SecondPowder, Premix::Code}})
        , m_number(edit(Premix::Code))
        , m_base(edit(Premix::MainPowder))
        , m_added(edit(Premix::SecondPowder))
        , m_ratio(combo(Premix::Ratio))
    {
        resize(320, 458);
        MaterielFields::normalizeOnExit(edit(Premix::LeastStock));
        // editingFinished comes on Enter or on leaving the box, so the material is not looked up
        // at each keystroke.
        connect(m_base, &QLineEdit::editingFinished, this, [this] { baseNumberExit(); });
        addPickButton(m_base, "BtnSelFirst");
        addPickButton(m_added, "BtnSelSecond");
    }
    // The base number box finishes its editing when the window that holds it goes, after the
    // members here.
    ~SemifinishedDialog() override { m_base->disconnect(this); }

    // What a modify keeps cannot be changed.
    void setExisting()
    {
        // Disabled boxes keep the text loaded before, so the fixed values stay visible and can
        // still be read back.
        for (const Field &element : Premix::All) {
            if (element.fixed())
                control(element)->setEnabled(false);
        }
    }

    // The general checks run first, so a missing required number is reported as missing and not as
    // equal to another empty one. Then the three numbers are compared in pairs, and the first
    // clash keeps the dialog open.
    bool checkInput() override
    {
        if (!EntryDialog::checkInput())
            return false;
        // The texts are compared exactly as typed.
        const auto refuse = [this](QLineEdit *edit, const QString &message) {
            // The focus is moved before the message, so the user is in the box to correct once the
            // message closes.
            edit->setFocus();
            Messages::info(this, message);
            return false;
        };
        // The comparison is case-sensitive and keeps blanks: "A1" and "a1" pass as different
        // numbers, "A1" twice is refused.
        if (m_added->text() == m_base->text())
            return refuse(m_added, QStringLiteral("原粉货号不能与附粉货号相同！"));
        if (m_number->text() == m_base->text())
            return refuse(m_number, QStringLiteral("货号不能与原粉货号相同！"));
        if (m_number->text() == m_added->text())
            return refuse(m_number, QStringLiteral("货号不能与附粉货号相同！"));
        return true;
    }

private:
    QLineEdit *edit(const Field &element) const
    {
        // The cast is unchecked, so element must be a field shown in a line edit; combo() below
        // has the same rule for combo boxes.
        return static_cast<QLineEdit *>(control(element));
    }
    QComboBox *combo(const Field &element) const
    {
        return static_cast<QComboBox *>(control(element));
    }

    void addPickButton(QLineEdit *target, const char *name)
    {
        auto *button = new QPushButton(QStringLiteral("*"), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        button->setMaximumWidth(24);
        // The button goes directly behind its box: with the box at position 0 of the cell, it is
        // inserted at 1. Without a cell layout the insertion is skipped.
        if (QBoxLayout *cell = MaterielFields::cellOf(this, target))
            cell->insertWidget(cell->indexOf(target) + 1, button);
        connect(button, &QPushButton::clicked, this, [target] {
            // setExisting disables a fixed box but not the button beside it, so a click is ignored
            // here to keep the value unchanged.
            if (!target->isEnabled())
                return;
            QString row;
            if (!selectMateriel(row, 0, false))
                return;
            target->setText(ParamDoc::getParam(row, Materiel::Code));
            // setText does not emit editingFinished, so a base powder picked here is not looked up
            // at once. The focus goes to the box, and the lookup follows when editing there
            // finishes.
            target->setFocus();
        });
    }

    // A known raw material as base powder proposes the number and takes its marks.
    void baseNumberExit()
    {
        StorageLookups lookups;
        QString row;
        // An unknown number leaves the other boxes alone, so what the user typed for the premix is
        // kept.
        if (!lookups.findMateriel(m_base->text(), StorageLookups::Kinds::RawMaterials, true, row))
            return;
        // The proposal replaces a number already typed. It is built from the ratio chosen at this
        // moment; choosing another ratio later does not rebuild it until the base box finishes
        // editing again.
        NumberBox::setText(m_number, buildPremixNumber(m_ratio->currentIndex(), m_base->text()));
        for (const Field &element : {Premix::Range, Premix::Category}) {
            QComboBox *box = combo(element);
            // findText gives -1 for a value that is not in the list. The box is then deselected,
            // and an editable one emptied, so that the value of an earlier powder does not remain.
            const int index = box->findText(ParamDoc::getParam(row, element));
            box->setCurrentIndex(index);
            if (index < 0 && box->isEditable())
                box->setEditText(QString());
        }
        // Colour and protection are set as edit text, so a value missing from the list is taken
        // over as well.
        for (const Field &element : {Premix::Colour, Premix::Protection})
            combo(element)->setEditText(ParamDoc::getParam(row, element));
    }

    QLineEdit *m_number;
    QLineEdit *m_base;
    QLineEdit *m_added;
    QComboBox *m_ratio;
};

bool runDialog(const QString &caption, bool existing, QString &premix, DocumentSave *save)
{
    SemifinishedDialog dialog(caption);
    dialog.setSave(save);
    if (existing) {
        dialog.loadFields(premix);
        dialog.setExisting();
    } else if (!clientState().semifinishedTemplate.isEmpty()) {
        // The template is loaded without the three numbers, which belong to one premix and have to
        // be entered anew.
        dialog.loadFields(MaterielFields::withoutElements(
            clientState().semifinishedTemplate,
            {Premix::Code, Premix::MainPowder, Premix::SecondPowder}));
    }
    // Values handed in by the caller are loaded after the template, so that the template does not
    // overwrite them.
    if (!existing)
        dialog.loadGiven(premix);
    // New and edit share this ending, so an edited premix also becomes the template for the next
    // new one.
    return MaterielFields::runKeeping(dialog, premix, clientState().semifinishedTemplate);
}

ListScreenConfig semifinishedConfig()
{
    ListScreenConfig config = keyedList(QStringLiteral("配粉资料"),
                                        SemifinishedModel::FunctionCode,
                                        Premix::Id,
                                        Premix::Code,
                                        fieldNames(Premix::All));
    config.size = QSize(754, 494);
    config.newEntry = newSemifinished;
    config.editEntry = editSemifinished;
    return config;
}

} // namespace

QString buildPremixNumber(int ratioIndex, const QString &baseNumber)
{
    // Prefix and postfix by ratio.
    const FieldList &affixes = Option::Affixes;
    // A combo box without a selection has index -1, which ends here with an empty number. The
    // check also keeps the two at() calls below in range.
    if (ratioIndex < 0 || ratioIndex > 2)
        return QString();
    const QString &options = clientState().sysInfo;
    // Affixes holds prefix and postfix in pairs, so ratio n uses entries 2n and 2n+1. For ratio 1
    // and base "205" these are entries 2 and 3; with the options "B" and "X" the result is
    // "B205X".
    return ParamDoc::getParam(options, affixes.at(2 * ratioIndex)) + baseNumber
           + ParamDoc::getParam(options, affixes.at(2 * ratioIndex + 1));
}

bool newSemifinished(QString &premix, DocumentSave *save)
{
    return runDialog(QStringLiteral("新建配粉"), false, premix, save);
}

bool editSemifinished(QString &premix, DocumentSave *save)
{
    return runDialog(QStringLiteral("配粉修改"), true, premix, save);
}

SemifinishedScreen::SemifinishedScreen(QWidget *parent)
    : ListScreen(semifinishedConfig(), parent)
{
    setObjectName(QStringLiteral("frmSemifinished"));
}

} // namespace Client
