#pragma once

#include "designdocument.h"

#include <QWidget>

namespace Designer {

// One page of the template drawn at scale from the template itself: paper, margins, bands with
// their names and objects with their texts as written (expressions unevaluated). Objects are
// selected, moved and resized with the mouse, bands made higher or lower by their lower edge.
// Several objects are selected with Ctrl+click or by dragging a rectangle over the page; they
// move together, and the arrow keys move or (with Shift) resize all of them.
class PageView : public QWidget
{
    Q_OBJECT
public:
    explicit PageView(DesignDocument *document, QWidget *parent = nullptr);

    void setPage(int page);
    int page() const { return m_page; }
    void setSelection(const DesignRef &ref);
    DesignRef selection() const { return m_selection; }
    // The selected objects; the current selection is one of them when it is an object.
    QList<DesignRef> selectedObjects() const { return m_selected; }
    void setSelectedObjects(const QList<DesignRef> &objects);
    // Gives objects new places and sizes (template units, relative to their bands) in one step.
    void setObjectRects(const QList<QPair<DesignRef, QRectF>> &rects);
    QRectF objectRect(const DesignRef &object) const; // relative to its band
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }

    // Where a band or object lies on the widget, in widget pixels; null when it is not shown.
    QRectF widgetRect(const DesignRef &ref) const;

    QSize sizeHint() const override;

signals:
    void selectionChanged(const DesignRef &ref);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Arrow keys move the selected object by one unit, with Shift they resize it.
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum Edge { None = 0, Left = 1, Right = 2, Top = 4, Bottom = 8, Move = 16 };

    DesignDocument *m_document;
    int m_page = 0;
    DesignRef m_selection;
    QList<DesignRef> m_selected;
    double m_zoom = 1.0;
    // Selecting with a rectangle: where it started and where it is (page units).
    bool m_rubber = false;
    QRectF m_rubberRect;
    // Dragging: what is dragged, which edges follow the mouse, where it started.
    DesignRef m_drag;
    int m_edges = None;
    QPointF m_pressAt;
    QRectF m_startRect; // template units, relative to the band for objects
    QRectF m_dragRect;
    QList<QRectF> m_dragStarts; // the other selected objects when several move

    const Report::ReportPage *currentPage() const;
    QRectF bandRect(const Report::ReportBand &band) const; // page units
    QRectF unitRect(const DesignRef &ref) const;           // page units
    QPointF toUnits(const QPointF &widgetPoint) const;
    QRectF toWidget(const QRectF &units) const;
    QList<QRectF> handles(const QRectF &widgetRect) const;
    DesignRef hit(const QPointF &unitPoint) const;
    void paintObjects(QPainter &painter) const;
    void paintForeignObjects(QPainter &painter) const;
};

} // namespace Designer
