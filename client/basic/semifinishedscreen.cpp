#include "semifinishedscreen.h"

#include "clientstate.h"
#include "dialogrunner.h"
#include "entryfields.h"
#include "materielfields.h"
#include "messages.h"
#include "models/storagelookups.h"
#include "paramdoc.h"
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

namespace {

QList<EntryField> premixFields()
{
    return {
        required("货号", "Edit_Number", "货号：", NumberBox::Length, "货号不能为空！"),
        MaterielFields::colour(20),
        list("比例",
             "Edit_Rate",
             "比例：",
             {QStringLiteral("十分之一"), QStringLiteral("百分之一"), QStringLiteral("千分之一")},
             QStringLiteral("十分之一")),
        required("原粉货号", "Edit_OldNum", "原粉货号：", NumberBox::Length, "原粉货号不能为空！"),
        required("附粉货号", "Edit_AddNum", "附粉货号：", NumberBox::Length, "附粉货号不能为空！"),
        MaterielFields::range(),
        MaterielFields::category(),
        MaterielFields::protection(),
        MaterielFields::leastStock(),
        memo("备注", "Edit_Remark", "备注：", 64),
    };
}

class SemifinishedDialog : public EntryDialog
{
public:
    explicit SemifinishedDialog(const QString &caption)
        : EntryDialog(caption,
                      premixFields(),
                      QApplication::activeWindow(),
                      EntryLayout{1,
                                  {QStringLiteral("比例"),
                                   QStringLiteral("原粉货号"),
                                   QStringLiteral("附粉货号"),
                                   QStringLiteral("货号")}})
        , m_number(edit("货号"))
        , m_base(edit("原粉货号"))
        , m_added(edit("附粉货号"))
        , m_ratio(combo("比例"))
    {
        resize(320, 458);
        MaterielFields::normalizeOnExit(edit("最小库存"));
        connect(m_base, &QLineEdit::editingFinished, this, [this] { baseNumberExit(); });
        addPickButton(m_base, "BtnSelFirst");
        addPickButton(m_added, "BtnSelSecond");
    }

    void setExisting()
    {
        for (const char *element : {"比例", "原粉货号", "附粉货号", "分类", "适用范围"})
            control(QString::fromUtf8(element))->setEnabled(false);
    }

    bool checkInput() override
    {
        if (!EntryDialog::checkInput())
            return false;
        // The texts are compared exactly as typed.
        const auto refuse = [this](QLineEdit *edit, const QString &message) {
            edit->setFocus();
            Messages::info(this, message);
            return false;
        };
        if (m_added->text() == m_base->text())
            return refuse(m_added, QStringLiteral("原粉货号不能与附粉货号相同！"));
        if (m_number->text() == m_base->text())
            return refuse(m_number, QStringLiteral("货号不能与原粉货号相同！"));
        if (m_number->text() == m_added->text())
            return refuse(m_number, QStringLiteral("货号不能与附粉货号相同！"));
        return true;
    }

private:
    QLineEdit *edit(const char *element) const
    {
        return static_cast<QLineEdit *>(control(QString::fromUtf8(element)));
    }
    QComboBox *combo(const char *element) const
    {
        return static_cast<QComboBox *>(control(QString::fromUtf8(element)));
    }

    void addPickButton(QLineEdit *target, const char *name)
    {
        auto *button = new QPushButton(QStringLiteral("*"), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        button->setMaximumWidth(24);
        if (QBoxLayout *cell = MaterielFields::cellOf(this, target))
            cell->insertWidget(cell->indexOf(target) + 1, button);
        connect(button, &QPushButton::clicked, this, [target] {
            if (!target->isEnabled())
                return;
            QString row;
            if (!selectMateriel(row, 0, false))
                return;
            target->setText(ParamDoc::getParam(row, QStringLiteral("货号")));
            target->setFocus();
        });
    }

    // A known raw material as base powder proposes the number and takes its marks.
    void baseNumberExit()
    {
        StorageLookups lookups;
        QString row;
        if (!lookups.findMateriel(m_base->text(), StorageLookups::Kinds::RawMaterials, true, row))
            return;
        NumberBox::setText(m_number, buildPremixNumber(m_ratio->currentIndex(), m_base->text()));
        for (const char *element : {"适用范围", "分类"}) {
            QComboBox *box = combo(element);
            const int index = box->findText(ParamDoc::getParam(row, QString::fromUtf8(element)));
            box->setCurrentIndex(index);
            if (index < 0 && box->isEditable())
                box->setEditText(QString());
        }
        combo("颜色")->setEditText(ParamDoc::getParam(row, QStringLiteral("颜色")));
        combo("环保")->setEditText(ParamDoc::getParam(row, QStringLiteral("环保")));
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
        dialog.loadFields(MaterielFields::withoutElements(
            clientState().semifinishedTemplate,
            {QStringLiteral("货号"), QStringLiteral("原粉货号"), QStringLiteral("附粉货号")}));
    }
    DialogRunner::exec(&dialog);
    premix = dialog.readFields();
    if (dialog.accepted())
        clientState().semifinishedTemplate = premix;
    return dialog.accepted();
}

ListScreenConfig semifinishedConfig()
{
    ListScreenConfig config;
    config.caption = QStringLiteral("配粉资料");
    config.functionCode = SemifinishedModel::FunctionCode;
    config.keyField = QStringLiteral("物料编号");
    config.nameField = QStringLiteral("货号");
    config.hiddenFields = {QStringLiteral("物料编号")};
    for (const char *field : {"货号",
                              "颜色",
                              "原粉货号",
                              "附粉货号",
                              "适用范围",
                              "分类",
                              "环保",
                              "比例",
                              "最小库存",
                              "备注"})
        config.editFields.append(QString::fromUtf8(field));
    config.deleteFields = {QStringLiteral("物料编号"), QStringLiteral("货号")};
    config.size = QSize(754, 494);
    config.newEntry = newSemifinished;
    config.editEntry = editSemifinished;
    return config;
}

} // namespace

QString buildPremixNumber(int ratioIndex, const QString &baseNumber)
{
    static const char *const affixes[][2] = {{"TenPrefix", "TenPostfix"},
                                             {"HundredPrefix", "HundredPostfix"},
                                             {"KiloPrefix", "KiloPostfix"}};
    if (ratioIndex < 0 || ratioIndex > 2)
        return QString();
    const QString &options = clientState().sysInfo;
    return ParamDoc::getParam(options, QString::fromLatin1(affixes[ratioIndex][0])) + baseNumber
           + ParamDoc::getParam(options, QString::fromLatin1(affixes[ratioIndex][1]));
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
