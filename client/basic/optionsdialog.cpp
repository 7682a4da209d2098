/*
 * Lets the user edit the client's own options together with a few system-wide ones. The
 * constructor builds the rows from two tables, showEvent fills them from the client state through
 * loadOptions, and the save button writes them back through storeOptions. Local options go
 * straight into the client state, while the least stock and the affixes travel to the server as
 * one parameter document. Boxes and affix edits are matched to their settings by position alone,
 * so the order in which they are created must not differ from the tables.
 */
#include "optionsdialog.h"

#include "checklabel.h"
#include "clientstate.h"
#include "messages.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "registerfields.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Common;
using namespace Common::Registers;

namespace Client {

namespace {

// One check box and the client state member it edits. The member pointer lets a single loop load
// or store the whole table, so a new switch needs only a new row.
struct Switch
{
    const char *object;
    const char *label;
    bool ClientState::*setting;
};

const Switch Switches[] = {
    {"frmCheckBox_Stock", "生产时是否提醒现有库存", &ClientState::showStock},
    {"CheckBox_Allow", "允许手工录送货单号", &ClientState::customNumber},
    {"CheckBox_AutoCustumer", "是否按客户进行配方编号", &ClientState::autoCustumer},
    {"frmCheckBox_Date", "默认按日期查询", &ClientState::checkDate},
    {"frmCheckBox_HintPrice", "录进仓单显示库存单价", &ClientState::hintPrice},
    {"frmCheckBox_HintErr", "生产时提示相关错粉信息", &ClientState::scpfcwts},
    {"frmCheckBox_custom_sort_date", "按使用日期对客户列表进行排序", &ClientState::customOrder},
    {"frmCheckBox_UpdateQuote", "修改配方时更新报价单", &ClientState::updateQuote},
};

// One grid row with two edits. The edits are numbered through all rows, two to a row: "EDIT_kilo"
// in the third row is number 4 and takes Option::Affixes.at(4).
struct Affix
{
    const char *label;
    const char *objects[2]; // prefix and postfix, saved as Option::Affixes in this order
};

const Affix Affixes[] = {
    {"十分之一配粉前缀后缀：", {"EDIT_Ten", "Edit_Tens"}},
    {"百分之一配粉前缀后缀：", {"EDIT_hundred", "EDIT_hundreds"}},
    {"千分之一配粉前缀后缀：", {"EDIT_kilo", "EDIT_kilos"}},
};

// With maxLength 0 the edit keeps Qt's own length limit.
QLineEdit *lineEdit(QWidget *parent, const char *name, int maxLength = 0)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

} // namespace

OptionsDialog::OptionsDialog(QWidget *parent)
    : BasicFormEx(parent)
{
    setObjectName(QStringLiteral("frmOther"));
    setWindowTitle(QStringLiteral("其它选项"));
    auto *group = new QGroupBox(QStringLiteral("系统设置"), this);
    group->setObjectName(QStringLiteral("frmGroupBox"));
    auto *grid = new QGridLayout(group);
    // Column 0 holds the labels and columns 1 and 2 the edits. row is raised by the last widget
    // added to a row: the eight switches take rows 0 to 7, the query days 8, the portion weight 9,
    // the least stock 10 and the affixes 11 to 13.
    int row = 0;
    for (const Switch &entry : Switches) {
        auto *box = new QCheckBox(group);
        box->setObjectName(QString::fromLatin1(entry.object));
        auto *line = new QHBoxLayout;
        line->addWidget(box);
        line->addWidget(new CheckLabel(QString::fromUtf8(entry.label), box, group), 1);
        grid->addLayout(line, row++, 0, 1, 3);
        m_boxes.append(box);
    }
    m_queryDay = lineEdit(group, "EDIT_QueryDay");
    grid->addWidget(new QLabel(QStringLiteral("查询近几天的数据："), group), row, 0);
    grid->addWidget(m_queryDay, row++, 1, 1, 2);
    m_finishedBox = new QCheckBox(group);
    m_finishedBox->setObjectName(QStringLiteral("frmCheckBoxFinished"));
    m_finished = lineEdit(group, "EDIT_Finished");
    auto *finishedLine = new QHBoxLayout;
    finishedLine->addWidget(m_finishedBox);
    finishedLine->addWidget(new QLabel(QStringLiteral("色母,抽粒份重(克)："), group));
    grid->addLayout(finishedLine, row, 0);
    grid->addWidget(m_finished, row++, 1, 1, 2);
    // toggled is emitted only when the state changes, so this alone does not set the edit's first
    // state; loadOptions does that.
    connect(m_finishedBox, &QCheckBox::toggled, m_finished, &QWidget::setEnabled);
    m_alarm = lineEdit(group, "EDIT_Alarm");
    grid->addWidget(new QLabel(QStringLiteral("默认最小库存："), group), row, 0);
    grid->addWidget(m_alarm, row++, 1, 1, 2);
    for (const Affix &affix : Affixes) {
        grid->addWidget(new QLabel(QString::fromUtf8(affix.label), group), row, 0);
        for (int i = 0; i < 2; ++i) {
            QLineEdit *edit = lineEdit(group, affix.objects[i], 7);
            grid->addWidget(edit, row, 1 + i);
            m_affixes.append(edit);
        }
        ++row;
    }

    auto *ok = new QPushButton(QStringLiteral("保存设置"), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("BtnClose"));
    // storeOptions returns no result, so the dialog closes after a refusal by the server too, once
    // its message has been shown.
    connect(ok, &QPushButton::clicked, this, [this] {
        storeOptions();
        accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // No setupForm(): on this form Enter does not move between the boxes and they keep their
    // colours.
}

void OptionsDialog::showEvent(QShowEvent *event)
{
    BasicFormEx::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. Loading then would discard what the user has typed.
    if (!event->spontaneous())
        loadOptions();
}

void OptionsDialog::loadOptions()
{
    const ClientState &state = clientState();
    for (int i = 0; i < m_boxes.size(); ++i)
        m_boxes.at(i)->setChecked(state.*(Switches[i].setting));
    m_queryDay->setText(QString::number(state.queryDay));
    m_finished->setText(QString::number(state.finished));
    m_finishedBox->setChecked(state.checkFinished);
    // Needed besides the setChecked call: a new box is unchecked already, so setting it to false
    // emits no toggled and the edit would stay enabled.
    m_finished->setEnabled(state.checkFinished);
    m_alarm->setText(ParamDoc::getParam(state.sysInfo, Option::LeastStock));
    for (int i = 0; i < m_affixes.size(); ++i)
        m_affixes.at(i)->setText(ParamDoc::getParam(state.sysInfo, Option::Affixes.at(i)));
}

void OptionsDialog::storeOptions()
{
    ClientState &state = clientState();
    for (int i = 0; i < m_boxes.size(); ++i)
        state.*(Switches[i].setting) = m_boxes.at(i)->isChecked();
    // An entry that yields no integer falls back to 1 day here and to 1000 on the next line.
    state.queryDay = NumberText::toIntDef(m_queryDay->text().trimmed(), 1);
    state.finished = NumberText::toIntDef(m_finished->text().trimmed(), 1000);
    state.checkFinished = m_finishedBox->isChecked();

    QString doc;
    // The document is built from empty and carries the least stock and all affix edits, changed or
    // not. Affixes are taken untrimmed, so spaces in them are kept.
    ParamDoc::setParam(doc, Option::LeastStock, NumberText::toIntDef(m_alarm->text().trimmed(), 0));
    for (int i = 0; i < m_affixes.size(); ++i)
        ParamDoc::setParam(doc, Option::Affixes.at(i), m_affixes.at(i)->text());
    QString reply;
    // The local options above are already in the client state and stay there whatever the server
    // answers. loadOptions reads the system-wide ones from sysInfo, hence the reload after a
    // successful save.
    if (m_model.saveOptions(doc, reply))
        m_model.loadSysInfo();
    else
        Messages::info(this, reply); // the system-wide options stay as they were
}

} // namespace Client
