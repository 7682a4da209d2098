#pragma once

#include "formulafields.h"
#include "screens/documentscreen.h"

class QComboBox;
class QLineEdit;

namespace Client {

// The declaration shared by the formula lists and the formula copies: formulas known by key and
// named by their number (色粉编号), with their lines, whose edits load the formula's header.
DocumentScreenConfig
formulaRows(const QString &caption, int functionCode, const Common::Field &key);

// The formula list ("配方管理") and the formula history ("历史配方管理"): paged formulas with
// their lines, filtered by customer, kind and date; the list adds, changes, deletes and prints
// formulas, the history restores (changes) and deletes superseded versions.
class FormulaScreen : public DocumentScreen
{
    Q_OBJECT
public:
    explicit FormulaScreen(bool history = false, QWidget *parent = nullptr);

    void editRecord() override;
    void printFormulas();
    void showHistory();

    QComboBox *kindCombo() const { return m_kind; }
    QComboBox *reportCombo() const { return m_report; }
    QLineEdit *customerEdit() const { return m_customerEdit; }
    QComboBox *customerCombo() const { return m_customerCombo; }

protected:
    void addPageFilters(QString &request) const override;
    void onShown() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_history;
    QLineEdit *m_customerEdit = nullptr;
    QComboBox *m_customerCombo = nullptr;
    QComboBox *m_kind;
    QComboBox *m_report;
};

} // namespace Client
