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

    // Rewrite a box's text as a clean integer / shortest floating text (0 for anything else)
    // and give it its normal colour; screens use them when a number box is left.
    static void normalizeIntegerEdit(QLineEdit *edit);
    static void normalizeFloatEdit(QLineEdit *edit);

    // Takes a control out of the Enter handling (a memo that accepts new lines).
    void unwire(QWidget *control);

protected:
    // The row of OK (BtnOk, okText) and 取消 (BtnCancel) at the right, neither of them pressed by
    // Enter elsewhere: OK runs onOk, 取消 rejects the dialog.
    QHBoxLayout *okCancelRow(const std::function<void()> &onOk,
                             const QString &okText = QStringLiteral("确定"));
    void setupForm();
    void wireControls(QWidget *container);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void wireControl(QWidget *control);
    void setControlColour(QWidget *control, const QColor &colour);
};

// Dialogs and data forms: each is a top-level window of its own.
class BasicFormEx : public BasicForm
{
    Q_OBJECT
public:
    explicit BasicFormEx(QWidget *parent = nullptr);
};

} // namespace Client
