#include "navigationpanel.h"

#include "clientutil.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

namespace {

struct PanelInfo
{
    const char *caption;
    int wired;
};

const PanelInfo Panels[] = {
    {"系统设置", 3},
    {"基本信息", 6},
    {"仓库管理", 6},
    {"配方管理", 3},
    {"生产管理", 4},
    {"送货管理", 3},
    {"系统设置", 3},
};

} // namespace

NavigationPanel::NavigationPanel(int group, QWidget *parent)
    : PanelEx(parent)
    , m_group(group)
{
    setWindowTitle(caption(group));
    setTransparent(true);
    setPicture(QPixmap(ClientUtil::skinFileName(QStringLiteral("m%1.bmp").arg(group))));
    setFixedSize(PanelWidth, PanelHeight);
    const int wired = wiredCount(group);
    for (int tag = 0; tag < 6; ++tag) {
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("Label%1").arg(tag + 1));
        label->setGeometry((tag % 3) * 199, (tag / 3) * 148, 105, 68);
        label->setCursor(Qt::PointingHandCursor);
        label->setVisible(tag < wired);
        label->installEventFilter(this);
        m_labels[tag] = label;
    }
}

int NavigationPanel::wiredCount(int group)
{
    return group >= 0 && group < 7 ? Panels[group].wired : 0;
}

QString NavigationPanel::caption(int group)
{
    return group >= 0 && group < 7 ? QString::fromUtf8(Panels[group].caption) : QString();
}

QLabel *NavigationPanel::hotArea(int tag) const
{
    return tag >= 0 && tag < 6 ? m_labels[tag] : nullptr;
}

void NavigationPanel::centerInParent()
{
    if (!parentWidget())
        return;
    move(std::max(0, (parentWidget()->width() - PanelWidth) / 2),
         std::max(0, (parentWidget()->height() - PanelHeight) / 2));
}

bool NavigationPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        for (int tag = 0; tag < wiredCount(m_group); ++tag) {
            if (watched == m_labels[tag]) {
                emit switchRequested(m_group, tag);
                return true;
            }
        }
    }
    return PanelEx::eventFilter(watched, event);
}
