/*
 * Carries a toggled check mark through the tree. itemChanged leads to onItemChanged and on to
 * setChecked, which marks the node, then its subtree, then its ancestors. Check states are written
 * through setMark, whose m_propagating flag stops the signals it raises from starting another
 * round.
 */
#include "rightstree.h"

namespace Client {

RightsTree::RightsTree(QWidget *parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    connect(this, &QTreeWidget::itemChanged, this, &RightsTree::onItemChanged);
}

QTreeWidgetItem *RightsTree::addNode(QTreeWidgetItem *parent, const QString &text, bool checked)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
    setMark(item, checked);
    return item;
}

bool RightsTree::isChecked(const QTreeWidgetItem *item)
{
    return item && item->checkState(0) == Qt::Checked;
}

void RightsTree::setMark(QTreeWidgetItem *item, bool checked)
{
    const bool old = m_propagating;
    m_propagating = true;
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    // Restoring the old value rather than false keeps an outer guard on when calls nest.
    m_propagating = old;
}

void RightsTree::setChecked(QTreeWidgetItem *item, bool checked)
{
    setMark(item, checked);
    checkChildren(item, checked);
    checkParents(item, checked);
}

// A user's click or key toggled the node's own box: carry the new mark through the tree.
void RightsTree::onItemChanged(QTreeWidgetItem *item, int column)
{
    if (m_propagating || column != 0)
        return;
    // The box already shows its new state here, so isChecked gives the mark to spread.
    setChecked(item, isChecked(item));
}

void RightsTree::checkChildren(QTreeWidgetItem *item, bool checked)
{
    for (int i = 0; i < item->childCount(); ++i) {
        setMark(item->child(i), checked);
        checkChildren(item->child(i), checked);
    }
}

void RightsTree::checkParents(QTreeWidgetItem *item, bool checked)
{
    QTreeWidgetItem *parent = item->parent();
    if (!parent)
        return;
    // With B and C checked under A, unchecking B stops here because C still holds A; unchecking C
    // next clears A and goes on to A's parent.
    if (!checked) {
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i) != item && isChecked(parent->child(i)))
                return;
        }
    }
    setMark(parent, checked);
    checkParents(parent, checked);
}

} // namespace Client
