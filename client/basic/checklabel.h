#pragma once

#include <QLabel>

class QCheckBox;

namespace Client {

// The separate caption of a check box: a click on it toggles the box (as a click on the box).
class CheckLabel : public QLabel
{
    Q_OBJECT
public:
    CheckLabel(const QString &text, QCheckBox *box, QWidget *parent);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCheckBox *m_box;
};

} // namespace Client
