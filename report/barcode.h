#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace Report {

// One- and two-dimensional barcodes through libzint, named by the bar types that templates use
// (bcCode128, bcCodeEAN13, bcCodeQR, ...).
namespace Barcode {

struct Symbol
{
    QImage modules;    // one pixel per module, black on white; null when the data is refused
    QString text;      // the human-readable text, check digits included
    bool twoD = false; // modules are square and keep their aspect ratio
    QString error;     // why the data was refused: "条码内容过长", "条码内容无效", ...
};

// Every bar type the engine draws, one-dimensional or two-dimensional, in its table's order.
QStringList types(bool twoD);
Symbol encode(const QString &barType, const QString &data, bool checksum);
// The dark modules (pixels under 128) laid over rect as rectangles, one per run of dark modules
// in a row, so that every output draws the bars sharp at any scale.
QList<QRectF> bars(const QImage &modules, const QRectF &rect);

} // namespace Barcode

} // namespace Report
