#pragma once

#include <QImage>
#include <QString>

// One- and two-dimensional barcodes through libzint, named by the bar types that templates use
// (bcCode128, bcCodeEAN13, bcCodeQR, ...).
namespace Barcode {

struct Symbol
{
    QImage modules;    // one pixel per module, black on white; null when the data is refused
    QString text;      // the human-readable text, check digits included
    bool twoD = false; // modules are square and keep their aspect ratio
    QString error;     // why the data was refused
};

bool isKnownType(const QString &barType);
Symbol encode(const QString &barType, const QString &data, bool checksum);

} // namespace Barcode
