#pragma once

#include <QDialog>

class QAction;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QStatusBar;
class QTextEdit;

namespace Client {

class DocumentSave;

// A small word processor for one report header: a title and an RTF text. It has no OK button:
// closing it after a change asks "是否保存修改", and Yes is its result. With the screen's save,
// Yes sends the header and a refusal keeps the editor open.
class ReportHeadEditor : public QDialog
{
    Q_OBJECT
public:
    explicit ReportHeadEditor(QWidget *parent = nullptr);

    // 标题 into the title box, 内容 (RTF) into the editor; the editor is then unmodified.
    void loadFields(const QString &params);
    // Empty when the editor holds no text; otherwise 内容 as RTF and 标题.
    QString readFields() const;
    bool result() const { return m_result; }
    // The save of the screen that opened the editor: OK sends the fields through it.
    void setSave(DocumentSave *save) { m_save = save; }
    bool isModified() const;

    QTextEdit *editor() const { return m_editor; }
    QLineEdit *titleEdit() const { return m_title; }
    QString caretText() const;

    void loadDefaultHead();
    void openRtfFile();

    void done(int code) override;

private:
    void updateToolbar();
    void showCaretPos();
    QAction *action(const char *name, const QString &text, bool checkable = false);

    QTextEdit *m_editor;
    QLineEdit *m_title;
    QComboBox *m_fontName;
    QSpinBox *m_fontSize;
    QStatusBar *m_status;
    QAction *m_bold;
    QAction *m_italic;
    QAction *m_underline;
    QAction *m_align[3];            // left, centre, right
    DocumentSave *m_save = nullptr; // the screen's save, when it handed one over
    bool m_updating = false;
    bool m_result = false;
    bool m_closing = false;
};

// Both answer the editor's result, with the screen's save; params receives its read-back in
// every case.
bool newReportHead(QString &params, DocumentSave *save = nullptr);
bool editReportHead(QString &params, DocumentSave *save = nullptr);

} // namespace Client
