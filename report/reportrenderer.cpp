#include "reportrenderer.h"

#include "expression.h"
#include "memolayout.h"
#include "reportdataset.h"
#include "reporttemplate.h"
#include "rtfcodec.h"
#include "valueformat.h"

#include <QTextDocument>

#include <cmath>

namespace {

const double kUnitsPerMm = 96.0 / 25.4;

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
    void run(RenderedReport *out);
    bool usesTotalPages() const { return m_usesTotalPages; }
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
    RenderedReport *m_out = nullptr;
    RenderedPage m_current;
    int m_pageNo = 0;
    int m_line = 0;
    double m_y = 0;
    double m_bodyStart = 0;
    double m_left = 0;
    double m_bottom = 0; // where the page footer begins
    bool m_firstPage = true;
    QList<int> m_reprint; // headers printed again on each new page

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
    void startPage();
    void endPage();
    void newPage();
    QString memoText(const CObject &o) const;
    QString formatValue(const ReportObject &o, const QVariant &v) const;
};

QVariant Env::field(const ExprNode &node) const
{
    return m_engine.fieldValue(node);
}
QVariant Env::variable(const QString &name) const
{
    return m_engine.variableValue(name);
}
QVariant Env::aggregate(const ExprNode &node) const
{
    return m_engine.aggregateValue(node);
}

QVariant Engine::variableValue(const QString &name) const
{
    if (name.compare(QLatin1String("Page#"), Qt::CaseInsensitive) == 0)
        return m_pageNo;
    if (name.compare(QLatin1String("TotalPages#"), Qt::CaseInsensitive) == 0)
        return m_totalPages;
    if (name.compare(QLatin1String("Line#"), Qt::CaseInsensitive) == 0)
        return m_line;
    if (name.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0)
        return m_input.now.date();
    if (name.compare(QLatin1String("Time"), Qt::CaseInsensitive) == 0)
        return m_input.now.time().toString(QStringLiteral("HH:mm:ss"));
    if (m_input.variable) {
        bool found = false;
        const QVariant v = m_input.variable(name, &found);
        if (found)
            return v;
    }
    return {};
}

int Engine::slotOf(const QString &dataset, const QString &where)
{
    for (int i = 0; i < m_slotNames.size(); ++i) {
        if (m_slotNames.at(i).compare(dataset, Qt::CaseInsensitive) == 0)
            return i;
    }
    fail(QStringLiteral("未知的数据集“%1”（%2）").arg(dataset, where));
    return -1;
}

bool Engine::bindExpression(ExprNode &root, CPage &page, int bandIndex, const QString &where)
{
    bool ok = true;
    Expression::visit(root, [&](ExprNode &n) {
        if (!ok)
            return;
        if (n.kind == ExprNode::Field) {
            n.slot = slotOf(n.name, where);
            if (n.slot < 0) {
                ok = false;
                return;
            }
            if (const ReportDataset *ds = m_slots.at(n.slot)) {
                n.index = ds->fieldIndex(n.field);
                if (n.index < 0) {
                    ok = fail(QStringLiteral("数据集“%1”中没有字段“%2”（%3）")
                                  .arg(n.name, n.field, where));
                }
            }
        } else if (n.kind == ExprNode::Variable
                   && n.name.compare(QLatin1String("TotalPages#"), Qt::CaseInsensitive) == 0) {
            m_usesTotalPages = true;
        } else if (n.kind == ExprNode::Aggregate) {
            int target = -1;
            if (n.band.isEmpty()) {
                target = defaultAggregateBand(page, bandIndex);
            } else {
                for (int i = 0; i < page.bands.size(); ++i) {
                    const ReportBand *b = page.bands.at(i).src;
                    if (b->isData() && b->name.compare(n.band, Qt::CaseInsensitive) == 0)
                        target = i;
                }
            }
            if (target < 0) {
                ok = fail(QStringLiteral("合计引用的数据带“%1”不存在（%2）").arg(n.band, where));
                return;
            }
            n.slot = int(page.aggregates.size());
            Aggregate a;
            a.node = &n;
            a.target = target;
            page.aggregates.append(a);
            if (!page.bands.at(bandIndex).src->isData())
                page.bands[bandIndex].aggregates.append(n.slot);
        }
    });
    return ok;
}

std::shared_ptr<ExprNode>
Engine::compileExpression(const QString &text, CPage &page, int bandIndex, const QString &where)
{
    QString message;
    std::shared_ptr<ExprNode> node = Expression::parse(text, Expression::Mode::Report, &message);
    if (!node) {
        fail(QStringLiteral("表达式“%1”无法解析：%2（%3）").arg(text, message, where));
        return nullptr;
    }
    if (!bindExpression(*node, page, bandIndex, where))
        return nullptr;
    return node;
}

// The data band an aggregate without band name counts: the footer's or group footer's data band,
// otherwise the first master band of the page.
int Engine::defaultAggregateBand(const CPage &page, int owner) const
{
    for (int i = 0; i < page.bands.size(); ++i) {
        const CBand &b = page.bands.at(i);
        if (b.footer == owner)
            return i;
        if (b.groupFooters.contains(owner))
            return i;
    }
    return page.masters.isEmpty() ? -1 : page.masters.first();
}

// Splits a memo text at its [expressions]; brackets nest, and quotes inside an expression
// may hold brackets.
QList<Segment> splitMemo(const QString &text, QStringList *expressions, QString *error)
{
    QList<Segment> out;
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('[')) {
            literal += c;
            ++i;
            continue;
        }
        int depth = 0;
        QChar quote;
        qsizetype j = i;
        for (; j < text.size(); ++j) {
            const QChar d = text.at(j);
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
            } else if (d == QLatin1Char('\'') || d == QLatin1Char('"')) {
                quote = d;
            } else if (d == QLatin1Char('[')) {
                ++depth;
            } else if (d == QLatin1Char(']') && --depth == 0) {
                break;
            }
        }
        if (j >= text.size()) {
            *error = QStringLiteral("缺少“]”");
            return {};
        }
        if (!literal.isEmpty()) {
            out.append({literal, nullptr});
            literal.clear();
        }
        expressions->append(text.mid(i + 1, j - i - 1));
        out.append({QString(), nullptr});
        i = j + 1;
    }
    if (!literal.isEmpty())
        out.append({literal, nullptr});
    return out;
}

bool Engine::compilePage(const ReportPage &src, CPage *page)
{
    page->src = &src;
    for (const ReportBand &b : src.bands) {
        CBand cb;
        cb.src = &b;
        page->bands.append(cb);
    }
    linkBands(*page);
    for (int bi = 0; bi < page->bands.size(); ++bi) {
        CBand &cb = page->bands[bi];
        const ReportBand &b = *cb.src;
        const QString bandWhere = b.name;
        if (b.isData() && !b.dataSet.isEmpty()) {
            cb.slot = slotOf(b.dataSet, bandWhere);
            if (cb.slot < 0)
                return false;
        }
        if (b.isData() && !b.filter.trimmed().isEmpty()) {
            cb.filter = compileExpression(b.filter, *page, bi, bandWhere);
            if (!cb.filter)
                return false;
        }
        if (b.kind == ReportBand::GroupHeader) {
            if (b.condition.trimmed().isEmpty())
                return fail(QStringLiteral("分组条件为空（%1）").arg(bandWhere));
            cb.condition = compileExpression(b.condition, *page, bi, bandWhere);
            if (!cb.condition)
                return false;
        }
        for (const ReportObject &o : b.objects) {
            if (!o.visible)
                continue;
            CObject co;
            co.src = &o;
            const QString where = o.name.isEmpty() ? bandWhere : o.name;
            if (o.kind == ReportObject::Memo) {
                co.font = TextFont::from(o.font);
                if (!o.dataField.isEmpty()) {
                    auto node = std::make_shared<ExprNode>();
                    node->kind = ExprNode::Field;
                    node->name = o.dataSet.isEmpty() ? b.dataSet : o.dataSet;
                    node->field = o.dataField;
                    if (!bindExpression(*node, *page, bi, where))
                        return false;
                    co.segments.append({QString(), node});
                } else if (!o.allowExpressions) {
                    co.segments.append({o.text, nullptr});
                } else {
                    QStringList exprs;
                    QString message;
                    co.segments = splitMemo(o.text, &exprs, &message);
                    if (!message.isEmpty())
                        return fail(QStringLiteral("“%1”的文本有误：%2").arg(where, message));
                    int k = 0;
                    for (Segment &s : co.segments) {
                        if (!s.literal.isEmpty())
                            continue;
                        s.expr = compileExpression(exprs.at(k++), *page, bi, where);
                        if (!s.expr)
                            return false;
                    }
                }
            } else if (o.kind == ReportObject::RichText && !o.rtf.isEmpty()) {
                co.rich = std::make_shared<QTextDocument>();
                if (!RtfCodec::toDocument(o.rtf, co.rich.get()))
                    co.rich.reset();
            }
            cb.objects.append(co);
        }
    }
    return true;
}

// Links bands by their position on the page, as the designer shows them: a header or group header
// belongs to the next data band below it, a footer to the nearest data band above it that has no
// footer yet, a group footer to the innermost open group of the data band above it, a detail band
// to the master band above it.
void Engine::linkBands(CPage &page)
{
    QList<int> order;
    for (int i = 0; i < page.bands.size(); ++i)
        order.append(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return page.bands.at(a).src->top < page.bands.at(b).src->top;
    });
    QList<int> pendingHeaders;
    QList<int> pendingGroups;
    int lastMaster = -1;
    QList<int> dataAbove;
    for (int i : order) {
        CBand &b = page.bands[i];
        switch (b.src->kind) {
        case ReportBand::ReportTitle:
            page.title = page.title < 0 ? i : page.title;
            break;
        case ReportBand::ReportSummary:
            page.summary = page.summary < 0 ? i : page.summary;
            break;
        case ReportBand::PageHeader:
            page.pageHeader = page.pageHeader < 0 ? i : page.pageHeader;
            break;
        case ReportBand::PageFooter:
            page.pageFooter = page.pageFooter < 0 ? i : page.pageFooter;
            break;
        case ReportBand::Header:
            pendingHeaders.append(i);
            break;
        case ReportBand::GroupHeader:
            pendingGroups.append(i);
            break;
        case ReportBand::MasterData:
        case ReportBand::DetailData:
            if (!pendingHeaders.isEmpty())
                b.header = pendingHeaders.last();
            pendingHeaders.clear();
            if (b.src->kind == ReportBand::MasterData) {
                b.groupHeaders = pendingGroups;
                for (int k = 0; k < pendingGroups.size(); ++k)
                    b.groupFooters.append(-1);
                lastMaster = i;
                page.masters.append(i);
            } else if (lastMaster >= 0) {
                b.parent = lastMaster;
                page.bands[lastMaster].details.append(i);
            }
            pendingGroups.clear();
            dataAbove.append(i);
            break;
        case ReportBand::Footer:
            for (int k = int(dataAbove.size()) - 1; k >= 0; --k) {
                CBand &d = page.bands[dataAbove.at(k)];
                if (!d.hasFooterLink) {
                    d.footer = i;
                    d.hasFooterLink = true;
                    break;
                }
            }
            break;
        case ReportBand::GroupFooter:
            for (int k = int(dataAbove.size()) - 1; k >= 0; --k) {
                CBand &d = page.bands[dataAbove.at(k)];
                const qsizetype open = d.groupFooters.lastIndexOf(-1);
                if (open >= 0) {
                    d.groupFooters[open] = i;
                    break;
                }
            }
            break;
        case ReportBand::Child:
            break;
        }
    }
    for (CBand &b : page.bands) {
        if (b.src->child.isEmpty())
            continue;
        for (int k = 0; k < page.bands.size(); ++k) {
            const CBand &c = page.bands.at(k);
            if (c.src->kind == ReportBand::Child && &c != &b
                && c.src->name.compare(b.src->child, Qt::CaseInsensitive) == 0)
                b.child = k;
        }
    }
}

bool Engine::compile(QString *error)
{
    for (auto it = m_input.datasets.cbegin(); it != m_input.datasets.cend(); ++it) {
        m_slotNames.append(it.key());
        m_slots.append(it.value());
        m_cursor.append(-1);
    }
    m_pages.reserve(m_report.pages().size());
    for (const ReportPage &p : m_report.pages()) {
        m_pages.append(CPage());
        if (!compilePage(p, &m_pages.last())) {
            *error = m_error;
            return false;
        }
    }
    return true;
}

QString Engine::formatValue(const ReportObject &o, const QVariant &v) const
{
    const bool numeric = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int
                         || v.typeId() == QMetaType::LongLong;
    if (o.hideZeros && numeric && v.toDouble() == 0)
        return {};
    if (o.displayKind == QLatin1String("fkNumeric") && !o.displayFormat.isEmpty()) {
        bool ok = numeric;
        if (!ok)
            v.toString().toDouble(&ok);
        if (ok) {
            if (o.displayFormat.contains(QLatin1Char('%')))
                return ValueFormat::formatPrintf(o.displayFormat, v);
            return ValueFormat::formatFloat(o.displayFormat, Expression::toNumber(v));
        }
    } else if (o.displayKind == QLatin1String("fkDateTime") && !o.displayFormat.isEmpty()) {
        QDateTime dt;
        if (v.typeId() == QMetaType::QDate)
            dt = v.toDate().startOfDay();
        else if (v.typeId() == QMetaType::QDateTime)
            dt = v.toDateTime();
        if (dt.isValid())
            return ValueFormat::formatDateTime(o.displayFormat, dt);
    } else if (o.displayKind == QLatin1String("fkBoolean") && !o.displayFormat.isEmpty()) {
        const QStringList parts = o.displayFormat.split(QLatin1Char(','));
        if (parts.size() == 2)
            return Expression::toBool(v) ? parts.at(1) : parts.at(0);
    }
    return Expression::toText(v);
}

QString Engine::memoText(const CObject &o) const
{
    QString text;
    for (const Segment &s : o.segments)
        text += s.expr ? formatValue(*o.src, Expression::evaluate(*s.expr, m_env)) : s.literal;
    return text;
}

double Engine::layoutBand(const CBand &band, QList<RenderedItem> *items)
{
    struct Prepared
    {
        const CObject *o;
        TextBlock block;
        double height;
    };
    QList<Prepared> prepared;
    prepared.reserve(band.objects.size());
    double height = band.src->height;
    for (const CObject &co : band.objects) {
        const ReportObject &o = *co.src;
        Prepared p{&co, {}, o.rect.height()};
        if (o.kind == ReportObject::Memo) {
            const QString text = memoText(co);
            const double inner = o.rect.width() - 2 * o.gapX;
            p.block = layoutText(text, co.font, inner, o.wordWrap, o.lineSpacing);
            if (o.stretch == ReportObject::ActualHeight)
                p.height = p.block.height + 2 * o.gapY;
            else if (o.stretch == ReportObject::MaxHeight)
                p.height = qMax(o.rect.height(), p.block.height + 2 * o.gapY);
        }
        if (band.src->stretched)
            height = qMax(height, o.rect.top() + p.height);
        prepared.append(p);
    }
    for (Prepared &p : prepared) {
        const ReportObject &o = *p.o->src;
        if (o.kind == ReportObject::Memo && o.stretch == ReportObject::MaxHeight
            && band.src->stretched)
            p.height = qMax(p.height, height - o.rect.top());
        const QRectF r(o.rect.left(), o.rect.top(), o.rect.width(), p.height);
        switch (o.kind) {
        case ReportObject::Memo:
            emitMemo(o, p.block, p.o->font, r, items);
            break;
        case ReportObject::Line: {
            RenderedItem it;
            it.kind = RenderedItem::Line;
            it.object = o.name;
            it.rect = o.rect;
            it.color = o.frameColor.isValid() ? o.frameColor : QColor(Qt::black);
            it.penWidth = o.frameWidth;
            items->append(it);
            break;
        }
        case ReportObject::Shape: {
            RenderedItem it;
            it.kind = o.ellipse ? RenderedItem::Ellipse : RenderedItem::Rect;
            it.object = o.name;
            it.rect = r;
            it.color = o.frameColor.isValid() ? o.frameColor : QColor(Qt::black);
            it.fill = o.fill;
            it.penWidth = o.frameWidth;
            items->append(it);
            break;
        }
        case ReportObject::Picture:
            if (!o.image.isNull()) {
                RenderedItem it;
                it.kind = RenderedItem::Image;
                it.object = o.name;
                it.image = o.image;
                it.rect = pictureRect(o, r);
                items->append(it);
            }
            break;
        case ReportObject::RichText:
            if (p.o->rich) {
                RenderedItem it;
                it.kind = RenderedItem::RichText;
                it.object = o.name;
                it.rect = r;
                it.document = p.o->rich;
                it.text = p.o->rich->toPlainText();
                items->append(it);
            }
            break;
        }
    }
    return height;
}

void Engine::printBand(int index, bool fixed, int childDepth)
{
    // Child bands may name each other in a circle; a short chain is all a layout needs.
    if (index < 0 || childDepth > 16)
        return;
    CBand &band = m_page->bands[index];
    if (!band.src->visible)
        return;
    if (!fixed && band.src->startNewPage && m_y > m_bodyStart) {
        withhold(index, -1);
        newPage();
        withhold(index, 1);
    }
    QList<RenderedItem> items;
    double h = layoutBand(band, &items);
    if (!fixed && m_y + h > m_bottom + 0.01 && m_y > m_bodyStart) {
        // The row moves to the next page, so the totals of this page's footer leave it out.
        withhold(index, -1);
        newPage();
        withhold(index, 1);
        // Page numbers and page totals may have changed with the page.
        items.clear();
        h = layoutBand(band, &items);
    }
    for (RenderedItem &it : items) {
        it.rect.translate(m_left, m_y);
        it.baseline += m_y;
        m_current.items.append(std::move(it));
    }
    m_y += h;
    for (int a : band.aggregates) {
        m_page->aggregates[a].sum = 0;
        m_page->aggregates[a].count = 0;
    }
    if (band.child >= 0)
        printBand(band.child, fixed, childDepth + 1);
}

void Engine::startPage()
{
    ++m_pageNo;
    const ReportPage &p = *m_page->src;
    m_current = RenderedPage();
    m_current.paperMm = QSizeF(p.paperWidth, p.paperHeight);
    m_current.size = m_current.paperMm * kUnitsPerMm;
    m_left = p.leftMargin * kUnitsPerMm;
    m_y = p.topMargin * kUnitsPerMm;
    m_bottom = (p.paperHeight - p.bottomMargin) * kUnitsPerMm;
    if (m_page->pageFooter >= 0 && m_page->bands.at(m_page->pageFooter).src->visible)
        m_bottom -= m_page->bands.at(m_page->pageFooter).src->height;
    const bool header
        = m_page->pageHeader >= 0
          && (!m_firstPage || m_page->bands.at(m_page->pageHeader).src->printOnFirstPage);
    if (m_firstPage && p.titleBeforeHeader)
        printBand(m_page->title, true);
    if (header)
        printBand(m_page->pageHeader, true);
    if (m_firstPage && !p.titleBeforeHeader)
        printBand(m_page->title, true);
    for (int h : m_reprint)
        printBand(h, true);
    m_bodyStart = m_y;
}

void Engine::endPage()
{
    const int footer = m_page->pageFooter;
    if (footer >= 0 && (!m_firstPage || m_page->bands.at(footer).src->printOnFirstPage)) {
        m_y = m_bottom;
        printBand(footer, true);
    }
    m_out->pages.append(std::move(m_current));
    m_current = RenderedPage();
    m_firstPage = false;
}

void Engine::newPage()
{
    endPage();
    startPage();
}

QList<int> Engine::rowsOf(const CBand &band)
{
    QList<int> rows;
    if (band.slot < 0) {
        for (int i = 0; i < band.src->rowCount; ++i)
            rows.append(i);
        return rows;
    }
    const ReportDataset *ds = m_slots.at(band.slot);
    if (!ds)
        return rows;
    const int n = ds->rowCount();
    rows.reserve(n);
    const int saved = m_cursor.at(band.slot);
    for (int i = 0; i < n; ++i) {
        m_cursor[band.slot] = i;
        if (!band.filter || Expression::toBool(Expression::evaluate(*band.filter, m_env)))
            rows.append(i);
    }
    m_cursor[band.slot] = saved;
    return rows;
}

void Engine::accumulate(int band)
{
    for (Aggregate &a : m_page->aggregates) {
        if (a.target != band)
            continue;
        ++a.count;
        a.last = a.node->name == QLatin1String("SUM")
                     ? Expression::toNumber(Expression::evaluate(a.node->args.at(0), m_env))
                     : 0;
        a.sum += a.last;
    }
}

void Engine::withhold(int band, int sign)
{
    if (m_page->pageFooter < 0)
        return;
    for (int a : m_page->bands.at(m_page->pageFooter).aggregates) {
        Aggregate &agg = m_page->aggregates[a];
        if (agg.target != band)
            continue;
        agg.count += sign;
        agg.sum += sign * agg.last;
    }
}

void Engine::printDataRow(int band, int row, int line)
{
    const CBand &b = m_page->bands.at(band);
    if (b.slot >= 0)
        m_cursor[b.slot] = row;
    m_line = line;
    accumulate(band);
    printBand(band);
}

void Engine::runDetail(int detail, const QList<int> &rows)
{
    const CBand &d = m_page->bands.at(detail);
    if (rows.isEmpty())
        return;
    printBand(d.header);
    const bool reprint = d.header >= 0 && m_page->bands.at(d.header).src->reprintOnNewPage;
    if (reprint)
        m_reprint.append(d.header);
    for (int i = 0; i < rows.size(); ++i)
        printDataRow(detail, rows.at(i), i + 1);
    if (reprint)
        m_reprint.removeLast();
    printBand(d.footer);
}

void Engine::runData(int master)
{
    const CBand &m = m_page->bands.at(master);
    const QList<int> rows = rowsOf(m);
    if (rows.isEmpty())
        return;
    const bool reprint = m.header >= 0 && m_page->bands.at(m.header).src->reprintOnNewPage;
    const int groups = int(m.groupHeaders.size());
    QVariantList keys;
    int openGroups = 0;
    int previous = -1;
    int line = 0;
    auto closeGroups = [&](int downTo) {
        while (openGroups > downTo) {
            --openGroups;
            const int gh = m.groupHeaders.at(openGroups);
            if (m_page->bands.at(gh).src->reprintOnNewPage)
                m_reprint.removeLast();
            printBand(m.groupFooters.at(openGroups));
        }
    };
    for (int row : rows) {
        if (m.slot >= 0)
            m_cursor[m.slot] = row;
        QList<QList<int>> detailRows;
        bool anyDetail = false;
        for (int d : m.details) {
            detailRows.append(rowsOf(m_page->bands.at(d)));
            anyDetail = anyDetail || !detailRows.last().isEmpty();
        }
        if (!m.details.isEmpty() && !anyDetail && !m.src->printIfDetailEmpty)
            continue;
        if (line == 0) {
            // The header comes with the first row that prints.
            printBand(m.header);
            if (reprint)
                m_reprint.append(m.header);
        }
        if (groups > 0) {
            QVariantList now;
            for (int gh : m.groupHeaders)
                now.append(Expression::evaluate(*m_page->bands.at(gh).condition, m_env));
            int changed = 0;
            if (!keys.isEmpty()) {
                while (changed < groups && now.at(changed) == keys.at(changed))
                    ++changed;
            }
            if (changed < openGroups && previous >= 0) {
                // Footers of the groups that end show the values of their last row.
                if (m.slot >= 0)
                    m_cursor[m.slot] = previous;
                closeGroups(changed);
                if (m.slot >= 0)
                    m_cursor[m.slot] = row;
            }
            while (openGroups < groups) {
                const int gh = m.groupHeaders.at(openGroups);
                printBand(gh);
                if (m_page->bands.at(gh).src->reprintOnNewPage)
                    m_reprint.append(gh);
                ++openGroups;
            }
            keys = now;
        }
        printDataRow(master, row, ++line);
        for (int k = 0; k < m.details.size(); ++k)
            runDetail(m.details.at(k), detailRows.at(k));
        previous = row;
    }
    if (previous >= 0 && m.slot >= 0)
        m_cursor[m.slot] = previous;
    closeGroups(0);
    if (line == 0)
        return;
    if (reprint)
        m_reprint.removeLast();
    printBand(m.footer);
}

void Engine::runPage(CPage &page)
{
    m_page = &page;
    m_firstPage = true;
    m_reprint.clear();
    for (Aggregate &a : page.aggregates) {
        a.sum = 0;
        a.count = 0;
    }
    startPage();
    for (int master : page.masters)
        runData(master);
    printBand(page.summary);
    endPage();
}

void Engine::run(RenderedReport *out)
{
    m_out = out;
    m_pageNo = 0;
    for (int &c : m_cursor)
        c = -1;
    for (CPage &page : m_pages)
        runPage(page);
}

} // namespace

bool ReportRenderer::render(const ReportTemplate &report,
                            const Input &input,
                            RenderedReport *out,
                            QString *error)
{
    Engine engine(report, input);
    QString message;
    if (!engine.compile(&message)) {
        if (error)
            *error = message;
        return false;
    }
    RenderedReport result;
    engine.run(&result);
    if (engine.usesTotalPages() || report.doublePass()) {
        engine.setTotalPages(int(result.pages.size()));
        result = RenderedReport();
        engine.run(&result);
    }
    *out = std::move(result);
    return true;
}
