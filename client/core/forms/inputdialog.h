#pragma once

#include "basicform.h"

class QLabel;
class QLineEdit;

namespace Client {

// A box for one line of text or one password (at most 16 characters, shown as "*").
class InputDialog : public BasicFormEx
{
    Q_OBJECT
public:
    InputDialog(const QString &caption,
                const QString &prompt,
                bool password,
                QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QString prompt() const;
    bool isOk() const { return m_ok; }

private:
    QLabel *m_label;
    QLineEdit *m_edit;
    bool m_ok = false;
};

// Both answer whether the user confirmed; value receives the edit's text in every case.
bool inputText(const QString &caption, const QString &prompt, QString &value);
bool inputPassword(const QString &caption, const QString &prompt, QString &value);

} // namespace Client
