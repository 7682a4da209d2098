#pragma once

#include "forms/basicform.h"

#include <memory>

class QTreeWidget;

namespace Client {

class OtherModel;

// The attachment list of one formula: the stored file names (joined by "|" in the formula's
// 多媒体 text) and files added here, which are uploaded into the formula number's folder when
// the list is submitted.
class FormulaAttachments : public BasicForm
{
    Q_OBJECT
public:
    FormulaAttachments(const QString &folder, const QString &list, QWidget *parent = nullptr);
    ~FormulaAttachments() override;

    // Appends files in order; a name already listed (in any letter case) shows "文件已存在！"
    // and drops it and the files after it.
    void addFiles(const QStringList &paths);
    void removeSelected();
    void clearAll();
    void openSelected();
    // Uploads the added files that still exist and builds the list text; sets the OK flag.
    void submit();

    QStringList names() const;
    QString listText() const { return m_list; }
    bool accepted() const { return m_accepted; }
    QTreeWidget *view() const { return m_view; }

private:
    void renumber();

    QString m_folder;
    QString m_list;
    bool m_accepted = false;
    std::unique_ptr<OtherModel> m_model;
    QTreeWidget *m_view;
};

// Edits the attachment list of the formula folder; list receives the submitted text (unchanged
// when the dialog closes without 提交). True after 提交.
bool showAttachments(const QString &folder, QString &list);

} // namespace Client
