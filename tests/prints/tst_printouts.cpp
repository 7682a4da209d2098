// Every template of the prints folder, printed to PDF with the longest values that the database's
// columns hold: no text may be cut or run over its box (every character reaches the page), no barcode may cover a text, numbers, codes and
// dates never wrap, every value and caption reads back from the PDF, and the printouts that go
// to customers and suppliers carry the company's logo and report header, the party's name and
// the date, and a statement the period it covers; subtotals come with their grand total. The
// pages a printout keeps in its page file read back as they were laid out.
#include "paramdoc.h"
#include "pdftext.h"
#include "reportdataset.h"
#include "reportprinter.h"
#include "schemadefs.h"
#include "valueformat.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using namespace Common;
using namespace Report;

namespace {

QString sourceDir()
{
    return qEnvironmentVariable("TINTORA_SOURCE_DIR", QStringLiteral(TINTORA_SOURCE_DIR_FALLBACK));
}

QString printsDir()
{
    return sourceDir() + QStringLiteral("/prints");
}

const QDateTime Day(QDate(2026, 12, 14), QTime(0, 0));

// A value of a field as the longest real data has it. Codes, numbers and dates must stand on
// one line (unbroken); names and remarks may wrap in a cell that grows with them.
struct Sample
{
    QVariant value;
    QString shown; // what the printout must show of it
    bool unbroken = true;
};

bool nameHas(const QString &field, std::initializer_list<const char *> parts)
{
    for (const char *part : parts) {
        if (field.contains(QString::fromUtf8(part)))
            return true;
    }
    return false;
}

Sample number(double value)
{
    return {value, QString::number(qint64(value)), true};
}

Sample text(const char *value, bool unbroken = false)
{
    const QString t = QString::fromUtf8(value);
    return {t, t, unbroken};
}

// A figure printed with two decimals.
Sample figure(double value)
{
    return {value, QString::number(value, 'f', 2), true};
}

// The most characters a text field of a printout can hold: the widest column of that name in
// the database; party names as the names of customers and suppliers, warehouses as their names.
int columnWidth(const QString &field)
{
    using namespace Server::Schema;
    auto widest = [](const QString &name) {
        int width = 0;
        for (const TableDef &table : tables()) {
            for (const ColumnDef &column : table.columns) {
                if (column.type == ColumnType::VarChar && column.name == name)
                    width = qMax(width, column.length);
            }
        }
        return width;
    };
    if (const int width = widest(field))
        return width;
    if (field.endsWith(QStringLiteral("名称")))
        return widest(QStringLiteral("名称"));
    if (field.contains(QStringLiteral("仓库")))
        return widest(QStringLiteral("仓库名"));
    return 0;
}

// A text sample repeated up to the width of its column.
Sample longest(const QString &field, Sample sample)
{
    if (sample.value.typeId() != QMetaType::QString)
        return sample;
    const QString base = sample.value.toString();
    QString value = base;
    while (value.size() < columnWidth(field))
        value += base;
    value.truncate(qMax(base.size(), columnWidth(field)));
    return {value, value, sample.unbroken};
}

Sample sampleOf(const QString &field)
{
    const QHash<QString, Sample> texts = {
        {QStringLiteral("包装规格"), text("25KG/箱")},
        {QStringLiteral("报价单位"), text("公斤")},
        {QStringLiteral("单位"), text("公斤")},
        {QStringLiteral("收款"), text("未收款")},
        {QStringLiteral("币别"), text("RMB")},
        {QStringLiteral("颜色"), text("荧光桃红")},
        {QStringLiteral("分类"), text("颜料")},
        {QStringLiteral("类型"), text("原料")},
        {QStringLiteral("方式"), text("手动")},
        {QStringLiteral("说明"), text("先加入搅拌")},
        {QStringLiteral("适用范围"), text("通用")},
        {QStringLiteral("环保"), text("ROHS,REACH")},
        {QStringLiteral("备注"), text("客户自提，注意防潮")},
        {QStringLiteral("地址"), text("深圳市宝安区西乡街道固戍工业区二路18号")},
        {QStringLiteral("PoNo"), text("PO-20261214-0018", true)},
        {QStringLiteral("电话"), text("0755-29876543", true)},
        {QStringLiteral("手机"), text("13912345678", true)},
        {QStringLiteral("传真"), text("0755-29876544", true)},
        {QStringLiteral("attn"), text("欧阳建华")},
        {QStringLiteral("fm"), text("司马晓东")},
        {QStringLiteral("联系人"), text("欧阳建华")},
        {QStringLiteral("财务联系人"), text("司马晓东")},
        {QStringLiteral("打粉次数"), number(12)},
        {QStringLiteral("Price"), number(100000)},
        // Prices per gram, the base unit: printed with the decimals they have.
        {QStringLiteral("单价"), {0.0333, QStringLiteral("0.0333"), true}},
        {QStringLiteral("库存单价"), {0.0333, QStringLiteral("0.0333"), true}},
        {QStringLiteral("配料比例"), number(99.99)},
    };
    if (texts.contains(field))
        return texts.value(field);
    if (field.contains(QStringLiteral("日期")))
        return {Day, QStringLiteral("2026-12-14"), true};
    if (nameHas(field, {"单号", "编号"}) && !nameHas(field, {"色粉编号", "物料编号"}))
        return text("SH20261214001", true);
    if (nameHas(field, {"货号", "色粉编号"}))
        return text("RD-HP2026121400018", true);
    if (nameHas(field, {"仓库"}))
        return text("成品二号仓库");
    if (nameHas(field, {"客户", "供应商"}))
        return text("深圳市宝安区恒彩塑胶制品有限公司");
    if (field.endsWith(QStringLiteral("价")))
        return number(9876.54);
    if (nameHas(field, {"金额", "利润", "成本", "返利", "销售"}))
        return number(1234567.89);
    if (nameHas(field, {"费"}))
        return figure(1600.2);
    if (nameHas(field, {"重", "用料", "用量", "库存", "仓存量", "差额"}))
        return number(12500000.5);
    if (nameHas(field, {"数量", "入库数", "出库数"}))
        return number(125000.5);
    return text("样例内容");
}

Sample sampleFor(const QString &field)
{
    return longest(field, sampleOf(field));
}

// The fields of each dataset that a template names, in the order they first appear.
QHash<QString, QStringList> templateFields(const QString &xml)
{
    QString decoded = xml;
    decoded.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    QHash<QString, QStringList> fields;
    static const QRegularExpression ref(QStringLiteral("(masterdata|userdata)\\.\"([^\"]+)\""));
    for (auto m = ref.globalMatch(decoded); m.hasNext();) {
        const QRegularExpressionMatch hit = m.next();
        QStringList &list = fields[hit.captured(1)];
        if (!list.contains(hit.captured(2)))
            list.append(hit.captured(2));
    }
    return fields;
}

// The fields that a template shows as they are (or as a formatted date or number), with the memo
// that shows each.
QList<QPair<QString, QString>> shownFields(const QString &xml)
{
    static const QRegularExpression memo(
        QStringLiteral("<TfrxMemoView Name=\"([^\"]+)\"[^>]*Text=\"([^\"]*)\""));
    static const QRegularExpression ref(
        QStringLiteral("\\[\\s*(?:Format\\w+\\('[^']*',\\s*)?<?(?:masterdata|userdata)\\.\"([^\"]+)"
                       "\">?\\s*\\)?\\s*\\]"));
    QList<QPair<QString, QString>> fields;
    for (auto m = memo.globalMatch(xml); m.hasNext();) {
        const QRegularExpressionMatch hit = m.next();
        QString text = hit.captured(2);
        text.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        for (auto f = ref.globalMatch(text); f.hasNext();)
            fields.append({hit.captured(1), f.next().captured(1)});
    }
    return fields;
}

// The type size of each memo of a template, in pixels, by name.
QHash<QString, int> templateSizes(const QString &xml)
{
    static const QRegularExpression memo(
        QStringLiteral("<TfrxMemoView Name=\"([^\"]+)\"[^>]*Font\\.Height=\"-?([0-9]+)\""));
    QHash<QString, int> sizes;
    for (auto m = memo.globalMatch(xml); m.hasNext();) {
        const QRegularExpressionMatch hit = m.next();
        sizes.insert(hit.captured(1), hit.captured(2).toInt());
    }
    return sizes;
}

// Rows of total cells that leave a gap or overlap: the memos of each row of a footer band must
// tile the band from its left edge to its right edge. One line per faulty row.
QStringList footerGaps(const QString &xml)
{
    QStringList faults;
    static const QRegularExpression band(
        QStringLiteral("<Tfrx(?:Footer|GroupFooter) "
                       "Name=\"([^\"]+)\"[^>]*Width=\"([0-9.]+)\"[^>]*>(.*?)</Tfrx"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression memo(QStringLiteral(
        "<TfrxMemoView [^>]*Left=\"([0-9.]+)\" Top=\"([0-9.]+)\" Width=\"([0-9.]+)\""));
    for (auto b = band.globalMatch(xml); b.hasNext();) {
        const QRegularExpressionMatch hit = b.next();
        const double width = hit.captured(2).toDouble();
        QMap<double, QList<QPair<double, double>>> rows;
        for (auto m = memo.globalMatch(hit.captured(3)); m.hasNext();) {
            const QRegularExpressionMatch cell = m.next();
            const double left = cell.captured(1).toDouble();
            rows[cell.captured(2).toDouble()].append({left, left + cell.captured(3).toDouble()});
        }
        for (auto row = rows.begin(); row != rows.end(); ++row) {
            std::sort(row->begin(), row->end());
            double edge = 0;
            for (const auto &cell : std::as_const(*row)) {
                if (qAbs(cell.first - edge) > 0.5)
                    break;
                edge = cell.second;
            }
            if (qAbs(edge - width) > 0.5)
                faults.append(QStringLiteral("%1: total cells leave a gap at %2")
                                  .arg(hit.captured(1))
                                  .arg(edge));
        }
    }
    return faults;
}

// Subtotals without a grand total: every sum that a group footer prints, the whole report also
// prints in a footer or the summary. One line per missing total.
QStringList missingGrandTotals(const QString &xml)
{
    static const QRegularExpression band(
        QStringLiteral("<Tfrx(GroupFooter|Footer|ReportSummary) [^>]*>(.*?)</Tfrx\\1>"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression sum(QStringLiteral("\\[SUM\\([^\\]]*\\)\\]"));
    QStringList subtotals;
    QStringList totals;
    for (auto b = band.globalMatch(xml); b.hasNext();) {
        const QRegularExpressionMatch hit = b.next();
        QStringList &into = hit.captured(1) == QLatin1String("GroupFooter") ? subtotals : totals;
        for (auto m = sum.globalMatch(hit.captured(2)); m.hasNext();)
            into.append(m.next().captured(0));
    }
    QStringList faults;
    for (const QString &subtotal : std::as_const(subtotals)) {
        if (!totals.contains(subtotal))
            faults.append(QStringLiteral("subtotal %1 without a grand total").arg(subtotal));
    }
    return faults;
}

// Where a page read back from a page file differs from the page as laid out; empty when none.
QString pageDifference(const RenderedPage &laid, const RenderedPage &stored)
{
    if (laid.paperMm != stored.paperMm || laid.size != stored.size)
        return QStringLiteral("paper");
    if (laid.items.size() != stored.items.size())
        return QStringLiteral("%1 items, %2 stored")
            .arg(laid.items.size())
            .arg(stored.items.size());
    for (qsizetype i = 0; i < laid.items.size(); ++i) {
        const RenderedItem &a = laid.items.at(i);
        const RenderedItem &b = stored.items.at(i);
        if (a.kind != b.kind || a.rect != b.rect || a.text != b.text || a.font != b.font
            || a.baseline != b.baseline || a.color != b.color || a.fill != b.fill
            || a.penWidth != b.penWidth || a.clip != b.clip || a.box != b.box || a.image != b.image
            || !a.document != !b.document
            || (a.document && a.document->toHtml() != b.document->toHtml())
            || a.documentTop != b.documentTop || a.object != b.object)
            return QStringLiteral("item %1 (%2)").arg(i).arg(a.object);
    }
    return {};
}

// The captions of a template: memo texts without expressions.
QStringList templateCaptions(const QString &xml)
{
    QStringList captions;
    static const QRegularExpression memo(
        QStringLiteral("<TfrxMemoView [^>]*Text=(\"([^\"]*)\"|'([^']*)')"));
    for (auto m = memo.globalMatch(xml); m.hasNext();) {
        const QRegularExpressionMatch hit = m.next();
        QString caption = hit.captured(2) + hit.captured(3);
        caption.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        if (!caption.isEmpty() && !caption.contains(QLatin1Char('['))
            && !caption.contains(QLatin1Char('&')))
            captions.append(caption);
    }
    return captions;
}

// Rows of the longest samples; fields named in given take those values instead.
TableDataset dataset(const QStringList &fields, int rows, const QVariantMap &given = {})
{
    TableDataset data(fields);
    for (int row = 0; row < rows; ++row) {
        QVariantList values;
        for (const QString &field : fields)
            values.append(given.contains(field) ? given.value(field) : sampleFor(field).value);
        data.appendRow(values);
    }
    return data;
}

// The text of each memo as printed: the lines of one memo joined by "\n"; the memos named in
// skipped are left out.
QStringList memoTexts(const RenderedReport &report, const QSet<QString> &skipped = {})
{
    QStringList memos;
    for (const RenderedPage &page : report.pages) {
        QString object;
        for (const RenderedItem &item : page.items) {
            if (item.kind != RenderedItem::Text || skipped.contains(item.object)) {
                if (item.object != object)
                    object.clear();
                continue;
            }
            if (item.object == object && !memos.isEmpty()) {
                memos.last() += QLatin1Char('\n') + item.text;
            } else {
                memos.append(item.text);
                object = item.object;
            }
        }
    }
    return memos;
}

// All lines each object printed, page after page, joined: a memo that a page break splits reads
// whole.
QStringList objectTexts(const RenderedReport &report)
{
    QMap<QString, QString> texts;
    for (const RenderedPage &page : report.pages) {
        for (const RenderedItem &item : page.items) {
            if (item.kind == RenderedItem::Text)
                texts[item.object] += item.text;
        }
    }
    return texts.values();
}

QByteArray logoJpeg()
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(QColor(20, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

} // namespace

class PrintoutsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layout_data();
    void layout();
    void pricesShowTheirDecimals();
    void totalsAddUp_data();
    void totalsAddUp();

private:
    // Printing to pdf, with the company's logo and header; messages collect what it says.
    ReportPrinter::Settings settingsFor(const QString &pdf, QStringList *messages) const;

    QTemporaryDir m_dir;
    QString m_sysInfo;
};

void PrintoutsTest::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    ParamDoc::setParam(
        m_sysInfo, QStringLiteral("Icon"), QString::fromLatin1(logoJpeg().toBase64()));
    ParamDoc::setParam(m_sysInfo,
                       QStringLiteral("ReportHead"),
                       QStringLiteral("{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 "
                                      "\\'cb\\'ce\\'cc\\'e5;}}\\pard\\qc\\f0\\fs32\\b "
                                      "\\'e1\\'b0\\'d4\\'f3\\'c9\\'ab\\'b7\\'db\\par}"));
}

ReportPrinter::Settings PrintoutsTest::settingsFor(const QString &pdf, QStringList *messages) const
{
    ReportPrinter::Settings settings;
    settings.printsDir = printsDir();
    settings.loginUser = [] {
        return QStringLiteral("欧阳建华");
    };
    settings.sysInfo = [this] {
        return m_sysInfo;
    };
    settings.message = [messages](const QString &m) {
        messages->append(m);
    };
    settings.warning = [](const QString &) {
    };
    settings.variables = {{QStringLiteral("开始日期"), QStringLiteral("2026-12-01")},
                          {QStringLiteral("结束日期"), QStringLiteral("2026-12-14")}};
    settings.target = ReportPrinter::Target::Pdf;
    settings.pdfPath = pdf;
    return settings;
}

void PrintoutsTest::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("toParty"); // goes to a customer or supplier
    const QStringList toParties = {QStringLiteral("对帐单"),
                                   QStringLiteral("送货单"),
                                   QStringLiteral("配方报价"),
                                   QStringLiteral("物料退货"),
                                   QStringLiteral("快递单"),
                                   QStringLiteral("进仓对帐单"),
                                   QStringLiteral("物料进仓单")};
    const QStringList files = QDir(printsDir()).entryList({QStringLiteral("*.fr3")}, QDir::Files);
    for (const QString &file : files) {
        const QString name = QFileInfo(file).completeBaseName();
        QTest::newRow(qPrintable(name)) << name << toParties.contains(name);
    }
}

void PrintoutsTest::layout()
{
    QFETCH(QString, name);
    QFETCH(bool, toParty);
    QFile file(printsDir() + QLatin1Char('/') + name + QStringLiteral(".fr3"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    const QHash<QString, QStringList> fields = templateFields(xml);
    const TableDataset master = dataset(fields.value(QStringLiteral("masterdata")), 2);
    const TableDataset lines = dataset(fields.value(QStringLiteral("userdata")), 3);

    const QString pdf = m_dir.filePath(name + QStringLiteral(".pdf"));
    QStringList messages;
    ReportPrinter printer(settingsFor(pdf, &messages));
    QCOMPARE(printer.printReport(master, &lines, name, false, QString()),
             ReportPrinter::Result::Printed);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
    const QString keep = qEnvironmentVariable("TINTORA_PRINTOUTS");
    if (!keep.isEmpty()) {
        QFile::remove(keep + QLatin1Char('/') + name + QStringLiteral(".pdf"));
        QFile::copy(pdf, keep + QLatin1Char('/') + name + QStringLiteral(".pdf"));
    }

    // The pages come back from the page file exactly as they were laid out.
    RenderedReport report;
    QString error;
    QVERIFY2(printer.render(printer.templatePath(name), &master, &lines, &report, &error),
             qPrintable(error));
    QCOMPARE(printer.lastReport().pageCount(), report.pageCount());
    for (int p = 0; p < report.pageCount(); ++p) {
        const QString difference = pageDifference(report.pages.at(p), printer.lastReport().page(p));
        QVERIFY2(difference.isEmpty(),
                 qPrintable(QStringLiteral("page %1: %2").arg(p + 1).arg(difference)));
    }
    const QString read = pdfText(pdf);
    QStringList faults = footerGaps(xml) + missingGrandTotals(xml);
    // No text is smaller than half its memo's size. A value too long for its box at that size
    // breaks between characters or is cut with a visible "…"; the checks of whole values below
    // leave those memos out.
    const QHash<QString, int> sizes = templateSizes(xml);
    QSet<QString> smallest;
    for (const RenderedPage &page : report.pages) {
        for (const RenderedItem &item : page.items) {
            if (item.kind != RenderedItem::Text || !sizes.contains(item.object))
                continue;
            const int half = (sizes.value(item.object) + 1) / 2;
            if (item.font.pixelSize() < half)
                faults.append(QStringLiteral("%1 at %2 px, half its size is %3 px")
                                  .arg(item.object)
                                  .arg(item.font.pixelSize())
                                  .arg(half));
            if (item.font.pixelSize() == half)
                smallest.insert(item.object);
            else if (item.text.contains(QChar(0x2026)))
                faults.append(QStringLiteral("%1 cut at %2 px").arg(item.object).arg(half));
        }
    }
    const QStringList memos = memoTexts(report, smallest);
    const QString joined = memos.join(QLatin1Char('\t'));
    for (const RenderedPage &page : report.pages) {
        for (const RenderedItem &item : page.items) {
            if (item.kind == RenderedItem::Text && !item.clip.isNull())
                faults.append(QStringLiteral("%1 cut: %2").arg(item.object, item.text));
            if (item.kind != RenderedItem::Barcode)
                continue;
            // A barcode stands inside a cell or beside the texts, never over a text's box.
            const QRectF bars = item.rect.adjusted(0.5, 0.5, -0.5, -0.5);
            for (const RenderedItem &text : page.items) {
                if (text.kind == RenderedItem::Text && bars.intersects(text.box)
                    && !text.box.contains(bars))
                    faults.append(QStringLiteral("%1 runs over %2").arg(item.object, text.object));
            }
        }
    }
    for (const QString &caption : templateCaptions(xml)) {
        QString compact = caption;
        compact.remove(QLatin1Char(' '));
        if (!read.contains(compact))
            faults.append(QStringLiteral("caption %1 not read back").arg(caption));
    }
    QString flatJoined = joined + QLatin1Char('\t') + objectTexts(report).join(QLatin1Char('\t'));
    flatJoined.remove(QLatin1Char('\n'));
    for (const auto &[object, field] : shownFields(xml)) {
        if (smallest.contains(object))
            continue;
        const Sample sample = sampleFor(field);
        if (!flatJoined.contains(sample.shown))
            faults.append(QStringLiteral("%1 (%2) cut").arg(sample.shown, field));
        if (sample.unbroken) {
            if (!read.contains(sample.shown))
                faults.append(QStringLiteral("%1 (%2) not read back").arg(sample.shown, field));
            for (const QString &memo : memos) {
                QString flat = memo;
                flat.remove(QLatin1Char('\n'));
                if (flat.contains(sample.shown) && !memo.contains(sample.shown))
                    faults.append(QStringLiteral("%1 (%2) wraps").arg(sample.shown, field));
            }
        }
    }
    // A line break inside a number or code.
    static const QRegularExpression splitToken(
        QStringLiteral("[0-9A-Za-z.,:/-]\n[0-9A-Za-z.,:/-]"));
    for (const QString &memo : memos) {
        if (memo.contains(splitToken))
            faults.append(QStringLiteral("wraps: %1").arg(memo));
    }
    if (toParty) {
        bool logo = false;
        bool header = false;
        for (const RenderedItem &item : report.pages.value(0).items) {
            logo = logo
                   || (item.kind == RenderedItem::Image && item.object == QStringLiteral("Logo"));
            header = header || item.kind == RenderedItem::RichText;
        }
        if (!logo || !header)
            faults.append(QStringLiteral("no company logo or report header"));
        if (!read.contains(QStringLiteral("岚泽色粉")))
            faults.append(QStringLiteral("report header not read back"));
        if (!read.contains(QStringLiteral("2026-12-14")))
            faults.append(QStringLiteral("no date"));
        // A statement names the period the user asked for.
        if (name.endsWith(QStringLiteral("对帐单"))
            && !read.contains(QStringLiteral("对帐期间：2026-12-01至2026-12-14")))
            faults.append(QStringLiteral("no period"));
        const QString party = sampleOf(QStringLiteral("客户名称")).shown;
        if (!flatJoined.contains(party))
            faults.append(QStringLiteral("no party name"));
    }
    faults.removeDuplicates();
    QVERIFY2(faults.isEmpty(), qPrintable(name + QStringLiteral(":\n") + faults.join('\n')));
}

// Prices and unit costs print with the decimals they have, up to four and without trailing
// zeros, so that a line multiplies out; amounts keep two. Every memo of every template that
// prints a price or unit cost.
void PrintoutsTest::pricesShowTheirDecimals()
{
    static const QRegularExpression memo(QStringLiteral("<TfrxMemoView [^>]*>"));
    static const QRegularExpression field(
        QStringLiteral("Text=\"\\[(?:masterdata|userdata)\\.&quot;([^&]+)&quot;\\]\""));
    static const QRegularExpression format(
        QStringLiteral("DisplayFormat\\.FormatStr=\"([^\"]*)\""));
    const QStringList prices = {QStringLiteral("单价"),
                                QStringLiteral("货价"),
                                QStringLiteral("报价"),
                                QStringLiteral("返利价"),
                                QStringLiteral("库存单价"),
                                QStringLiteral("成本单价")};
    const QList<QPair<double, QString>> values = {{0.0333, QStringLiteral("0.0333")},
                                                  {0.033, QStringLiteral("0.033")},
                                                  {0.05961904761904, QStringLiteral("0.0596")},
                                                  {12.5, QStringLiteral("12.5")},
                                                  {118, QStringLiteral("118")}};
    QStringList faults;
    int found = 0;
    const QStringList files = QDir(printsDir()).entryList({QStringLiteral("*.fr3")}, QDir::Files);
    for (const QString &file : files) {
        QFile f(printsDir() + QLatin1Char('/') + file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(f.readAll());
        // The quote query's cost is the formula's cost per quoted unit.
        const bool unitCost = file == QStringLiteral("报价查询.fr3");
        for (auto m = memo.globalMatch(xml); m.hasNext();) {
            const QString element = m.next().captured(0);
            const QString name = field.match(element).captured(1);
            if (!prices.contains(name) && !(unitCost && name == QStringLiteral("成本")))
                continue;
            ++found;
            const QString fmt = format.match(element).captured(1);
            for (const auto &[value, shown] : values) {
                const QString printed = fmt.contains(QLatin1Char('%'))
                                            ? ValueFormat::formatPrintf(fmt, value)
                                            : ValueFormat::formatFloat(fmt, value);
                if (fmt.isEmpty() || printed != shown)
                    faults.append(QStringLiteral("%1 %2: %3 as %4")
                                      .arg(file, name, shown, fmt.isEmpty() ? "?" : printed));
            }
        }
    }
    QVERIFY(found >= 17);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// 35 lines of 12.5 g at 0.0333 per gram each print 0.42 (0.41625 rounded): 合计 and the
// capitals say the sum of the printed figures, 14.70, not that of the products (14.57). The
// statements get their amounts from the server; lines stored earlier with thousandths too.
void PrintoutsTest::totalsAddUp_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("capitals");
    QTest::newRow("送货单") << QStringLiteral("送货单") << true;
    QTest::newRow("物料进仓单") << QStringLiteral("物料进仓单") << true;
    QTest::newRow("物料退货") << QStringLiteral("物料退货") << true;
    QTest::newRow("对帐单") << QStringLiteral("对帐单") << false;
    QTest::newRow("进仓对帐单") << QStringLiteral("进仓对帐单") << false;
}

void PrintoutsTest::totalsAddUp()
{
    QFETCH(QString, name);
    QFETCH(bool, capitals);
    QFile file(printsDir() + QLatin1Char('/') + name + QStringLiteral(".fr3"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QHash<QString, QStringList> fields = templateFields(QString::fromUtf8(file.readAll()));
    const QVariantMap line = {{QStringLiteral("单价"), 0.0333},
                              {QStringLiteral("报价"), 0.0333},
                              {QStringLiteral("Price"), 1},
                              {QStringLiteral("净重"), 12.5},
                              {QStringLiteral("金额"), 0.41625}};
    const bool statement = name.endsWith(QStringLiteral("对帐单"));
    const TableDataset master
        = dataset(fields.value(QStringLiteral("masterdata")), statement ? 35 : 1, line);
    const TableDataset lines = dataset(fields.value(QStringLiteral("userdata")), 35, line);
    const QString pdf = m_dir.filePath(name + QStringLiteral("-totals.pdf"));
    QStringList messages;
    ReportPrinter printer(settingsFor(pdf, &messages));
    QCOMPARE(printer.printReport(master, &lines, name, false, QString()),
             ReportPrinter::Result::Printed);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
    const QString read = pdfText(pdf);
    QCOMPARE(read.count(QStringLiteral("0.42")), 35);
    QVERIFY2(read.contains(QStringLiteral("14.70")), qPrintable(read));
    QVERIFY2(!read.contains(QStringLiteral("14.57")), qPrintable(read));
    if (capitals)
        QVERIFY2(read.contains(QStringLiteral("壹拾肆元柒角")), qPrintable(read));
}

QTEST_MAIN(PrintoutsTest)
#include "tst_printouts.moc"
