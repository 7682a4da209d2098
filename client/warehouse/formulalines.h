#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace Client {

// The figures of a formula's lines, worked out locally: the portion weight (the sum of the
// weights), the material cost of a portion and of a kilogram, the sale price converted between
// per portion and per unit, and the weights rescaled to a new portion weight. Weights are in the
// base unit and material prices per base unit. A division by a zero portion weight or unit ratio
// computes nothing: the caller keeps the text it shows.
namespace FormulaLines {

struct Line
{
    double weight = 0;
    QVariant price; // the material cost per base unit; null when the line has none
};

// A text read as a number; 0 for text that is not a finite number.
double numberOf(const QString &text);

// The sum of the weights, written as the portion and measured weights show it ("1000", "0.3").
QString weightText(double weight);
double totalWeight(const QList<Line> &lines);

// The base units in one kilogram: 1000 with grams as the base unit, 1 with kilograms.
double baseUnitsPerKilogram(bool gramIsBase);

// "合计：%.2f/份 %.2f/KG": the cost of a portion and of a kilogram (perKilogram base units);
// false, and text unchanged, when the portion weight is 0.
bool costTotals(const QList<Line> &lines, double portion, double perKilogram, QString &text);

// The sale price converted to the other unit: per portion ("份") to per kilogram (perKilogram
// base units), or per unit (ratio base units in one unit) to per portion. unitFound false shows
// "0.00/份". False, and text unchanged, when the divisor is 0.
bool salePrice(double price,
               double portion,
               bool perPortion,
               bool unitFound,
               double ratio,
               double perKilogram,
               QString &text);

// The weights rescaled from the portion weight from to the portion weight to, each rounded to
// two decimals; false (weights unchanged) unless both are greater than 0.
bool rescale(QList<double> &weights, double from, double to);

// The next line number: the largest of the numbers (null and non-numbers skipped) plus 1; 1
// for none.
int nextLineNumber(const QList<QVariant> &numbers);

} // namespace FormulaLines

} // namespace Client
