#pragma once

#include <QPointer>
#include <QWidget>

namespace Client {

// The program's hint window: every tool tip of the process appears as a translucent balloon
// (215/255 opaque) with an information icon. A hint of several lines carries the application's
// title as its heading; a one-line hint has none. At most one balloon exists at a time; it stays
// until the next hint replaces it or the mouse leaves the widget that asked for it.
class BalloonHint : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal Opacity = 215.0 / 255.0;

    // Routes the tool tips of the whole application to the balloon.
    static void install();
    // Shows text as the balloon pointing at globalPos, replacing any balloon shown before.
    static BalloonHint *showHint(const QPoint &globalPos, const QString &text, QWidget *owner);
    static BalloonHint *current();
    static void hideHint();
    static QString titleFor(const QString &text);

    QString title() const { return m_title; }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BalloonHint(const QString &title, const QString &text);
    QSize layoutSize() const;

    QString m_title;
    QString m_text;
    static QPointer<BalloonHint> s_current;
};

} // namespace Client
