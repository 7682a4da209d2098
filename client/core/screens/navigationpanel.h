#pragma once

#include "widgets/panelex.h"

class QLabel;

namespace Client {

// The picture of one menu group in the main window's centre with up to six hot areas, one per
// tag; the screens the screen table puts on the panel wire theirs. A click on a wired area asks
// the main window to open the screen of that group and tag.
class NavigationPanel : public PanelEx
{
    Q_OBJECT
public:
    static constexpr int PanelWidth = 504;
    static constexpr int PanelHeight = 240;

    NavigationPanel(int group, QWidget *parent = nullptr);

    int group() const { return m_group; }
    // Number of hot areas in use for a group (0 to 6).
    static int wiredCount(int group);
    // True when the hot area of a tag opens a screen.
    static bool isWired(int group, int tag);
    static QString caption(int group);
    QLabel *hotArea(int tag) const;
    // Places the panel in the middle of its parent.
    void centerInParent();

signals:
    void switchRequested(int group, int tag);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_group;
    QLabel *m_labels[6] = {};
};

} // namespace Client
