#include "formulalines.h"

#include "numbertext.h"

#include <cmath>

using namespace Common;

namespace Client {

namespace FormulaLines {

double numberOf(const QString &text)
{
    bool ok = false;
    const double value = NumberText::toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QString weightText(double weight)
{
    return NumberText::general(weight);
}

double totalWeight(const QList<Line> &lines)
{
    double sum = 0;
    for (const Line &line : lines)
        sum += line.weight;
    return sum;
}

double baseUnitsPerKilogram(bool gramIsBase)
{
    return gramIsBase ? 1000.0 : 1.0;
}

bool costTotals(const QList<Line> &lines, double portion, double perKilogram, QString &text)
{
    if (portion == 0)
        return false;
    double cost = 0;
    for (const Line &line : lines) {
        if (!line.price.isNull())
            cost += line.price.toDouble() * line.weight;
    }
    text = QString::asprintf("合计：%.2f/份 %.2f/KG", cost, cost / portion * perKilogram);
    return true;
}

bool salePrice(double price,
               double portion,
               bool perPortion,
               bool unitFound,
               double ratio,
               double perKilogram,
               QString &text)
{
    if (perPortion) {
        if (portion == 0)
            return false;
        text = QString::asprintf("%.2f/KG", price / portion * perKilogram);
        return true;
    }
    if (!unitFound) {
        text = QStringLiteral("0.00/份");
        return true;
    }
    if (ratio == 0)
        return false;
    text = QString::asprintf("%.2f/份", price / ratio * portion);
    return true;
}

bool rescale(QList<double> &weights, double from, double to)
{
    if (!(to > 0) || !(from > 0))
        return false;
    for (double &weight : weights)
        weight = QString::asprintf("%.2f", to * (weight / from)).toDouble();
    return true;
}

int nextLineNumber(const QList<QVariant> &numbers)
{
    int largest = 0;
    for (const QVariant &number : numbers) {
        bool ok = false;
        const int value = number.isNull() ? 0 : number.toInt(&ok);
        if (ok && value > largest)
            largest = value;
    }
    return largest + 1;
}

} // namespace FormulaLines

} // namespace Client
