/*
 * Edits a report head, a rich text with a title, in a dialog of its own. runEditor fills the
 * editor from a parameter document, runs it and reads the document back; in between the text lives
 * in the QTextEdit and RtfCodec converts it from and to RTF. Tools act on the text and
 * updateToolbar carries the format at the caret back to the tools, with m_updating keeping the
 * second path from setting off the first. Closing by any route ends in done(), which asks about
 * changes and sends the head before the window goes.
 */
#include "reportheadeditor.h"

#include "clientstate.h"
#include "dialogrunner.h"
#include "messages.h"
#include "paramdoc.h"
#include "registerfields.h"
#include "rtfcodec.h"
#include "screens/documentdialog.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Common;
using namespace Common::Registers;
using namespace Report;

namespace Client {

ReportHeadEditor::ReportHeadEditor(QWidget *parent)
    : QDialog(parent)
    , m_editor(new QTextEdit(this))
    , m_title(new QLineEdit(this))
    , m_fontName(new QComboBox(this))
    , m_fontSize(new QSpinBox(this))
    , m_status(new QStatusBar(this))
{
    setObjectName(QStringLiteral("frmReportSetInput"));
    setWindowTitle(QStringLiteral("自定义表头"));
    m_editor->setObjectName(QStringLiteral("frmRichEdit"));
    m_editor->setAcceptRichText(true);
    // Tab moves on to the next control, as from every other box; it types nothing.
    m_editor->setTabChangesFocus(true);
    m_title->setObjectName(QStringLiteral("frmEdit"));
    m_title->setMaxLength(24);
    m_status->setObjectName(QStringLiteral("frmStatusBar"));
    m_status->setSizeGripEnabled(false);

    // Two rows of tools, so that every tool and the title box stand in the window at its size.
    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("StandardToolBar"));
    auto *formatBar = new QToolBar(this);
    formatBar->setObjectName(QStringLiteral("FormatToolBar"));
    toolbar->addAction(action("NewButton", QStringLiteral("重新加载")));
    toolbar->addAction(action("OpenButton", QStringLiteral("打开")));
    toolbar->addAction(action("CutButton", QStringLiteral("剪切")));
    toolbar->addAction(action("CopyButton", QStringLiteral("复制")));
    toolbar->addAction(action("PasteButton", QStringLiteral("粘贴")));
    toolbar->addAction(action("UndoButton", QStringLiteral("撤消")));
    m_fontName->setObjectName(QStringLiteral("FontName"));
    m_fontName->setMaxVisibleItems(10);
    m_fontName->setToolTip(QStringLiteral("选择字体"));
    m_fontName->addItems(QFontDatabase::families());
    // Without this the box would grow to the longest family name installed, and the window's fixed
    // width, computed from the tool bars below, with it.
    m_fontName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_fontName->setMinimumContentsLength(14);
    m_fontSize->setObjectName(QStringLiteral("FontSize"));
    m_fontSize->setRange(1, 999);
    m_fontSize->setValue(10);
    m_fontSize->setToolTip(QStringLiteral("选择字体大小"));
    toolbar->addWidget(m_fontName);
    toolbar->addWidget(m_fontSize);
    m_bold = action("BoldButton", QStringLiteral("加粗"), true);
    m_italic = action("ItalicButton", QStringLiteral("斜体"), true);
    m_underline = action("UnderlineButton", QStringLiteral("下划线"), true);
    formatBar->addAction(m_bold);
    formatBar->addAction(m_italic);
    formatBar->addAction(m_underline);
    formatBar->addSeparator();
    // An action group is exclusive by default, so checking one alignment releases the other two.
    auto *alignGroup = new QActionGroup(this);
    const char *const alignNames[] = {"LeftAlign", "CenterAlign", "RightAlign"};
    const char *const alignTexts[] = {"居左", "居中", "居右"};
    const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    for (int i = 0; i < 3; ++i) {
        m_align[i] = action(alignNames[i], QString::fromUtf8(alignTexts[i]), true);
        alignGroup->addAction(m_align[i]);
        formatBar->addAction(m_align[i]);
        // A copy for each pass, which the lambda can capture by value; the array is gone when the
        // action is triggered.
        const Qt::Alignment alignment = alignments[i];
        connect(m_align[i], &QAction::triggered, this, [this, alignment] {
            if (!m_updating)
                m_editor->setAlignment(alignment);
        });
    }
    formatBar->addSeparator();
    formatBar->addWidget(new QLabel(QStringLiteral("标题："), this));
    // Room for sixteen full-width characters; the title may have 24, and the box scrolls beyond
    // its width.
    m_title->setMinimumWidth(fontMetrics().horizontalAdvance(QString(16, QChar(0x8868))));
    formatBar->addWidget(m_title);

    // Merges a format holding just the one changed property, so that a selection of mixed text
    // made bold keeps its various fonts and sizes. Without a selection the change applies to what
    // is typed next.
    const auto format = [this](auto apply) {
        if (m_updating)
            return;
        QTextCharFormat change;
        apply(change);
        m_editor->mergeCurrentCharFormat(change);
    };
    connect(m_bold, &QAction::triggered, this, [format](bool on) {
        format([on](QTextCharFormat &f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
    });
    connect(m_italic, &QAction::triggered, this, [format](bool on) {
        format([on](QTextCharFormat &f) { f.setFontItalic(on); });
    });
    connect(m_underline, &QAction::triggered, this, [format](bool on) {
        format([on](QTextCharFormat &f) { f.setFontUnderline(on); });
    });
    connect(m_fontName, &QComboBox::textActivated, this, [format](const QString &family) {
        format([family](QTextCharFormat &f) { f.setFontFamilies({family}); });
    });
    // valueChanged is emitted for setValue in code as well, unlike triggered and textActivated, so
    // this is the connection that depends on the m_updating check in format.
    connect(m_fontSize, &QSpinBox::valueChanged, this, [format](int size) {
        format([size](QTextCharFormat &f) { f.setFontPointSize(size > 0 ? size : 9); });
    });
    // The tools without a member are found again by object name. The name must match the one given
    // to action() above, since a miss gives a null sender and leaves the button dead.
    connect(findChild<QAction *>(QStringLiteral("NewButton")),
            &QAction::triggered,
            this,
            &ReportHeadEditor::loadDefaultHead);
    connect(findChild<QAction *>(QStringLiteral("OpenButton")),
            &QAction::triggered,
            this,
            &ReportHeadEditor::openRtfFile);
    connect(findChild<QAction *>(QStringLiteral("CutButton")),
            &QAction::triggered,
            m_editor,
            &QTextEdit::cut);
    connect(findChild<QAction *>(QStringLiteral("CopyButton")),
            &QAction::triggered,
            m_editor,
            &QTextEdit::copy);
    connect(findChild<QAction *>(QStringLiteral("PasteButton")),
            &QAction::triggered,
            m_editor,
            &QTextEdit::paste);
    connect(findChild<QAction *>(QStringLiteral("UndoButton")),
            &QAction::triggered,
            m_editor,
            &QTextEdit::undo);
    // Both signals are needed, because a selection can be dropped while the caret stays where it
    // is.
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, &ReportHeadEditor::updateToolbar);
    connect(m_editor, &QTextEdit::selectionChanged, this, &ReportHeadEditor::updateToolbar);
    // textEdited reports typing only, so a title set by setText does not count as a change.
    connect(
        m_title, &QLineEdit::textEdited, this, [this] { m_editor->document()->setModified(true); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar);
    layout->addWidget(formatBar);
    layout->addWidget(m_editor, 1);
    layout->addWidget(m_status);
    // Measured after both bars are filled, because the window cannot be resized later. Hints of
    // 700 and 810 give a width of 810; with both below 720 it is 720.
    const int toolsWidth = qMax(toolbar->sizeHint().width(), formatBar->sizeHint().width());
    setFixedSize(qMax(720, toolsWidth), 360);
    updateToolbar();
}

// The action belongs to the dialog, which is what lets findChild reach it by name; the caller
// still has to add it to a bar.
QAction *ReportHeadEditor::action(const char *name, const QString &text, bool checkable)
{
    auto *item = new QAction(text, this);
    item->setObjectName(QString::fromLatin1(name));
    item->setCheckable(checkable);
    item->setToolTip(text);
    return item;
}

void ReportHeadEditor::updateToolbar()
{
    // Held until the end, so that setting the tools does not format the text. A size of 10.5 is
    // shown as 11 in the spin box, and without the flag that 11 would be written into the text as
    // soon as the caret came near it.
    m_updating = true;
    const QTextCharFormat format = m_editor->currentCharFormat();
    m_bold->setChecked(format.fontWeight() >= QFont::Bold);
    m_italic->setChecked(format.fontItalic());
    m_underline->setChecked(format.fontUnderline());
    // Text without a font of its own has the document's, and is saved in it.
    const QFont plain = m_editor->document()->defaultFont();
    // pointSizeF is -1 for a font sized in pixels; the spin box then keeps its last value.
    const double points = format.fontPointSize() > 0 ? format.fontPointSize() : plain.pointSizeF();
    if (points > 0)
        m_fontSize->setValue(qRound(points));
    const QStringList families = format.fontFamilies().toStringList();
    // A family that is not installed is not found, and index -1 leaves the box empty instead of
    // naming a wrong font.
    m_fontName->setCurrentIndex(
        m_fontName->findText(families.isEmpty() ? plain.family() : families.first()));
    const Qt::Alignment alignment = m_editor->alignment();
    m_align[0]->setChecked(alignment & Qt::AlignLeft);
    m_align[1]->setChecked(alignment & Qt::AlignHCenter);
    m_align[2]->setChecked(alignment & Qt::AlignRight);
    showCaretPos();
    m_updating = false;
}

void ReportHeadEditor::showCaretPos()
{
    m_status->showMessage(caretText());
}

// Row and column count from 1, and a row is a paragraph, not a wrapped line. In "ab", "cd" with
// the caret before "d", the position is 4 and the second block starts at 3, which gives row 2,
// column 2. For a selection its start counts.
QString ReportHeadEditor::caretText() const
{
    const QTextCursor cursor = m_editor->textCursor();
    const int start = cursor.selectionStart();
    const QTextBlock block = m_editor->document()->findBlock(start);
    return QStringLiteral("第: %1 行   第: %2 列")
        .arg(block.blockNumber() + 1, 3)
        .arg(start - block.position() + 1, 3);
}

void ReportHeadEditor::loadFields(const QString &params)
{
    // setText also clears the title's own modified flag, one of the two that isModified looks at.
    m_title->setText(ParamDoc::getParam(params, ReportHeader::Title));
    const QString content = ParamDoc::getParam(params, ReportHeader::Content);
    if (!content.isEmpty())
        RtfCodec::toDocument(content, m_editor->document());
    // Filling the document marks it as changed, so the flag is cleared afterwards; otherwise
    // closing an untouched head would ask to save it.
    m_editor->document()->setModified(false);
    // The caret moved while the text was filled in, before its paragraphs got their alignment.
    updateToolbar();
}

QString ReportHeadEditor::readFields() const
{
    QString params;
    // A head without text is read back as an empty document, and its title is dropped with it.
    if (m_editor->toPlainText().isEmpty())
        return params;
    ParamDoc::setParam(
        params, ReportHeader::Content, RtfCodec::fromDocument(*m_editor->document()));
    ParamDoc::setParam(params, ReportHeader::Title, m_title->text());
    return params;
}

bool ReportHeadEditor::isModified() const
{
    return m_editor->document()->isModified() || m_title->isModified();
}

void ReportHeadEditor::loadDefaultHead()
{
    // Replaces the text by the company's report head and leaves the title alone. With none stored
    // the text stays as it is. The result counts as a change, so closing asks whether to save it.
    const QString head = ParamDoc::getParam(clientState().sysInfo, Option::ReportHead);
    if (!head.isEmpty()) {
        RtfCodec::toDocument(head, m_editor->document());
        m_editor->document()->setModified(true);
        updateToolbar();
    }
}

void ReportHeadEditor::openRtfFile()
{
    const QString path = DialogRunner::openFileName(
        this, QStringLiteral("打开"), QString(), QStringLiteral("RTF文档 (*.rtf)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    bool loaded = false;
    // Latin-1 maps each byte to the character of the same number, so the codec receives the file's
    // bytes unaltered; decoding as UTF-8 would spoil bytes above 127.
    if (file.open(QIODevice::ReadOnly))
        loaded = RtfCodec::toDocument(QString::fromLatin1(file.readAll()), m_editor->document());
    // A file that cannot be opened or converted leaves an empty editor, not the former text or
    // half of the new one. This counts as a change too.
    if (!loaded)
        m_editor->clear();
    m_editor->document()->setModified(true);
    updateToolbar();
}

// Accepting, rejecting and the window's close button all arrive here. m_closing makes the question
// and the sending happen once: a further call while they are under way goes straight to
// QDialog::done.
void ReportHeadEditor::done(int code)
{
    if (!m_closing) {
        m_closing = true;
        if (isModified())
            m_result = Messages::question(this, QStringLiteral("是否保存修改"));
        // A header the server refuses stays in the editor.
        if (m_result && !DocumentSave::sendFrom(m_save, this, readFields())) {
            // Both flags go back, so that the next attempt to close asks and sends again;
            // returning without QDialog::done keeps the window open.
            m_closing = false;
            m_result = false;
            return;
        }
    }
    QDialog::done(code);
}

namespace {

bool runEditor(const QString &caption, QString &params, bool existing, DocumentSave *save)
{
    ReportHeadEditor editor(QApplication::activeWindow());
    // Must precede exec, since done() sends through it while the dialog is still running.
    editor.setSave(save);
    editor.setWindowTitle(caption);
    if (existing) {
        editor.loadFields(params);
    } else {
        editor.titleEdit()->setText(QStringLiteral("默认表头"));
        // A new head starts as unchanged, so closing it untouched asks nothing, although its title
        // is already filled in.
        editor.editor()->document()->setModified(false);
    }
    DialogRunner::exec(&editor);
    // params is replaced however the editor was closed, so a caller has to go by the return value
    // before using it.
    params = editor.readFields();
    return editor.result();
}

} // namespace

bool newReportHead(QString &params, DocumentSave *save)
{
    return runEditor(QStringLiteral("新建报表头"), params, false, save);
}

bool editReportHead(QString &params, DocumentSave *save)
{
    return runEditor(QStringLiteral("修改报表头"), params, true, save);
}

} // namespace Client
