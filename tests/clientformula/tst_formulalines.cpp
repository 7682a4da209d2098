// The figures of a formula's lines, with values worked by hand: portion weight, cost totals,
// converted sale price, rescaling and line numbering, including the zero divisors.
#include "formulalines.h"

#include <QTest>

using namespace Client;

using FormulaLines::Line;

// Lets a QVariant carry a list of lines, which the "lines" column of costTotals_data needs for
// storing its cells and QFETCH for reading them back.
Q_DECLARE_METATYPE(QList<Line>)

class FormulaLinesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs each slot with the one of the same name plus _data: the table is filled first,
    // then the test runs once per row. A column is fetched by its name and type, so a change to
    // either must be made in both functions.
    void portionWeight_data();
    void portionWeight();
    void costTotals_data();
    void costTotals();
    void salePrice_data();
    void salePrice();
    void rescale_data();
    void rescale();
    void nextLineNumber_data();
    void nextLineNumber();
};

void FormulaLinesTest::portionWeight_data()
{
    QTest::addColumn<QList<double>>("weights");
    QTest::addColumn<QString>("text");
    QTest::newRow("600+400") << QList<double>{600, 400} << QStringLiteral("1000");
    // The binary sum is not exactly 1000; fifteen significant digits show it as 1000.
    QTest::newRow("thirds") << QList<double>{333.33, 333.33, 333.34} << QStringLiteral("1000");
    // In binary 0.1 + 0.2 gives 0.30000000000000004, so this row fails if the text shows more than
    // fifteen significant digits.
    QTest::newRow("tenths") << QList<double>{0.1, 0.2} << QStringLiteral("0.3");
    // The half must survive: the text is not rounded to a whole number.
    QTest::newRow("fraction") << QList<double>{999.5} << QStringLiteral("999.5");
}

void FormulaLinesTest::portionWeight()
{
    QFETCH(QList<double>, weights);
    QFETCH(QString, text);
    QList<Line> lines;
    // The lines carry an empty price, since the total weight must not depend on one.
    for (double w : weights)
        lines.append({w, QVariant()});
    QCOMPARE(FormulaLines::weightText(FormulaLines::totalWeight(lines)), text);
}

void FormulaLinesTest::costTotals_data()
{
    QTest::addColumn<QList<Line>>("lines");
    QTest::addColumn<double>("portion");
    QTest::addColumn<bool>("gramIsBase");
    // The expected return value; "text" is what the caption must hold after the call.
    QTest::addColumn<bool>("computed");
    QTest::addColumn<QString>("text");
    // Each line is a weight followed by its price per base unit, here the gram.
    const QList<Line> base{{600, 0.05}, {400, 0.02}};
    // 600 × 0.05 + 400 × 0.02 = 38 per portion of 1000 g, so 38 per kilogram.
    QTest::newRow("1000 g") << base << 1000.0 << true << true
                            << QStringLiteral("合计：38.00/份 38.00/KG");
    // The same cost over a 500 g portion is 76 per kilogram.
    QTest::newRow("500 g") << base << 500.0 << true << true
                           << QStringLiteral("合计：38.00/份 76.00/KG");
    // The same formula in kilograms: 0.6 kg at 50 and 0.4 kg at 20 per kilogram.
    QTest::newRow("1 kg, kilograms as base unit")
        << QList<Line>{{0.6, 50}, {0.4, 20}} << 1.0 << false << true
        << QStringLiteral("合计：38.00/份 38.00/KG");
    // A line without a price adds nothing.
    QTest::newRow("no price") << QList<Line>{{600, 0.05}, {400, QVariant()}} << 1000.0 << true
                              << true << QStringLiteral("合计：30.00/份 30.00/KG");
    // A cost per kilogram would divide by the portion, so a portion of 0 must return false and
    // leave the bare caption without any figure.
    QTest::newRow("zero portion") << base << 0.0 << true << false << QStringLiteral("合计：");
}

void FormulaLinesTest::costTotals()
{
    QFETCH(QList<Line>, lines);
    QFETCH(double, portion);
    QFETCH(bool, gramIsBase);
    QFETCH(bool, computed);
    QFETCH(QString, text);
    QString shown = QStringLiteral("合计：");
    // The cost per kilogram is cost / portion × base units per kilogram: 38 / 500 × 1000 = 76 in
    // grams, 38 / 1 × 1 = 38 in kilograms.
    QCOMPARE(FormulaLines::costTotals(
                 lines, portion, FormulaLines::baseUnitsPerKilogram(gramIsBase), shown),
             computed);
    QCOMPARE(shown, text);
}

void FormulaLinesTest::salePrice_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("portion");
    QTest::addColumn<bool>("perPortion");
    QTest::addColumn<bool>("unitFound");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("gramIsBase");
    QTest::addColumn<bool>("computed");
    QTest::addColumn<QString>("text");
    // Must be the same text that salePrice() starts with, as the refused rows expect it back
    // unchanged.
    const QString before = QStringLiteral("before");
    // A price per portion needs no unit, so the row is computed although no unit was found and the
    // ratio is 0.
    QTest::newRow("per portion") << 38.0 << 1000.0 << true << false << 0.0 << true << true
                                 << QStringLiteral("38.00/KG");
    QTest::newRow("per portion of 500 g")
        << 38.0 << 500.0 << true << false << 0.0 << true << true << QStringLiteral("76.00/KG");
    // Kilograms as base unit: a portion of 0.5 kg at 38 is 76 per kilogram.
    QTest::newRow("per portion of 0.5 kg")
        << 38.0 << 0.5 << true << false << 0.0 << false << true << QStringLiteral("76.00/KG");
    QTest::newRow("per kilogram") << 38.0 << 1000.0 << false << true << 1000.0 << true << true
                                  << QStringLiteral("38.00/份");
    // The ratio is the number of base units in the price's unit: 40 × 250 / 1000 = 10 per portion.
    QTest::newRow("per kilogram, 250 g")
        << 40.0 << 250.0 << false << true << 1000.0 << true << true << QStringLiteral("10.00/份");
    // A unit that was not found counts as computed with a price of 0, and its ratio of 0 is not
    // taken for a zero divisor.
    QTest::newRow("unknown unit") << 38.0 << 1000.0 << false << false << 0.0 << true << true
                                  << QStringLiteral("0.00/份");
    QTest::newRow("zero portion") << 38.0 << 0.0 << true << false << 0.0 << true << false << before;
    // Here the unit was found, so its ratio of 0 is a real divisor: the call returns false and the
    // text stays.
    QTest::newRow("zero ratio") << 38.0 << 1000.0 << false << true << 0.0 << true << false
                                << before;
}

void FormulaLinesTest::salePrice()
{
    QFETCH(double, price);
    QFETCH(double, portion);
    QFETCH(bool, perPortion);
    QFETCH(bool, unitFound);
    QFETCH(double, ratio);
    QFETCH(bool, gramIsBase);
    QFETCH(bool, computed);
    QFETCH(QString, text);
    QString shown = QStringLiteral("before");
    QCOMPARE(FormulaLines::salePrice(price,
                                     portion,
                                     perPortion,
                                     unitFound,
                                     ratio,
                                     FormulaLines::baseUnitsPerKilogram(gramIsBase),
                                     shown),
             computed);
    QCOMPARE(shown, text);
}

void FormulaLinesTest::rescale_data()
{
    QTest::addColumn<QList<double>>("weights");
    QTest::addColumn<double>("from");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<double>>("result");
    const QList<double> base{600, 400};
    // The factor is 500 / 1000 = 0.5, applied to each weight: 600 becomes 300 and 400 becomes 200.
    QTest::newRow("to 500") << base << 1000.0 << QStringLiteral("500") << QList<double>{300, 200};
    // 1000 × 1/3 rounds to 333.33 each: the new portion weight is 999.99, not 1000.
    QTest::newRow("thirds") << QList<double>{1, 1, 1} << 3.0 << QStringLiteral("1000")
                            << QList<double>{333.33, 333.33, 333.33};
    // From here on the rows are refusals: the expected result equals the input, which rescale()
    // also reads as an expected return of false.
    QTest::newRow("zero answer") << base << 1000.0 << QStringLiteral("0") << base;
    QTest::newRow("negative answer") << base << 1000.0 << QStringLiteral("-5") << base;
    QTest::newRow("not a number") << base << 1000.0 << QStringLiteral("abc") << base;
    // The old portion weight is the divisor of the factor, so 0 is refused even with a valid
    // answer.
    QTest::newRow("zero portion") << base << 0.0 << QStringLiteral("500") << base;
}

void FormulaLinesTest::rescale()
{
    QFETCH(QList<double>, weights);
    QFETCH(double, from);
    QFETCH(QString, answer);
    QFETCH(QList<double>, result);
    // Worked out before the call, because rescale changes the weights in place and the comparison
    // would then always find them equal to a correct result.
    const bool changed = result != weights;
    QCOMPARE(FormulaLines::rescale(weights, from, FormulaLines::numberOf(answer)), changed);
    QCOMPARE(weights, result);
}

void FormulaLinesTest::nextLineNumber_data()
{
    QTest::addColumn<QList<QVariant>>("numbers");
    QTest::addColumn<int>("next");
    QTest::newRow("none") << QList<QVariant>{} << 1;
    // The next number is the highest plus one; the missing 3 and 4 are not filled.
    QTest::newRow("gap") << QList<QVariant>{1, 2, 5} << 6;
    // The highest number counts wherever it stands: 4 comes first, so the answer is 5 and not 3.
    QTest::newRow("unordered, empty skipped") << QList<QVariant>{4, QVariant(), 2} << 5;
}

void FormulaLinesTest::nextLineNumber()
{
    QFETCH(QList<QVariant>, numbers);
    QFETCH(int, next);
    QCOMPARE(FormulaLines::nextLineNumber(numbers), next);
}

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(FormulaLinesTest)
#include "tst_formulalines.moc"
