#pragma once

#include <QDialog>

#include <functional>

class QHBoxLayout;
class QLineEdit;

namespace Client {

// Base of every window of the client but the main window: Enter moves the focus to the next
// control (Shift+Enter back), focused edits turn light blue and white again when left, disabled
// edits are grey, Enter on a focused button presses it, date pickers start on a date chosen by their "tag" property (0 and 2 today,
// 1 today minus the QueryDay setting, others as designed), a check box named "Lab_Date" follows
// the CheckDate setting, and the skin background is painted behind the controls.
//
// A form builds its controls in its constructor and then calls setupForm(), which wires them;
// controls created later are not wired.
class BasicForm : public QDialog
{
    Q_OBJECT
public:
    explicit BasicForm(QWidget *parent = nullptr);

    static const QColor &focusColour();
    static const QColor &disabledColour();
    static const QColor &figureColour();

    // A figure the dialog works out or only shows (a weight, a cost, the stock): read-only, out
    // of the Tab walk, dark on light grey so that it reads well; a click still selects its text.
    static void showAsFigure(QLineEdit *edit);

    // Rewrite a box's text as a clean integer / shortest floating text (0 for anything else;
    // an empty box stays empty) and give it its normal colour; screens use them when a number
    // box is left. Text that is not a number is not dropped silently: the message names the box
    // and what it held.
    static void normalizeIntegerEdit(QLineEdit *edit);
    static void normalizeFloatEdit(QLineEdit *edit);
    // The caption of a control: its label's text (the buddy, or the label just before it in
    // its layout) without the colon; empty when it has none.
    static QString captionOf(const QWidget *control);

    // Takes a control out of the Enter handling (a memo that accepts new lines).
    void unwire(QWidget *control);

    // True when a dialog that guards its input holds input that differs from what it showed
    // when it was last shown (or saved).
    bool hasUnsavedInput() const;
    // Escape, 取消 and the close box: a dialog that guards its input asks before it throws away
    // unsaved input, and stays open unless the user agrees; an Escape that closes a drop-down
    // list never reaches it.
    void reject() override;

protected:
    // The row of OK (BtnOk, okText) and 取消 (BtnCancel) at the right, neither of them pressed by
    // Enter elsewhere: OK runs onOk, 取消 rejects the dialog.
    QHBoxLayout *okCancelRow(const std::function<void()> &onOk,
                             const QString &okText = QStringLiteral("确定"));
    void setupForm();
    // Every form guards its input: what its controls and datasets hold once it is shown counts
    // as untouched. Lists, viewers and the login (which asks its own question) do not.
    void leaveInputUnguarded() { m_guarded = false; }
    // Takes what the controls hold now as untouched (a dialog that fills itself after showing,
    // or one that stays open after saving).
    void markInputUntouched();
    // Input the controls do not show (a picture, ticks in a list), as text; part of what counts
    // as touched.
    virtual QString hiddenInput() const { return QString(); }
    void wireControls(QWidget *container);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // A window that the program hides (closed, not minimised) gives up its native window and its
    // backing store, an image of its whole size that a hidden screen kept for as long as the
    // client ran; showing it again makes new ones.
    void hideEvent(QHideEvent *event) override;

private:
    void wireControl(QWidget *control);
    void setControlColour(QWidget *control, const QColor &colour);
    // The colour of a control without the focus: grey when disabled, light grey when read-only,
    // white otherwise.
    void setRestingColour(QWidget *control);
    // What the dialog's input controls and datasets hold, as one text.
    QString inputState() const;

    bool m_guarded = true;
    bool m_marked = false;
    QString m_untouched;
};

// Dialogs and data forms: each is a top-level window of its own.
class BasicFormEx : public BasicForm
{
    Q_OBJECT
public:
    explicit BasicFormEx(QWidget *parent = nullptr);
};

} // namespace Client
