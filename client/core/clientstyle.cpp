#include "clientstyle.h"

#include <QDateEdit>

namespace Client {

ClientStyle::ClientStyle() = default;

QString ClientStyle::dateFormat()
{
    return QStringLiteral("yyyy-MM-dd");
}

int ClientStyle::styleHint(StyleHint hint,
                           const QStyleOption *option,
                           const QWidget *widget,
                           QStyleHintReturn *returnData) const
{
    if (hint == SH_LineEdit_PasswordCharacter)
        return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void ClientStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    if (auto *date = qobject_cast<QDateEdit *>(widget))
        date->setDisplayFormat(dateFormat());
}

} // namespace Client
