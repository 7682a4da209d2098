#pragma once

#include "basicform.h"

#include <functional>
#include <memory>

class QPushButton;
class QTableView;
class QTextBrowser;
class QUrl;

namespace Client {

class OtherModel;

// Shows the current row of a screen's grid as an HTML page, with the lines of a detail grid and
// their totals, links to the formula's attachment files, buttons that move the screen's own
// current row, print preview and, when the screen gives one, its edit action. Only the columns
// that the grids show appear; every value is escaped, so text that holds markup shows as text.
class RecordViewer : public BasicFormEx
{
    Q_OBJECT
public:
    using EditAction = std::function<void(QWidget *sender)>;

    RecordViewer(QTableView *master,
                 QTableView *detail,
                 EditAction onEdit,
                 QWidget *parent = nullptr);
    ~RecordViewer() override;

    // The page of the current row; empty when the master has no rows.
    QString buildHtml() const;
    // "a|b" -> links to the attachment files a and b, separated by "|&nbsp;".
    static QString attachmentLinks(const QString &text);
    void showCurrentRecord();
    // Moves the master row: 0 first, 1 previous, 2 next, 3 last.
    void navigate(int tag);

    QPushButton *button(int tag) const;
    QPushButton *editButton() const { return m_edit; }
    // The folder of the attachments of the row shown (its formula number).
    QString attachmentFolder() const { return m_folder; }

private:
    void moveTo(int row);
    void onAnchorClicked(const QUrl &url);
    void openAttachment(QString name);
    void printPreview();

    std::unique_ptr<OtherModel> m_model; // fetches the attachment files
    QTableView *m_master;
    QTableView *m_detail;
    QTextBrowser *m_browser;
    QPushButton *m_buttons[5] = {};
    QPushButton *m_edit;
    mutable QString m_folder;
};

void showRecordView(QTableView *master, const RecordViewer::EditAction &onEdit = {});
void showRecordDetailView(QTableView *master,
                          QTableView *detail,
                          const RecordViewer::EditAction &onEdit = {});

} // namespace Client
