/*
 * Each setter stores its value and calls update(), so paintEvent redraws the panel later from the
 * event loop; setting a null picture brings back the plain or transparent look.
 */
#include "panelex.h"

#include <QPainter>

namespace Client {

PanelEx::PanelEx(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

void PanelEx::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    update();
}

void PanelEx::setTransparent(bool transparent)
{
    m_transparent = transparent;
    update();
}

void PanelEx::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_picture.isNull())
        painter.drawPixmap(rect(), m_picture);
    else if (!m_transparent)
        painter.fillRect(rect(), palette().window());
}

} // namespace Client
