/*
 * Turns a bar type name and a text into a barcode image through zint, and such an image into
 * rectangles to draw. encode() looks the name up in a fixed table, sets up a zint symbol, encodes
 * the text and reduces zint's bitmap to a grey image with one byte per module. bars() then scales
 * the dark modules of that image to a target rectangle. No state is kept between calls, and
 * refused input comes back as a notice in Symbol::error.
 */
#include "barcode.h"

#include <memory>
#include <zint.h>

namespace Report {

namespace {

// twoD decides in encode() how many bitmap rows are kept and whether text beyond ASCII is
// announced as UTF-8.
struct Type
{
    const char *name;
    int symbology;
    bool twoD;
};

// Several bar types of the template format map to one symbology: zint picks the Code 128 sets
// and the EAN/UPC length from the data.
const Type kTypes[] = {
    {"bcCode128", BARCODE_CODE128, false},
    {"bcCode128A", BARCODE_CODE128, false},
    {"bcCode128B", BARCODE_CODE128, false},
    {"bcCode128C", BARCODE_CODE128, false},
    {"bcCodeEAN128", BARCODE_GS1_128, false},
    {"bcCodeEAN128A", BARCODE_GS1_128, false},
    {"bcCodeEAN128B", BARCODE_GS1_128, false},
    {"bcCodeEAN128C", BARCODE_GS1_128, false},
    {"bcCode39", BARCODE_CODE39, false},
    {"bcCode39Extended", BARCODE_EXCODE39, false},
    {"bcCode93", BARCODE_CODE93, false},
    {"bcCode93Extended", BARCODE_CODE93, false},
    {"bcCode_2_5_interleaved", BARCODE_C25INTER, false},
    {"bcCode_2_5_industrial", BARCODE_C25IND, false},
    {"bcCode_2_5_matrix", BARCODE_C25STANDARD, false},
    {"bcCodeMSI", BARCODE_MSI_PLESSEY, false},
    {"bcCodePostNet", BARCODE_POSTNET, false},
    {"bcCodeCodabar", BARCODE_CODABAR, false},
    {"bcCodeEAN8", BARCODE_EANX, false},
    {"bcCodeEAN13", BARCODE_EANX, false},
    {"bcCodeUPC_A", BARCODE_UPCA, false},
    {"bcCodeUPC_E0", BARCODE_UPCE, false},
    {"bcCodeUPC_E1", BARCODE_UPCE, false},
    {"bcCodeUPC_Supp2", BARCODE_EANX, false},
    {"bcCodeUPC_Supp5", BARCODE_EANX, false},
    {"bcCodeQR", BARCODE_QRCODE, true},
    {"bcCodePDF417", BARCODE_PDF417, true},
    {"bcCodeDataMatrix", BARCODE_DATAMATRIX, true},
    {"bcCodeAztec", BARCODE_AZTEC, true},
};

// Ignores case, so "bccodeqr" finds bcCodeQR. The pointer leads into the constant table and must
// not be freed; null means the name is unknown.
const Type *typeOf(const QString &name)
{
    for (const Type &t : kTypes) {
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

} // namespace

namespace Barcode {

QStringList types(bool twoD)
{
    QStringList out;
    for (const Type &t : kTypes) {
        if (t.twoD == twoD)
            out.append(QLatin1String(t.name));
    }
    return out;
}

Symbol encode(const QString &barType, const QString &data, bool checksum)
{
    Symbol out;
    const Type *type = typeOf(barType);
    if (!type) {
        out.error = QStringLiteral("不支持的条码类型“%1”").arg(barType);
        return out;
    }
    // Set before the later returns, so the caller knows the shape even when the text is empty or
    // refused.
    out.twoD = type->twoD;
    // Empty text is no error: modules stays null and error stays empty.
    if (data.isEmpty())
        return out;
    // The deleter frees the symbol and its bitmap on every return below.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(),
                                                                 ZBarcode_Delete);
    symbol->symbology = type->symbology;
    symbol->show_hrt = 0;
    symbol->scale = 0.5f; // one pixel per module
    symbol->guard_descent = 0;
    symbol->output_options |= BARCODE_QUIET_ZONES; // scanners need the white margins
    symbol->input_mode = DATA_MODE;
    // Two-dimensional symbols carry other text than ASCII as UTF-8 and say so (ECI 26), so
    // that readers do not take the bytes for another code page.
    bool ascii = true;
    for (const QChar c : data)
        ascii = ascii && c.unicode() < 0x80;
    if (type->twoD && !ascii) {
        symbol->input_mode = UNICODE_MODE;
        symbol->eci = 26;
    }
    // The checksum flag reaches only the two Code 39 types: option_2 is 0 for no check digit and 1
    // for one.
    if (!checksum && (type->symbology == BARCODE_CODE39 || type->symbology == BARCODE_EXCODE39))
        symbol->option_2 = 0;
    else if (type->symbology == BARCODE_CODE39 || type->symbology == BARCODE_EXCODE39)
        symbol->option_2 = 1;
    // Named, not a temporary, because zint reads from its buffer; the length passed on counts
    // bytes, not characters.
    const QByteArray bytes = data.toUtf8();
    const int rc
        = ZBarcode_Encode_and_Buffer(symbol.get(),
                                     reinterpret_cast<const unsigned char *>(bytes.constData()),
                                     int(bytes.size()),
                                     0);
    // Codes below ZINT_ERROR are warnings: the symbol was still made and is used.
    if (rc >= ZINT_ERROR || !symbol->bitmap) {
        // A short notice that fits the barcode's box, not zint's English message.
        if (rc == ZINT_ERROR_TOO_LONG)
            out.error = QStringLiteral("条码内容过长");
        else if (rc == ZINT_ERROR_INVALID_DATA || rc == ZINT_ERROR_INVALID_CHECK)
            out.error = QStringLiteral("条码内容无效");
        else
            out.error = QStringLiteral("无法生成条码");
        return out;
    }
    const int w = symbol->bitmap_width;
    // One-dimensional symbols repeat one row; keep it once.
    const int h = type->twoD ? symbol->bitmap_height : 1;
    out.modules = QImage(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        uchar *line = out.modules.scanLine(y);
        // Three bytes a pixel, rows without padding: with w = 50, row 2 starts at byte 300. The
        // size_t cast comes first so that the product is not computed in int.
        const unsigned char *src = symbol->bitmap + size_t(y) * w * 3;
        for (int x = 0; x < w; ++x)
            line[x] = src[3 * x] < 128 ? 0 : 255;
    }
    // zint's text shows check digits, but reads other bytes than ASCII as Latin-1.
    out.text = ascii ? QString::fromUtf8(reinterpret_cast<const char *>(symbol->text)) : data;
    if (out.text.isEmpty() && !type->twoD)
        out.text = data;
    return out;
}

QList<QRectF> bars(const QImage &modules, const QRectF &rect)
{
    QList<QRectF> out;
    if (modules.isNull())
        return out;
    const QImage m = modules.convertToFormat(QImage::Format_Grayscale8);
    const double mw = rect.width() / m.width();
    const double mh = rect.height() / m.height();
    for (int y = 0; y < m.height(); ++y) {
        const uchar *line = m.constScanLine(y);
        // The loop head has no step: a light module moves x by one, a dark run moves it to the
        // run's end. With 10 modules over a width of 20, dark modules 3 and 4 give end = 5 and one
        // rectangle at left + 6, 4 wide.
        for (int x = 0; x < m.width();) {
            if (line[x] >= 128) {
                ++x;
                continue;
            }
            int end = x;
            while (end < m.width() && line[end] < 128)
                ++end;
            out.append(QRectF(rect.left() + x * mw, rect.top() + y * mh, (end - x) * mw, mh));
            x = end;
        }
    }
    return out;
}

} // namespace Barcode

} // namespace Report
