/*
 * Runs the list of units of measure and the dialog that adds or changes one. The list hands its
 * values as a string list to entry, which splits them and goes through newUnit or editUnit to
 * runDialog; the texts and the accepted flag come back the same way. Both routines share
 * UnitDialog and differ in the caption and in whether given values are put in and partly locked.
 */
#include "unitsscreen.h"

#include "clientstate.h"
#include "dialogrunner.h"
#include "entryfields.h"
#include "models/unitsmodel.h"
#include "registerfields.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

namespace Client {

using namespace EntryFields;
using namespace Common::Registers;

namespace {

// Name and ratio are required; typing the ratio (with a name) writes the conversion into the
// description, e.g. 1公斤=1000克; Enter in the description confirms.
class UnitDialog : public EntryDialog
{
public:
    explicit UnitDialog(const QString &caption)
        : EntryDialog(caption,
                      {required(Unit::Name, "Edit_Name", "名称：", 4, "名称不能为空！"),
                       required(Unit::Ratio, "Edit_Scale", "比率：", 0, "比例不能为空！"),
                       text(Unit::Remark, "Edit_Remark", "描述：", 64)},
                      QApplication::activeWindow(),
                      EntryLayout{1, {}})
    {
        resize(320, 168);
        // The casts are unchecked, so these three fields must stay kinds whose control is a
        // QLineEdit.
        m_name = static_cast<QLineEdit *>(control(Unit::Name));
        m_ratio = static_cast<QLineEdit *>(control(Unit::Ratio));
        m_remark = static_cast<QLineEdit *>(control(Unit::Remark));
        unwire(m_remark);
        connect(m_remark, &QLineEdit::returnPressed, this, [this] {
            // Clicks the button rather than closing the dialog, so Enter takes the same path as
            // the mouse. The button is found by its object name, which therefore has to remain
            // BtnOk.
            findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
        });
        // Only a change of the ratio rewrites the description, and it replaces whatever was typed
        // there. Changing the name alone leaves the description as it is until the ratio changes
        // again. The signal also fires for setText, not just for typing.
        connect(m_ratio, &QLineEdit::textChanged, this, [this] {
            if (m_name->text().trimmed().isEmpty() || m_ratio->text().trimmed().isEmpty())
                return;
            m_remark->setText(QStringLiteral("1") + m_name->text() + QStringLiteral("=")
                              + m_ratio->text() + clientState().baseUnit);
        });
    }

    QLineEdit *m_name;
    QLineEdit *m_ratio;
    QLineEdit *m_remark;
};

bool runDialog(const QString &caption,
               bool existing,
               QString &name,
               QString &ratio,
               QString &remark,
               DocumentSave *save)
{
    UnitDialog dialog(caption);
    dialog.setSave(save);
    if (existing) {
        // Name and ratio first, so that the stored description is the one shown.
        dialog.m_name->setText(name);
        dialog.m_ratio->setText(ratio);
        dialog.m_remark->setText(remark);
        // With name and ratio locked, the description is the only text that can change in an
        // existing unit, and the handler on the ratio stays quiet.
        dialog.m_name->setEnabled(false);
        dialog.m_ratio->setEnabled(false);
    }
    DialogRunner::exec(&dialog);
    name = dialog.m_name->text();
    ratio = dialog.m_ratio->text();
    remark = dialog.m_remark->text();
    return dialog.accepted();
}

bool entry(QStringList &values, bool existing, DocumentSave *save)
{
    // value() gives an empty string for a missing position, so a list shorter than three entries
    // is accepted.
    QString name = values.value(0);
    QString ratio = values.value(1);
    QString remark = values.value(2);
    const bool accepted
        = existing ? editUnit(name, ratio, remark, save) : newUnit(name, ratio, remark, save);
    // The list always leaves with three entries, in the order they were read above, after a cancel
    // too.
    values = {name, ratio, remark};
    return accepted;
}

SimpleListConfig unitsConfig()
{
    SimpleListConfig config;
    config.caption = QStringLiteral("计量单位");
    config.functionCode = UnitsModel::FunctionCode;
    config.fields = fieldNames(Unit::All);
    config.numberField = Unit::Ratio;
    config.size = QSize(526, 282);
    // The two lambdas fit the shared entry routine to the signature the list expects; only the
    // flag for an existing unit differs.
    config.newEntry = [](QStringList &values, DocumentSave *save) {
        return entry(values, false, save);
    };
    config.editEntry = [](QStringList &values, DocumentSave *save) {
        return entry(values, true, save);
    };
    return config;
}

} // namespace

bool newUnit(QString &name, QString &ratio, QString &remark, DocumentSave *save)
{
    name.clear();
    ratio.clear();
    remark.clear();
    return runDialog(QStringLiteral("新建计量单位"), false, name, ratio, remark, save);
}

bool editUnit(QString &name, QString &ratio, QString &remark, DocumentSave *save)
{
    return runDialog(QStringLiteral("计量单位修改"), true, name, ratio, remark, save);
}

UnitsScreen::UnitsScreen(QWidget *parent)
    : SimpleListScreen(unitsConfig(), parent)
{
    setObjectName(QStringLiteral("frmUnits"));
}

} // namespace Client
