/*
 * Supplies the warehouse list by configuring SimpleListScreen with a two-field dialog for name and
 * description. The list hands its values to entry(), which unpacks them, calls newStoreHouse or
 * editStoreHouse and packs the texts again. Both of these run the same dialog through runDialog
 * and can also be called directly with plain strings.
 */
#include "storehousescreen.h"

#include "dialogrunner.h"
#include "entryfields.h"
#include "models/storehousemodel.h"
#include "registerfields.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

namespace Client {

using namespace EntryFields;
using namespace Common::Registers;

namespace {

// A blank name keeps the dialog open without a message; Enter in the description confirms.
class StoreHouseDialog : public EntryDialog
{
public:
    explicit StoreHouseDialog(const QString &caption)
        : EntryDialog(caption,
                      {required(Warehouse::Name, "Edit_Name", "仓库名：", 16, ""),
                       text(Warehouse::Remark, "Edit_Remark", "描述：", 64)},
                      QApplication::activeWindow(),
                      EntryLayout{1, {}})
    {
        resize(320, 135);
        auto *remark = static_cast<QLineEdit *>(control(Warehouse::Remark));
        // The box's earlier wiring is removed before Enter gets its new action, so this has to
        // stay ahead of the connect.
        unwire(remark);
        connect(remark, &QLineEdit::returnPressed, this, [this] {
            // Enter clicks the OK button itself, so it takes the same path as the mouse. The
            // button is found by its object name when the key is pressed.
            findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
        });
    }
};

bool runDialog(
    const QString &caption, bool existing, QString &name, QString &remark, DocumentSave *save)
{
    StoreHouseDialog dialog(caption);
    dialog.setSave(save);
    auto *nameEdit = static_cast<QLineEdit *>(dialog.control(Warehouse::Name));
    auto *remarkEdit = static_cast<QLineEdit *>(dialog.control(Warehouse::Remark));
    if (existing) {
        nameEdit->setText(name);
        remarkEdit->setText(remark);
        // A disabled box still returns its text, so the name comes back unchanged below.
        nameEdit->setEnabled(false);
    }
    DialogRunner::exec(&dialog);
    // The texts are read back after a cancel too; the caller must go by the return value, not by
    // changed strings.
    name = nameEdit->text();
    remark = remarkEdit->text();
    return dialog.accepted();
}

bool entry(QStringList &values, bool existing, DocumentSave *save)
{
    // Position 0 is the name and 1 the description, so Warehouse::All has to list them in this
    // order.
    QString name = values.value(0);
    QString remark = values.value(1);
    const bool accepted
        = existing ? editStoreHouse(name, remark, save) : newStoreHouse(name, remark, save);
    values = {name, remark};
    return accepted;
}

SimpleListConfig storeHouseConfig()
{
    SimpleListConfig config;
    config.caption = QStringLiteral("仓库资料");
    config.functionCode = StoreHouseModel::FunctionCode;
    // numberField is left unset, so both values are sent as text.
    config.fields = fieldNames(Warehouse::All);
    config.size = QSize(480, 282);
    config.newEntry = [](QStringList &values, DocumentSave *save) {
        return entry(values, false, save);
    };
    config.editEntry = [](QStringList &values, DocumentSave *save) {
        return entry(values, true, save);
    };
    return config;
}

} // namespace

bool newStoreHouse(QString &name, QString &remark, DocumentSave *save)
{
    // Whatever the caller passes in is dropped, so the strings serve only as output here;
    // editStoreHouse also reads them to fill the boxes.
    name.clear();
    remark.clear();
    return runDialog(QStringLiteral("新建仓库"), false, name, remark, save);
}

bool editStoreHouse(QString &name, QString &remark, DocumentSave *save)
{
    return runDialog(QStringLiteral("仓库修改"), true, name, remark, save);
}

StoreHouseScreen::StoreHouseScreen(QWidget *parent)
    : SimpleListScreen(storeHouseConfig(), parent)
{
    setObjectName(QStringLiteral("frmStoreHouse"));
}

} // namespace Client
