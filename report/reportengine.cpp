/*
 * Turns a report template into the form the layout works on: datasets numbered as slots, bands
 * linked to each other by index, and contents split into segments whose expression nodes carry
 * slot and field indexes. compile() fills the slot lists first and then goes page by page; a page
 * links its bands before it parses anything, because an aggregate without a band name is resolved
 * through those links. The first error stays in m_error, and false or null travels up to
 * compile(). When an expression is evaluated, Env passes its lookups back to the Engine, which
 * answers from the current cursors and counters.
 */
#include "reportengine.h"

#include "rtfcodec.h"

#include <QTextDocument>

#include <algorithm>

namespace Report {

namespace ReportEngine {

namespace {

// Splits a memo text at its [expressions]; brackets nest, and quotes inside an expression
// may hold brackets.
QList<Segment> splitMemo(const QString &text, QStringList *expressions, QString *error)
{
    // Each expression leaves a segment with an empty literal as its placeholder, and its source
    // goes to the expressions list in the same order. "No. [a[1]] of [b]" gives the segments "No.
    // ", empty, " of ", empty and the expressions "a[1]" and "b". Plain text never yields an empty
    // literal, so the caller can tell the two apart.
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
        // The scan starts on the opening bracket itself, so depth becomes 1 at once and falls back
        // to 0 only at its partner. A quote that is never closed hides the closing bracket and
        // ends in the error below.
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

bool hasUnnamed(const QStringList &fields)
{
    return std::any_of(
        fields.begin(), fields.end(), [](const QString &f) { return f.trimmed().isEmpty(); });
}

} // namespace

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

// The built-in names are tested first, so the caller's variables cannot replace them. A name
// nobody knows gives an invalid QVariant, not an error. TotalPages# is 0 until setTotalPages() has
// been called.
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

// The result indexes m_slotNames, m_slots and m_cursor alike. A miss has already recorded the
// error, with the place it came from, when -1 is returned.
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
    // The visit cannot be broken off, so after a failure the remaining nodes are passed over by
    // this test.
    Expression::visit(root, [&](ExprNode &n) {
        if (!ok)
            return;
        if (n.kind == ExprNode::Field) {
            // For a field, slot is the number of its dataset; for an aggregate, further down, it
            // is the position in page.aggregates. fieldValue() and aggregateValue() rely on that
            // difference.
            n.slot = slotOf(n.name, where);
            if (n.slot < 0) {
                ok = false;
                return;
            }
            // A field without a name is wrong whatever the data: a dataset known only by name
            // (the designer's preview) refuses it as printing does.
            const ReportDataset *ds = m_slots.at(n.slot);
            n.index = ds ? ds->fieldIndex(n.field) : -1;
            if (n.field.trimmed().isEmpty() || (ds && n.index < 0)) {
                ok = fail(
                    QStringLiteral("数据集“%1”中没有字段“%2”（%3）").arg(n.name, n.field, where));
            }
        } else if (n.kind == ExprNode::Variable
                   && n.name.compare(QLatin1String("TotalPages#"), Qt::CaseInsensitive) == 0) {
            // Noted while compiling, so that usesTotalPages() can tell before any layout whether
            // the page count is needed.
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
            // The aggregate keeps a bare pointer to the node, so the expression tree must live as
            // long as the page. The shared pointers in the segments, filters and conditions see to
            // that.
            a.node = &n;
            a.target = target;
            page.aggregates.append(a);
            // Aggregates inside a data band are not put on the band's list, so the reset after
            // printing does not reach them.
            if (!page.bands.at(bandIndex).src->isData())
                page.bands[bandIndex].aggregates.append(n.slot);
        }
    });
    return ok;
}

// Parses and binds in one step. Null means that the error is already recorded, so callers just
// return false.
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
    // linkBands() must have run before this. The owner is a real band index, so a footer link
    // still at -1 never matches it. Without any master band the result is -1, which
    // bindExpression() reports as a missing band.
    for (int i = 0; i < page.bands.size(); ++i) {
        const CBand &b = page.bands.at(i);
        if (b.footer == owner)
            return i;
        if (b.groupFooters.contains(owner))
            return i;
    }
    return page.masters.isEmpty() ? -1 : page.masters.first();
}

bool Engine::compilePage(const ReportPage &src, CPage *page)
{
    page->src = &src;
    // All bands are added before the first one is compiled: links and aggregate targets are
    // indexes into this list, and the loop below holds a reference into it, so it must not grow
    // any more.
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
        // A data band without a dataset is allowed and keeps slot -1.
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
            // Invisible objects are dropped here, before their expressions are looked at, so a
            // mistake in one of them does not stop the report.
            if (!o.visible)
                continue;
            CObject co;
            co.src = &o;
            const QString where = o.name.isEmpty() ? bandWhere : o.name;
            // These kinds show a single value, so they get at most one segment. A data field takes
            // precedence over an expression.
            const bool valued = o.kind == ReportObject::Barcode || o.kind == ReportObject::Barcode2D
                                || o.kind == ReportObject::CheckBox
                                || o.kind == ReportObject::Picture;
            if (o.kind == ReportObject::Memo || valued)
                co.font = TextFont::from(o.font);
            if (valued) {
                if (!o.dataField.isEmpty() || !o.expression.trimmed().isEmpty()) {
                    std::shared_ptr<ExprNode> node;
                    if (!o.dataField.isEmpty()) {
                        // The node is built by hand, so the field name is taken as it stands and
                        // does not pass through the expression parser. Without a dataset of its
                        // own the object reads from its band's.
                        node = std::make_shared<ExprNode>();
                        node->kind = ExprNode::Field;
                        node->name = o.dataSet.isEmpty() ? b.dataSet : o.dataSet;
                        node->field = o.dataField;
                        if (!bindExpression(*node, *page, bi, where))
                            return false;
                    } else {
                        node = compileExpression(o.expression, *page, bi, where);
                        if (!node)
                            return false;
                    }
                    co.segments.append({QString(), node});
                } else if (o.kind == ReportObject::Barcode || o.kind == ReportObject::Barcode2D) {
                    co.segments.append({o.text, nullptr});
                }
            } else if (o.kind == ReportObject::Memo) {
                if (!o.dataField.isEmpty()) {
                    auto node = std::make_shared<ExprNode>();
                    node->kind = ExprNode::Field;
                    node->name = o.dataSet.isEmpty() ? b.dataSet : o.dataSet;
                    node->field = o.dataField;
                    if (!bindExpression(*node, *page, bi, where))
                        return false;
                    co.segments.append({QString(), node});
                } else if (!o.allowExpressions) {
                    // With expressions switched off, brackets are ordinary text.
                    co.segments.append({o.text, nullptr});
                } else {
                    QStringList exprs;
                    QString message;
                    co.segments = splitMemo(o.text, &exprs, &message);
                    if (!message.isEmpty())
                        return fail(QStringLiteral("“%1”的文本有误：%2").arg(where, message));
                    int k = 0;
                    // An empty literal marks the place of an expression, and the k-th such place
                    // takes the k-th source text. Both lists come from the same splitMemo() call,
                    // so they cannot get out of step.
                    for (Segment &s : co.segments) {
                        if (!s.literal.isEmpty())
                            continue;
                        s.expr = compileExpression(exprs.at(k++), *page, bi, where);
                        if (!s.expr)
                            return false;
                    }
                }
            } else if (o.kind == ReportObject::CrossTab) {
                co.font = TextFont::from(o.font);
                const QStringList fields = o.rowFields + o.columnFields + QStringList{o.cellField};
                // A cross-tab whose fields are not all named yet (one just inserted) prints
                // empty, as it does without rows.
                if (hasUnnamed(fields)) {
                    // The list still has an entry per field: two row fields, one column field and
                    // the cell field give four times -1. The object is appended here because
                    // continue skips the common append at the end of the loop.
                    co.fields = QList<int>(fields.size(), -1);
                    cb.objects.append(co);
                    continue;
                }
                co.slot = slotOf(o.dataSet, where);
                if (co.slot < 0)
                    return false;
                // The indexes are stored in the order row fields, column fields, cell field, so
                // the cell is always last. An index is -1 when the dataset is known only by name.
                for (const QString &f : fields) {
                    const ReportDataset *ds = m_slots.at(co.slot);
                    const int index = ds ? ds->fieldIndex(f) : -1;
                    if (ds && index < 0)
                        return fail(QStringLiteral("数据集“%1”中没有字段“%2”（%3）")
                                        .arg(o.dataSet, f, where));
                    co.fields.append(index);
                }
            } else if (o.kind == ReportObject::Chart) {
                co.font = TextFont::from(o.font);
                for (const ChartSeries &s : o.series) {
                    // A series whose fields are not both named yet (one just inserted) has no
                    // points.
                    if (hasUnnamed({s.xField, s.yField})) {
                        // Placeholders keep the lists aligned: series k has its slot at
                        // seriesSlots[k] and its X and Y fields at fields[2k] and fields[2k+1], so
                        // the third series reads entries 4 and 5.
                        co.seriesSlots.append(-1);
                        co.fields.append({-1, -1});
                        continue;
                    }
                    const int slot = slotOf(s.dataSet, where);
                    if (slot < 0)
                        return false;
                    co.seriesSlots.append(slot);
                    for (const QString &f : {s.xField, s.yField}) {
                        const ReportDataset *ds = m_slots.at(slot);
                        const int index = ds ? ds->fieldIndex(f) : -1;
                        if (ds && index < 0)
                            return fail(QStringLiteral("数据集“%1”中没有字段“%2”（%3）")
                                            .arg(s.dataSet, f, where));
                        co.fields.append(index);
                    }
                }
            } else if (o.kind == ReportObject::RichText && !o.rtf.isEmpty()) {
                co.rich = std::make_shared<QTextDocument>();
                // RTF that cannot be read does not fail the report: the object stays in the band
                // with a null document.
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
    // Only this list of indexes is sorted; the bands keep their places, since links and aggregates
    // refer to them by index. The stable sort leaves bands at the same height in template order.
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
            // Of several bands of this kind the topmost is used. The same goes for the summary,
            // page header and page footer.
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
            // Only the nearest of several waiting headers is linked. The list is emptied in any
            // case, so a header cannot reach past one data band to the next.
            if (!pendingHeaders.isEmpty())
                b.header = pendingHeaders.last();
            pendingHeaders.clear();
            if (b.src->kind == ReportBand::MasterData) {
                // Only a master band takes group headers. Each group gets a footer entry of -1 at
                // the same position, so both lists run from the outermost group inwards.
                b.groupHeaders = pendingGroups;
                for (int k = 0; k < pendingGroups.size(); ++k)
                    b.groupFooters.append(-1);
                lastMaster = i;
                page.masters.append(i);
            } else if (lastMaster >= 0) {
                b.parent = lastMaster;
                page.bands[lastMaster].details.append(i);
            }
            // Cleared for a detail band too: group headers standing between a master and its
            // detail belong to neither.
            pendingGroups.clear();
            dataAbove.append(i);
            break;
        case ReportBand::Footer:
            // Searching upwards pairs footers from the inside out. With a master, its detail and
            // then two footers, the first footer goes to the detail and the second to the master.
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
                // The last -1 is the innermost group still without a footer. With two groups the
                // list starts as -1, -1: the first group footer fills position 1, the next one
                // position 0. Detail bands have an empty list and are passed over.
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
    // Child bands are linked by name and not by position, so this needs no order and can find a
    // child above its owner. A band cannot be its own child; if several share the name, the last
    // one counts.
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

// Call it once per engine, before the layout: it appends to the slot lists and would number the
// datasets twice. The error pointer must not be null.
bool Engine::compile(QString *error)
{
    // The three lists grow together, which makes one slot number valid in all of them. A dataset
    // pointer may be null when only its name is known, and cursor -1 means no current row;
    // fieldValue() returns an empty value in both cases.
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

} // namespace ReportEngine

} // namespace Report
