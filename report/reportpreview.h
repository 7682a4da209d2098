#pragma once

#include "renderedreport.h"

#include <QDialog>
#include <QList>

class QLabel;
class QScrollArea;
class QSpinBox;

namespace Report {

// The print preview: the pages one below the other, each drawn when it comes into view from the
// page source (a few kept decoded), so that a report of thousands of pages costs the screen's
// pages only. The tool bar pages, zooms, prints and exports.
class ReportPreview : public QDialog
{
    Q_OBJECT

public:
    ReportPreview(const PageSource &report, const QString &title, QWidget *parent = nullptr);
    ~ReportPreview() override;

    int currentPage() const; // 0-based: the page at the top of the view
    void showPage(int index);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // The pages decoded for drawing, most recent last.
    int decodedPages() const { return int(m_decoded.size()); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    class PagesView;
    friend class PagesView;

    const PageSource &m_report;
    QString m_title;
    QScrollArea *m_scroll = nullptr;
    PagesView *m_view = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QLabel *m_pageCount = nullptr;
    double m_zoom = 1;
    bool m_fitted = false; // the first showing fits the page width
    QList<double> m_tops;  // each page's top at zoom 1, gaps included
    QList<QPair<int, RenderedPage>> m_decoded;

    const RenderedPage &decoded(int index);
    void fitWidth();
    void fitPage();
    void printReport();
    void updatePageBox();
};

} // namespace Report
