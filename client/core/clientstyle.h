#pragma once

#include <QProxyStyle>

namespace Client {

// The client's look on top of the platform style: password boxes echo "*" for every character,
// and every date picker shows its date as yyyy-MM-dd, whatever the system's locale.
class ClientStyle : public QProxyStyle
{
    Q_OBJECT
public:
    ClientStyle();

    int styleHint(StyleHint hint,
                  const QStyleOption *option = nullptr,
                  const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;

    static QString dateFormat(); // "yyyy-MM-dd"
};

} // namespace Client
