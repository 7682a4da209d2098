#pragma once

#include <QProxyStyle>

namespace Client {

// The client's look on top of the platform style: password boxes echo "*" for every character,
// every date picker shows its date as yyyy-MM-dd, whatever the system's locale, every
// drop-down list shows its items whole when closed, up to ListShown characters, and the headers
// of lists and grids measure and draw their captions in their own font, never in bold.
class ClientStyle : public QProxyStyle
{
    Q_OBJECT
public:
    ClientStyle();

    int styleHint(StyleHint hint,
                  const QStyleOption *option = nullptr,
                  const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    QSize sizeFromContents(ContentsType type,
                           const QStyleOption *option,
                           const QSize &size,
                           const QWidget *widget) const override;
    void drawControl(ControlElement element,
                     const QStyleOption *option,
                     QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;

    static QString dateFormat(); // "yyyy-MM-dd"
    // What the frame and the button of a drop-down box take beside its edit field.
    static int comboFrame(QWidget *box, bool editable);

    // Characters a drop-down list shows at most when closed: a warehouse's or a unit's whole
    // name. A list of longer items (customers' full names) shows that many, and opens as wide
    // as its widest item, as Qt opens every list.
    static constexpr int ListShown = 16;
};

} // namespace Client
