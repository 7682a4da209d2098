/*
 * Asks for one date in a small modal dialog. selectDate creates the prompt, runs it until it
 * closes and then reads the date and the accepted flag from it.
 */
#include "financedateprompt.h"

#include "dialogrunner.h"

#include <QApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Client {

FinanceDatePrompt::FinanceDatePrompt(const QString &caption, const QString &prompt, QWidget *parent)
    : BasicFormEx(parent)
    , m_label(new QLabel(prompt + QStringLiteral("："), this))
    , m_picker(new QDateEdit(this))
{
    setObjectName(QStringLiteral("frmSelectDate"));
    setWindowTitle(caption);
    m_label->setObjectName(QStringLiteral("frmLabel"));
    m_picker->setObjectName(QStringLiteral("frmDateTimePicker"));
    m_picker->setCalendarPopup(true);
    m_picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Starting on today means that confirming at once returns the current date.
    m_picker->setDate(QDate::currentDate());
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    // The flag is set before accept() ends the dialog, and no other path sets it, so cancelling or
    // closing the window leaves it false.
    connect(ok, &QPushButton::clicked, this, [this] {
        m_accepted = true;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_picker);
    layout->addLayout(buttons);
    setupForm();
}

bool selectDate(const QString &caption, const QString &prompt, QDate &date)
{
    FinanceDatePrompt prompter(caption, prompt, QApplication::activeWindow());
    DialogRunner::exec(&prompter);
    // The prompt is a local object that outlives exec, so its picker can still be read here.
    date = prompter.picker()->date();
    return prompter.accepted();
}

} // namespace Client
