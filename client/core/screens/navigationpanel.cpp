/*
 * Shows a group's picture with up to six clickable labels and turns a click on one into a request
 * to open a screen. The constructor lays out six labels, and the screen table decides through
 * isWired which of them are visible. The panel filters its labels' events, and a left-button
 * release on a wired one emits switchRequested with the group and tag. Opening the screen is left
 * to whoever is connected to that signal.
 */
#include "navigationpanel.h"

#include "clientutil.h"
#include "screenregistry.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

namespace Client {

NavigationPanel::NavigationPanel(int group, QWidget *parent)
    : PanelEx(parent)
    , m_group(group)
{
    setWindowTitle(caption(group));
    setTransparent(true);
    setPicture(QPixmap(ClientUtil::skinFileName(QStringLiteral("m%1.bmp").arg(group))));
    setFixedSize(PanelWidth, PanelHeight);
    for (int tag = 0; tag < 6; ++tag) {
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("Label%1").arg(tag + 1));
        // Tags run left to right in two rows of three: tag 4 gives column 1, row 1, so its area
        // starts at (199, 148). Tag 5 ends at x 503 and y 216, just inside the 504 by 240 panel.
        label->setGeometry((tag % 3) * 199, (tag / 3) * 148, 105, 68);
        label->setCursor(Qt::PointingHandCursor);
        label->setVisible(isWired(group, tag));
        label->installEventFilter(this);
        m_labels[tag] = label;
    }
}

bool NavigationPanel::isWired(int group, int tag)
{
    const ScreenRegistry::Entry *entry = ScreenRegistry::find({ScreenRegistry::Group(group), tag});
    return entry && entry->onPanel;
}

int NavigationPanel::wiredCount(int group)
{
    int wired = 0;
    for (const ScreenRegistry::Entry &entry : ScreenRegistry::entries()) {
        if (entry.group == group && entry.onPanel)
            ++wired;
    }
    return wired;
}

QString NavigationPanel::caption(int group)
{
    const ScreenRegistry::GroupEntry *entry = ScreenRegistry::findGroup(group);
    return entry ? entry->panelCaption : QString();
}

QLabel *NavigationPanel::hotArea(int tag) const
{
    return tag >= 0 && tag < 6 ? m_labels[tag] : nullptr;
}

void NavigationPanel::centerInParent()
{
    if (!parentWidget())
        return;
    // The lower bound of 0 keeps the panel's top left corner in view when the parent is smaller
    // than the panel.
    move(std::max(0, (parentWidget()->width() - PanelWidth) / 2),
         std::max(0, (parentWidget()->height() - PanelHeight) / 2));
}

bool NavigationPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        for (int tag = 0; tag < 6; ++tag) {
            if (watched == m_labels[tag] && isWired(m_group, tag)) {
                emit switchRequested(m_group, tag);
                return true;
            }
        }
    }
    return PanelEx::eventFilter(watched, event);
}

} // namespace Client
