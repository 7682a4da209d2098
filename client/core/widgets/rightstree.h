#pragma once

#include <QTreeWidget>

namespace Client {

// Tree with a check box on every node, used to edit user rights. A node's mark propagates:
// its descendants take its mark; a checked node checks all its ancestors; an unchecked node
// unchecks each ancestor in turn until one still has another checked child. (Qt's automatic
// tri-state would instead show partly checked parents, which the rights string cannot hold.)
class RightsTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit RightsTree(QWidget *parent = nullptr);

    // Adds a node with a check box (unchecked) under parent, or at the top when parent is null.
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &text, bool checked = false);

    static bool isChecked(const QTreeWidgetItem *item);
    // Sets one node's mark only, without propagation (for filling the tree from stored rights).
    void setMark(QTreeWidgetItem *item, bool checked);
    // Gives the node the mark and makes its subtree and its ancestors consistent with it.
    void setChecked(QTreeWidgetItem *item, bool checked);

private:
    void onItemChanged(QTreeWidgetItem *item, int column);
    void checkChildren(QTreeWidgetItem *item, bool checked);
    void checkParents(QTreeWidgetItem *item, bool checked);

    bool m_propagating = false;
};

} // namespace Client
