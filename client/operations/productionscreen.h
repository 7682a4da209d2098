#pragma once

#include "productionlistscreen.h"

class QComboBox;
class QPushButton;

namespace Client {

// The production orders ("生产管理"): the paged list with its lines, add, edit and delete through
// the production dialog, and printing of the selected orders with a template from the print list.
class ProductionScreen : public ProductionListScreen
{
    Q_OBJECT
public:
    explicit ProductionScreen(QWidget *parent = nullptr);

    // The print list: the names of "生产.txt" beside the program, with "生产单", "产品标签" and
    // "纸箱标签A" added at the top when missing.
    static QStringList printNames(const QString &programDir);
    // Prints the selected orders: with the print buttons, tag 0 or 1 picks the list entry.
    void printSelected(int tag);

    QComboBox *printCombo() const { return m_printList; }

protected:
    void onShown() override;

private:
    QComboBox *m_printList;
    QPushButton *m_printLabel;
};

} // namespace Client
