/*
 * Builds the settings form and carries values into and out of its widgets; nothing here stores
 * them. setValues() fills the form, and the getters read whatever the widgets hold at that moment.
 * The day boxes are indexed from Sunday, like the characters of the backup text, although the form
 * shows Monday first.
 */
#include "settingsdialog.h"

#include "hostprompts.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Server {

SettingsDialog::SettingsDialog(HostPrompts *prompts, QWidget *parent)
    : QDialog(parent)
    , m_prompts(prompts)
    , m_counterType(new QCheckBox(QStringLiteral("库存为负数时，不允许进行生产"), this))
    , m_autoNumber(new QCheckBox(QStringLiteral("取消默认自动编号根据记录前缀编号"), this))
    , m_path(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("服务端配置"));
    setObjectName(QStringLiteral("frmSeting"));

    // Monday to Saturday, then Sunday, as the boxes are laid out.
    const QStringList names{"星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    auto *days = new QGridLayout;
    for (int i = 0; i < 7; ++i)
        m_days[i] = new QCheckBox(names.at(i), this);
    // Four boxes to a row: i = 1 puts Monday at row 0, column 0; i = 5 puts Friday at row 1,
    // column 0; i = 7 takes box 0, Sunday, to row 1, column 2.
    for (int i = 1; i <= 7; ++i) {
        const int box = i % 7; // Monday .. Saturday, Sunday last
        days->addWidget(m_days[box], (i - 1) / 4, (i - 1) % 4);
    }

    // The folder cannot be typed; it changes only through setValues() or the button beside it.
    m_path->setReadOnly(true);
    m_path->setEnabled(false);
    auto *pick = new QPushButton(QStringLiteral("*"), this);
    pick->setFixedWidth(28);
    connect(pick, &QPushButton::clicked, this, &SettingsDialog::selectPath);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("备份路径："), this));
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(pick);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    // Both buttons only close the dialog with a result. The widgets keep their edits after a
    // cancel too, so the result must be checked before the getters are used.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_counterType);
    layout->addWidget(m_autoNumber);
    layout->addWidget(new QLabel(QStringLiteral("选择备份周期"), this));
    layout->addLayout(days);
    layout->addLayout(pathRow);
    layout->addWidget(buttons);
}

void SettingsDialog::setValues(bool counterType,
                               bool autoNumber,
                               const QString &backupSet,
                               const QString &backupPath)
{
    m_counterType->setChecked(counterType);
    m_autoNumber->setChecked(autoNumber);
    // "0100010" ticks Monday and Friday. Days beyond the end of a shorter text, and characters
    // other than "1", leave the box unticked.
    for (int i = 0; i < 7; ++i)
        m_days[i]->setChecked(i < backupSet.size() && backupSet.at(i) == QLatin1Char('1'));
    m_path->setText(backupPath);
}

QString SettingsDialog::backupSet() const
{
    // Starting from seven zeros keeps the length fixed, so position i always belongs to box i, as
    // setValues() expects.
    QString set(7, QLatin1Char('0'));
    for (int i = 0; i < 7; ++i) {
        if (m_days[i]->isChecked())
            set[i] = QLatin1Char('1');
    }
    return set;
}

QString SettingsDialog::backupPath() const
{
    return m_path->text();
}

void SettingsDialog::selectPath()
{
    const QString folder
        = m_prompts->chooseFolder(this, QStringLiteral("选择系统保存自动备份文件的路径："));
    // An empty answer keeps the folder already shown.
    if (!folder.isEmpty())
        m_path->setText(folder);
}

} // namespace Server
