#pragma once

#include "forms/basicform.h"

class QDate;
class QDateEdit;
class QLabel;

namespace Client {

// A small modal prompt for one date.
class FinanceDatePrompt : public BasicFormEx
{
    Q_OBJECT
public:
    FinanceDatePrompt(const QString &caption, const QString &prompt, QWidget *parent = nullptr);

    QDateEdit *picker() const { return m_picker; }
    bool accepted() const { return m_accepted; }

private:
    QLabel *m_label;
    QDateEdit *m_picker;
    bool m_accepted = false;
};

// Asks for a date under the caption, the prompt followed by "："; date receives the picker's
// date also after 取消; true only after 确定.
bool selectDate(const QString &caption, const QString &prompt, QDate &date);

} // namespace Client
