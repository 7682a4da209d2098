#pragma once

#include <QPixmap>
#include <QWidget>

namespace Client {

// Panel that lets the skin background show through. With a picture, the picture is drawn
// stretched over the whole panel; without one, a transparent panel draws nothing of its own and
// an opaque one fills with its palette's window colour.
class PanelEx : public QWidget
{
    Q_OBJECT
public:
    explicit PanelEx(QWidget *parent = nullptr);

    void setPicture(const QPixmap &picture);
    void setTransparent(bool transparent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    bool m_transparent = false;
};

} // namespace Client
