/*
 * Asks for one line of text or a password in a modal dialog and hands back the text together with
 * the user's answer. inputText and inputPassword share runInput, which builds the dialog, runs it
 * and then reads the edit and the OK flag. The flag is set just before accept(), so leaving
 * through 取消 keeps it false.
 */
#include "inputdialog.h"

#include "dialogrunner.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace Client {

InputDialog::InputDialog(const QString &caption,
                         const QString &prompt,
                         bool password,
                         QWidget *parent)
    : BasicFormEx(parent)
    , m_label(new QLabel(prompt + QStringLiteral("："), this))
    , m_edit(new QLineEdit(this))
{
    setWindowTitle(caption);
    m_label->setObjectName(QStringLiteral("frmLabel"));
    m_edit->setObjectName(QStringLiteral("frmEdit"));
    if (password) {
        m_edit->setMaxLength(16);
        m_edit->setEchoMode(QLineEdit::Password);
    }
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, [this] {
        m_ok = true;
        accept();
    });
    // The call is virtual, so it ends in BasicForm::reject, which may first ask about unsaved
    // input.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QGridLayout(this);
    layout->addWidget(m_label, 0, 0);
    layout->addWidget(m_edit, 0, 1, 1, 2);
    layout->addWidget(ok, 1, 1);
    layout->addWidget(cancel, 1, 2);
    setupForm();
}

QString InputDialog::prompt() const
{
    return m_label->text();
}

namespace {

bool runInput(const QString &caption, const QString &prompt, bool password, QString &value)
{
    InputDialog dialog(caption, prompt, password);
    // Filled in before the dialog is shown, so the old text counts as untouched input; a password
    // box starts empty whatever value holds.
    if (!password)
        dialog.edit()->setText(value);
    DialogRunner::exec(&dialog);
    // Overwrites value after a cancel too; a caller that wants to keep the old text must hold a
    // copy.
    value = dialog.edit()->text();
    return dialog.isOk();
}

} // namespace

bool inputText(const QString &caption, const QString &prompt, QString &value)
{
    return runInput(caption, prompt, false, value);
}

bool inputPassword(const QString &caption, const QString &prompt, QString &value)
{
    return runInput(caption, prompt, true, value);
}

} // namespace Client
