#include "checklabel.h"

#include <QCheckBox>

CheckLabel::CheckLabel(const QString &text, QCheckBox *box, QWidget *parent)
    : QLabel(text, parent)
    , m_box(box)
{}

void CheckLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    m_box->click();
}
