#include "checklabel.h"

#include <QCheckBox>

namespace Client {

CheckLabel::CheckLabel(const QString &text, QCheckBox *box, QWidget *parent)
    : QLabel(text, parent)
    , m_box(box)
{}

void CheckLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    m_box->click();
}

} // namespace Client
