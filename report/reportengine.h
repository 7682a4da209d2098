#pragma once

#include "expression.h"
#include "memolayout.h"
#include "renderedreport.h"
#include "reportdataset.h"
#include "reportrenderer.h"
#include "reporttemplate.h"

#include <QList>
#include <QStringList>

#include <memory>

class QTextDocument;

namespace Report {

// The engine behind ReportRenderer: the template compiled into bands with their links and
// parsed expressions (reportengine.cpp), and the layout of rows into pages (reportrenderer.cpp).
namespace ReportEngine {

inline constexpr double kUnitsPerMm = 96.0 / 25.4;

struct Segment
{
    QString literal;
    std::shared_ptr<ExprNode> expr;
};

struct CObject
{
    const ReportObject *src = nullptr;
    QList<Segment> segments;
    TextFont font;
    std::shared_ptr<QTextDocument> rich;
    mutable double richHeight = -1; // rich text: its height at the object's width, once known
    int slot = -1;                  // cross-tab: its dataset, and its row, column and cell fields
    QList<int> fields;              // chart: the X and Y field of each series
    QList<int> seriesSlots;         // chart: the dataset of each series
};

struct CBand
{
    const ReportBand *src = nullptr;
    QList<CObject> objects;
    std::shared_ptr<ExprNode> filter;
    std::shared_ptr<ExprNode> condition;
    int slot = -1; // dataset of a data band
    int header = -1;
    int footer = -1;
    int parent = -1; // detail band: its master
    int child = -1;
    QList<int> details;
    QList<int> groupHeaders; // outermost first
    QList<int> groupFooters; // same order; -1 where a group has none
    QList<int> aggregates;   // reset after this band prints
    bool hasFooterLink = false;
};

struct Aggregate
{
    const ExprNode *node = nullptr;
    int target = -1;
    double sum = 0;
    qint64 count = 0;
    double last = 0; // what the latest row added to sum
};

struct CPage
{
    const ReportPage *src = nullptr;
    QList<CBand> bands;
    QList<Aggregate> aggregates;
    int title = -1;
    int summary = -1;
    int pageHeader = -1;
    int pageFooter = -1;
    QList<int> masters;
};

class Engine;

class Env : public ExprEnvironment
{
public:
    explicit Env(const Engine &engine)
        : m_engine(engine)
    {}
    QVariant field(const ExprNode &node) const override;
    QVariant variable(const QString &name) const override;
    QVariant aggregate(const ExprNode &node) const override;

private:
    const Engine &m_engine;
};

class Engine
{
public:
    Engine(const ReportTemplate &report, const ReportRenderer::Input &input)
        : m_report(report)
        , m_input(input)
        , m_env(*this)
    {}

    bool compile(QString *error);
    void run(const ReportRenderer::PageSink &sink);
    bool usesTotalPages() const { return m_usesTotalPages; }
    bool stopped() const { return m_stopped; }
    void setTotalPages(int n) { m_totalPages = n; }

    QVariant fieldValue(const ExprNode &node) const
    {
        const ReportDataset *ds = m_slots.at(node.slot);
        const int row = m_cursor.at(node.slot);
        if (!ds || node.index < 0 || row < 0 || row >= ds->rowCount())
            return {};
        return ds->value(row, node.index);
    }
    QVariant variableValue(const QString &name) const;
    QVariant aggregateValue(const ExprNode &node) const
    {
        const Aggregate &a = m_page->aggregates.at(node.slot);
        if (node.name == QLatin1String("COUNT"))
            return a.count;
        return a.sum;
    }

private:
    const ReportTemplate &m_report;
    const ReportRenderer::Input &m_input;
    Env m_env;
    QList<CPage> m_pages;
    QList<const ReportDataset *> m_slots;
    QStringList m_slotNames;
    QList<int> m_cursor;
    bool m_usesTotalPages = false;
    int m_totalPages = 0;

    // Layout state
    CPage *m_page = nullptr;
    const ReportRenderer::PageSink *m_sink = nullptr;
    RenderedPage m_current;
    int m_pageNo = 0;
    int m_line = 0;
    double m_y = 0;
    double m_bodyStart = 0;
    double m_left = 0;   // left edge of the current page column
    double m_xShift = 0; // a data band's column within the page column
    int m_column = 0;    // page column
    double m_columnTop = 0;
    bool m_columnHasRows = false; // bands other than headers placed in the current page column
    double m_bandTop = 0;         // where the last part of the latest band was placed
    double m_rowTop = 0;          // a data band's row of columns: its top, bottom and page
    double m_rowBottom = 0;
    int m_rowPage = -1;
    double m_bottom = 0; // where the page footer begins
    bool m_firstPage = true;
    bool m_stopped = false; // the caller's progress asked to stop: nothing more goes out
    QList<int> m_reprint;   // headers printed again on each new page

    QString m_error;

    bool fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }
    int slotOf(const QString &dataset, const QString &where);
    bool bindExpression(ExprNode &root, CPage &page, int bandIndex, const QString &where);
    std::shared_ptr<ExprNode>
    compileExpression(const QString &text, CPage &page, int bandIndex, const QString &where);
    bool compilePage(const ReportPage &src, CPage *page);
    void linkBands(CPage &page);
    int defaultAggregateBand(const CPage &page, int owner) const;

    QList<int> rowsOf(const CBand &band);
    void runPage(CPage &page);
    void runData(int master);
    void runDetail(int detail, const QList<int> &rows);
    void printDataRow(int band, int row, int line);
    void accumulate(int band);
    void withhold(int band, int sign);
    void printBand(int index, bool fixed = false, int childDepth = 0);
    double layoutBand(const CBand &band, QList<RenderedItem> *items);
    void placeItems(QList<RenderedItem> &items);
    void nextColumnOrPage();
    void startPage();
    void endPage();
    void newPage();
    QString memoText(const CObject &o) const;
    QString formatValue(const ReportObject &o, const QVariant &v) const;
};

} // namespace ReportEngine

} // namespace Report
