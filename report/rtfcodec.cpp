/*
 * Converts between RTF text and a QTextDocument in both directions. Reading is a single pass over
 * the bytes: run() separates groups, control words and characters, keeps a stack of character
 * states, and passes its finds to character() and control(). Text gathers in m_bytes and m_text
 * and reaches the document through flush(), which therefore has to run with the old state before a
 * change of format. For writing, paragraphs() walks blocks and fragments and asks callbacks for
 * font and colour numbers; fromDocument() collects its tables through them and puts these in front
 * of the body.
 */
#include "rtfcodec.h"

#include "textcodec.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace Common;

namespace Report {

namespace {

// Where the characters of a group go. Being part of CharState, a destination ends with the '}' of
// the group that set it.
enum class Destination { Text, FontTable, ColourTable, Skip };

// What a group hands down to the groups nested in it: copied at '{', restored at '}'. Paragraph
// alignment is kept in Reader instead, so the end of a group does not undo it.
struct CharState
{
    Destination dest = Destination::Text;
    int font = 0;
    // Half points are the unit of \fs: 24 means 12 points, used until an \fs is met.
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int colour = 0;
    int skipAfterUnicode = 1;
};

class Reader
{
public:
    Reader(const QString &rtf, QTextDocument *doc)
        : m_s(rtf.toLatin1())
        , m_cursor(doc)
    {}

    void run()
    {
        QList<CharState> stack;
        CharState state;
        int pendingSkip = 0; // fallback characters after \uN still to drop
        while (m_pos < m_s.size()) {
            const char c = m_s.at(m_pos++);
            if (c == '{') {
                flush(state);
                stack.append(state);
                // "{\*" marks a group that a reader may ignore. Nested groups inherit Skip and
                // control() does not lift it, so it holds up to the matching '}'. The outer state
                // was pushed before the change and comes back intact.
                if (m_s.mid(m_pos, 2) == "\\*")
                    state.dest = Destination::Skip;
                continue;
            }
            if (c == '}') {
                // The pending text belongs to the closing group, so it is inserted before the
                // outer format returns.
                flush(state);
                if (stack.isEmpty() || stack.size() > 1000)
                    break;
                state = stack.takeLast();
                continue;
            }
            if (c == '\r' || c == '\n')
                continue;
            if (c != '\\') {
                if (pendingSkip > 0)
                    --pendingSkip;
                else
                    character(state, QByteArray(1, c));
                continue;
            }
            if (m_pos >= m_s.size())
                break;
            const char n = m_s.at(m_pos);
            if (n == '\'') {
                // One \'xx is a byte, not necessarily a character: the two halves of a double-byte
                // character arrive separately and meet in m_bytes. The step of 3 passes the quote
                // and two hex digits; it may overshoot a truncated text, which the loop condition
                // catches.
                const QByteArray byte = QByteArray::fromHex(m_s.mid(m_pos + 1, 2));
                m_pos += 3;
                if (pendingSkip > 0)
                    --pendingSkip;
                else
                    character(state, byte);
                continue;
            }
            // Control symbols: an escaped backslash or brace is literal text, \~ becomes a plain
            // space, and the others are dropped.
            if (!std::isalpha(static_cast<unsigned char>(n))) {
                ++m_pos;
                if (n == '\\' || n == '{' || n == '}')
                    character(state, QByteArray(1, n));
                else if (n == '~')
                    character(state, QByteArray(1, ' '));
                continue;
            }
            QByteArray word;
            while (m_pos < m_s.size() && std::isalpha(static_cast<unsigned char>(m_s.at(m_pos))))
                word.append(m_s.at(m_pos++));
            bool hasParam = false;
            bool negative = false;
            int param = 0;
            if (m_pos < m_s.size() && m_s.at(m_pos) == '-') {
                negative = true;
                ++m_pos;
            }
            while (m_pos < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s.at(m_pos)))) {
                hasParam = true;
                // Clamping at each digit keeps the next step within int: at most 16777216 * 10 +
                // 9.
                param = qMin(param * 10 + (m_s.at(m_pos++) - '0'), 1 << 24);
            }
            if (negative)
                param = -param;
            // One space after a control word is its delimiter, not text; a second space would be
            // text.
            if (m_pos < m_s.size() && m_s.at(m_pos) == ' ')
                ++m_pos;
            pendingSkip = 0;
            control(word, hasParam, param, state, &pendingSkip);
        }
        flush(state);
        // A text that ends without \par still owes its last paragraph the alignment; after a \par
        // it is already set.
        if (!m_paragraphPending)
            finishParagraph();
    }

private:
    const QByteArray m_s;
    qsizetype m_pos = 0;
    QTextCursor m_cursor;
    QByteArray m_bytes; // ANSI bytes not yet decoded
    QString m_text;     // decoded text not yet inserted
    QMap<int, QString> m_fonts;
    QList<QColor> m_colours;
    int m_tableFont = 0;
    QByteArray m_nameBytes;
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    // Applied when a paragraph ends, so the last alignment word before \par decides for the whole
    // paragraph.
    Qt::Alignment m_align = Qt::AlignLeft;
    // A \par ends its paragraph; the next one begins only when more content follows, so the
    // closing \par of a text makes no empty paragraph.
    bool m_paragraphPending = false;

    // Has to run before content is inserted, or text after a \par would land in the paragraph that
    // \par has ended.
    void beginContent()
    {
        if (m_paragraphPending) {
            m_cursor.insertBlock();
            m_paragraphPending = false;
        }
    }

    void character(const CharState &s, const QByteArray &bytes)
    {
        switch (s.dest) {
        case Destination::Text:
            m_bytes.append(bytes);
            break;
        case Destination::FontTable:
            // A font name is collected as raw bytes and decoded in one go at its ';', so
            // double-byte characters are not split. It is stored under the number of the last \fN.
            if (bytes == ";") {
                m_fonts.insert(m_tableFont, TextCodec::fromAnsi(m_nameBytes).trimmed());
                m_nameBytes.clear();
            } else {
                m_nameBytes.append(bytes);
            }
            break;
        case Destination::ColourTable:
            // A ';' closes an entry even when no component precedes it: "\colortbl
            // ;\red255\green0\blue0;" gives black as entry 0 and red as entry 1, which is what
            // \cf1 then picks. The reset makes an omitted component count as 0.
            if (bytes == ";") {
                m_colours.append(QColor(m_red, m_green, m_blue));
                m_red = m_green = m_blue = 0;
            }
            break;
        case Destination::Skip:
            break;
        }
    }

    void decodeBytes()
    {
        if (!m_bytes.isEmpty()) {
            m_text += TextCodec::fromAnsi(m_bytes);
            m_bytes.clear();
        }
    }

    void flush(const CharState &state)
    {
        decodeBytes();
        if (m_text.isEmpty())
            return;
        QTextCharFormat f;
        // A font number that the table lacks gives an empty name, and the format then sets no
        // family.
        const QString family = m_fonts.value(state.font);
        if (!family.isEmpty())
            f.setFontFamilies(QStringList{
                family, QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
        f.setFontPointSize(state.halfPoints / 2.0);
        f.setFontWeight(state.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(state.italic);
        f.setFontUnderline(state.underline);
        // Entry 0 of the colour table is the automatic colour.
        if (state.colour > 0 && state.colour < m_colours.size())
            f.setForeground(m_colours.at(state.colour));
        beginContent();
        m_cursor.insertText(m_text, f);
        m_text.clear();
    }

    void finishParagraph()
    {
        QTextBlockFormat b = m_cursor.blockFormat();
        b.setAlignment(m_align);
        m_cursor.setBlockFormat(b);
    }

    void control(const QByteArray &w, bool hasParam, int p, CharState &s, int *pendingSkip)
    {
        static const QList<QByteArray> skipped = {"stylesheet",
                                                  "info",
                                                  "pict",
                                                  "header",
                                                  "footer",
                                                  "headerl",
                                                  "headerr",
                                                  "footerl",
                                                  "footerr",
                                                  "object",
                                                  "listtable",
                                                  "listoverridetable",
                                                  "generator",
                                                  "themedata",
                                                  "latentstyles",
                                                  "rsidtbl",
                                                  "xmlnstbl",
                                                  "mmathPr"};
        // The order of the tests matters: destination words first, then the words each table
        // understands. What gets past the Skip test below is document text, so the formatting
        // words further down cannot act inside a table or a skipped group.
        if (s.dest == Destination::Text && w == "fonttbl") {
            flush(s);
            s.dest = Destination::FontTable;
            return;
        }
        if (s.dest == Destination::Text && w == "colortbl") {
            flush(s);
            s.dest = Destination::ColourTable;
            return;
        }
        if (skipped.contains(w)) {
            flush(s);
            s.dest = Destination::Skip;
            return;
        }
        if (s.dest == Destination::FontTable) {
            if (w == "f")
                m_tableFont = p;
            return;
        }
        if (s.dest == Destination::ColourTable) {
            if (w == "red")
                m_red = qBound(0, p, 255);
            else if (w == "green")
                m_green = qBound(0, p, 255);
            else if (w == "blue")
                m_blue = qBound(0, p, 255);
            return;
        }
        if (s.dest == Destination::Skip)
            return;
        if (w == "u") {
            decodeBytes();
            m_text += QChar(static_cast<char16_t>(p < 0 ? p + 65536 : p));
            *pendingSkip = s.skipAfterUnicode;
            return;
        }
        if (w == "uc") {
            s.skipAfterUnicode = qBound(0, p, 8);
            return;
        }
        if (w == "tab") {
            // A tab keeps the format, so it joins the byte run without a flush.
            m_bytes.append('\t');
            return;
        }
        flush(s);
        // A switch without a number turns on, as does a non-zero one: \b and \b1 start bold, \b0
        // ends it.
        const bool on = !hasParam || p != 0;
        if (w == "par") {
            // Makes a paragraph still pending real, so that "a\par\par b" keeps its empty middle
            // paragraph.
            beginContent();
            finishParagraph();
            m_paragraphPending = true;
        } else if (w == "line") {
            // The separator breaks the line inside the same block, so both lines share one
            // alignment.
            beginContent();
            m_cursor.insertText(QString(QChar::LineSeparator));
        } else if (w == "pard" || w == "ql" || w == "qj") {
            m_align = Qt::AlignLeft;
        } else if (w == "qc") {
            m_align = Qt::AlignHCenter;
        } else if (w == "qr") {
            m_align = Qt::AlignRight;
        } else if (w == "plain") {
            const int uc = s.skipAfterUnicode;
            s = CharState();
            s.skipAfterUnicode = uc;
        } else if (w == "f") {
            s.font = p;
        } else if (w == "fs") {
            s.halfPoints = qBound(2, p, 3276);
        } else if (w == "b") {
            s.bold = on;
        } else if (w == "i") {
            s.italic = on;
        } else if (w == "ul") {
            s.underline = on;
        } else if (w == "ulnone") {
            s.underline = false;
        } else if (w == "cf") {
            s.colour = p;
        }
    }
};

QByteArray escapeText(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out.append('\\');
            out.append(char(u));
        } else if (u == QChar::LineSeparator) {
            out.append("\\line ");
        } else if (u == '\t') {
            out.append("\\tab ");
        } else if (u >= 0x20 && u < 0x7F) {
            out.append(char(u));
        } else {
            const QByteArray ansi = TextCodec::toAnsi(QString(c));
            if (ansi.size() == 2) {
                for (const char b : ansi)
                    out.append("\\'" + QByteArray::number(uchar(b), 16).rightJustified(2, '0'));
            } else {
                out.append("\\u" + QByteArray::number(qint16(u)) + "?");
            }
        }
    }
    return out;
}

} // namespace

namespace RtfCodec {

// The document is cleared before the check, so a false result leaves it empty, not with its former
// content.
bool toDocument(const QString &rtf, QTextDocument *document)
{
    document->clear();
    if (!rtf.trimmed().startsWith(QLatin1String("{\\rtf")))
        return false;
    Reader(rtf.trimmed(), document).run();
    return true;
}

QByteArray paragraphs(const QTextDocument &document,
                      const std::function<int(const QString &)> &font,
                      const std::function<int(const QColor &)> &colour)
{
    QByteArray body;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Alignments other than centre and right, justified included, are written as \ql.
        const Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        body.append("\\pard");
        body.append(a & Qt::AlignHCenter ? "\\qc" : (a & Qt::AlignRight ? "\\qr" : "\\ql"));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            const QStringList families = f.fontFamilies().toStringList();
            const QString family
                = families.isEmpty() ? document.defaultFont().family() : families.first();
            const QColor c
                = f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor();
            // Text without a size of its own has the document's; 10 points when that is
            // given in pixels.
            double points = f.fontPointSize();
            if (points <= 0)
                points = document.defaultFont().pointSizeF();
            if (points <= 0)
                points = 10;
            // The run states its whole format, with switches turned off explicitly, because RTF
            // formatting carries over from the run before.
            body.append("\\f" + QByteArray::number(font(family)));
            // Sizes go out in half points, rounded: 10.5 points becomes \fs21.
            body.append("\\fs" + QByteArray::number(qRound(qMax(1.0, points) * 2)));
            body.append(f.fontWeight() >= QFont::Bold ? "\\b" : "\\b0");
            body.append(f.fontItalic() ? "\\i" : "\\i0");
            body.append(f.fontUnderline() ? "\\ul" : "\\ulnone");
            // The space ends the number: with colour 1 and the text "23", "\cf1 23" stays apart
            // where "\cf123" would not.
            body.append("\\cf" + QByteArray::number(colour(c)) + " ");
            body.append(escapeText(frag.text()));
        }
        body.append("\\par\n");
    }
    return body;
}

QString fromDocument(const QTextDocument &document)
{
    QStringList fonts;
    QList<QColor> colours;
    // The body is built first because the callbacks fill fonts and colours on the way, and the
    // header needs both complete.
    const QByteArray body = paragraphs(
        document,
        [&fonts](const QString &family) {
            if (!fonts.contains(family))
                fonts.append(family);
            return int(fonts.indexOf(family));
        },
        [&colours](const QColor &c) {
            if (!c.isValid())
                return 0;
            if (!colours.contains(c))
                colours.append(c);
            // Numbers start at 1, since 0 is the automatic colour that the lone ';' in the colour
            // table stands for.
            return int(colours.indexOf(c)) + 1;
        });
    QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl";
    // Without text fragments no font was asked for; \deff0 still needs an entry 0.
    if (fonts.isEmpty())
        fonts.append(document.defaultFont().family());
    for (int i = 0; i < fonts.size(); ++i)
        out.append("{\\f" + QByteArray::number(i) + "\\fnil\\fcharset134 " + escapeText(fonts.at(i))
                   + ";}");
    out.append("}{\\colortbl ;");
    for (const QColor &c : colours)
        out.append("\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green())
                   + "\\blue" + QByteArray::number(c.blue()) + ";");
    out.append("}\n");
    out.append(body);
    out.append("}");
    return QString::fromLatin1(out);
}

} // namespace RtfCodec

} // namespace Report
