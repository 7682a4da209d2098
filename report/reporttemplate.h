#pragma once

#include "xmltree.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace Report {

// A report template in the FastReport 5 XML format (.fr3), read into the pages, bands and
// objects the renderer knows. Positions and sizes are in template units (1/96 inch); paper sizes
// and margins in millimetres. The whole XML tree is kept, so elements the renderer does not know
// are written back unchanged by save().
struct ReportFont
{
    QString family = QStringLiteral("Arial");
    double pixelSize = 13;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QColor color = Qt::black;
};

// One series of a chart (TfrxSeriesItem): a point per row of its dataset, the category from the X
// field, the value from the Y field.
struct ChartSeries
{
    enum Type { Bar, Line, Pie };
    Type type = Bar;
    QString dataSet;
    QString xField;
    QString yField;
};

struct ReportObject
{
    enum Kind {
        Memo,
        Line,
        Shape,
        Picture,
        RichText,
        Barcode,
        Barcode2D,
        CheckBox,
        Gradient,
        CrossTab,
        Chart,
    };
    enum Stretch { NoStretch, ActualHeight, MaxHeight };
    enum Frame { FrameLeft = 1, FrameRight = 2, FrameTop = 4, FrameBottom = 8 };

    Kind kind = Memo;
    QString name;
    int node = -1; // index of its element among the band element's children
    QRectF rect;   // relative to the band
    bool visible = true;
    bool shift = true; // moves down when an object above it in a stretching band grows
    QColor fill;       // invalid: transparent
    int frame = 0;     // Frame flags (memo); a shape always has its outline
    double frameWidth = 1;
    QColor frameColor = Qt::black;

    // Memo
    QString text;
    QString dataSet;
    QString dataField;
    ReportFont font;
    Qt::Alignment hAlign = Qt::AlignLeft;
    Qt::Alignment vAlign = Qt::AlignTop;
    bool wordWrap = true;
    bool allowExpressions = true;
    bool hideZeros = false;
    double gapX = 2;
    double gapY = 1;
    double lineSpacing = 2;
    Stretch stretch = NoStretch;
    QString displayKind; // fkNumeric, fkDateTime, fkBoolean or empty
    QString displayFormat;

    // Line
    bool diagonal = false;
    // Shape
    bool ellipse = false;
    // Picture; with a data field, the image is taken from each row's field
    QImage image;
    bool keepAspectRatio = true;
    bool center = false;
    bool stretchImage = true;
    // Rich text
    QString rtf;
    // Barcode (TfrxBarCodeView, TfrxBarcode2DView): its data is the field, else the
    // expression, else the text.
    QString barType; // bcCode128, bcCodeEAN13, bcCodeQR, ...
    QString expression;
    bool showText = true;
    bool checksum = false; // Code 39: add the optional check character
    // Check box (TfrxCheckBoxView): checked by the field, else the expression, else Checked.
    bool checked = false;
    bool crossMark = false; // csCross and csLineCross: a cross in place of the tick
    QColor checkColor = Qt::black;
    // Gradient (TfrxGradientView): from the begin colour to the end colour.
    QColor beginColor = Qt::white;
    QColor endColor = Qt::gray;
    QString gradientStyle; // gsHorizontal, gsVertical, gsElliptic, gsRectangle, gsVertCenter,
                           // gsHorizCenter
    // Cross-tab (TfrxDBCrossView) over dataSet: its row and column fields, outermost first, and
    // its first cell field. The totals that show along each axis: [0] the grand total (the row at
    // the bottom, the column at the right), [k] the subtotal of each group of the first k fields.
    QStringList rowFields;
    QStringList columnFields;
    QString cellField;
    QList<bool> rowTotals;
    QList<bool> columnTotals;
    // Chart (TfrxChartView): its series, bars and lines over shared axes or the first as a pie.
    QList<ChartSeries> series;
};

struct ReportBand
{
    enum Kind {
        ReportTitle,
        ReportSummary,
        PageHeader,
        PageFooter,
        Header,
        Footer,
        MasterData,
        DetailData,
        GroupHeader,
        GroupFooter,
        Child,
    };

    Kind kind = MasterData;
    QString name;
    int node = -1; // index of its element among the page element's children
    double top = 0;
    double height = 0;
    bool visible = true;
    bool stretched = false;
    bool startNewPage = false;
    bool printOnFirstPage = true;    // page header and footer
    bool reprintOnNewPage = false;   // header and group header
    bool printIfDetailEmpty = false; // master data
    QString dataSet;                 // data bands
    QString filter;                  // data bands: rows for which it is false are skipped
    QString condition;               // group header
    QString child;                   // name of the child band printed after this one
    int rowCount = 0;                // data band without dataset: printed this many times
    bool allowSplit = false;         // splits at the page end instead of moving to the next page
    int columns = 1;                 // data band: rows side by side, left to right
    double columnWidth = 0;          // data band: template units
    double columnGap = 0;
    QList<ReportObject> objects;

    bool isData() const { return kind == MasterData || kind == DetailData; }
};

struct ReportPage
{
    QString name;
    int node = -1;           // index of its element among the report element's children
    double paperWidth = 210; // mm
    double paperHeight = 297;
    double leftMargin = 10;
    double topMargin = 10;
    double rightMargin = 10;
    double bottomMargin = 10;
    bool titleBeforeHeader = true;
    int columns = 1;          // the page body is filled column after column
    QList<double> columnLeft; // mm from the left margin, one per column
    QList<ReportBand> bands;  // in template order
};

class ReportTemplate
{
public:
    // Reads the template; false with a message for text that is not well-formed XML or not a
    // FastReport report.
    bool load(const QByteArray &data, QString *error);
    bool loadFile(const QString &path, QString *error);
    QByteArray save() const { return XmlTree::write(m_tree); }

    const XmlNode &tree() const { return m_tree; }
    // Replaces the template by an edited tree (the designer's way of changing it); false with a
    // message when the tree is not a report.
    bool setTree(const XmlNode &root, QString *error);
    const QList<ReportPage> &pages() const { return m_pages; }
    QList<ReportPage> &pages() { return m_pages; }
    bool doublePass() const { return m_doublePass; }

    // Elements the renderer does not know, as "Class (Name)", each listed once.
    const QStringList &unknownElements() const { return m_unknown; }
    // One warning text naming them, empty when there are none.
    QString unknownElementsWarning() const;

    ReportObject *findObject(const QString &name); // ASCII case ignored

    static double toNumber(const QString &text, double fallback = 0);
    // The image of a stored picture: the stream may name the graphic class before the file's
    // own bytes (PNG, JPEG, GIF, BMP); null when there is none.
    static QImage pictureFrom(const QByteArray &data);
    // The element name of a band kind (TfrxMasterData for MasterData, ...).
    static QString bandElement(ReportBand::Kind kind);

private:
    XmlNode m_tree;
    QList<ReportPage> m_pages;
    QStringList m_unknown;
    bool m_doublePass = false;

    void readPage(const XmlNode &node, int index);
    static void readColumns(const XmlNode &node, ReportPage *page);
    bool readBand(const XmlNode &node, ReportBand *band);
    void readObject(const XmlNode &node, ReportBand *band);
    void noteUnknown(const XmlNode &node);
};

} // namespace Report
