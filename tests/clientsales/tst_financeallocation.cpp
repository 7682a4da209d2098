// Spreading a received or paid amount over open lines: in order, in whole fen, cut to what is
// open.
#include "financeallocation.h"

#include <QTest>

using namespace Client;

using Fen = QList<qint64>;
Q_DECLARE_METATYPE(Fen)

class FinanceAllocationTest : public QObject
{
    Q_OBJECT

private slots:
    void spread_data();
    void spread();
    void toFen_data();
    void toFen();
};

void FinanceAllocationTest::spread_data()
{
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<Fen>("open");
    QTest::addColumn<Fen>("shares");

    QTest::newRow("100 over 60 and 40") << qint64(10000) << Fen{6000, 4000} << Fen{6000, 4000};
    QTest::newRow("70 fills the first, the rest to the second")
        << qint64(7000) << Fen{6000, 4000} << Fen{6000, 1000};
    QTest::newRow("120 over 100, 50, 30")
        << qint64(12000) << Fen{10000, 5000, 3000} << Fen{10000, 2000, 0};
    QTest::newRow("more than all open lines is cut to their total")
        << qint64(50000) << Fen{10000, 5000, 3000} << Fen{10000, 5000, 3000};
    QTest::newRow("zero") << qint64(0) << Fen{6000, 4000} << Fen{0, 0};
    QTest::newRow("negative gives nothing") << qint64(-500) << Fen{6000, 4000} << Fen{0, 0};
    QTest::newRow("cents add up exactly")
        << qint64(30) << Fen{10, 10, 10, 10} << Fen{10, 10, 10, 0};
    QTest::newRow("a line with nothing open is skipped")
        << qint64(5000) << Fen{0, -200, 6000} << Fen{0, 0, 5000};
    QTest::newRow("no lines") << qint64(100) << Fen{} << Fen{};
}

void FinanceAllocationTest::spread()
{
    QFETCH(qint64, amount);
    QFETCH(Fen, open);
    QFETCH(Fen, shares);
    const Fen result = FinanceAllocation::spread(amount, open);
    QCOMPARE(result, shares);
    qint64 total = 0;
    for (qint64 share : result)
        total += share;
    QCOMPARE(total, std::clamp<qint64>(amount, 0, FinanceAllocation::openTotal(open)));
}

void FinanceAllocationTest::toFen_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<qint64>("fen");
    QTest::newRow("0.29 is 29 fen, not 28") << QVariant(0.29) << qint64(29);
    QTest::newRow("sum of tenths") << QVariant(0.1 + 0.2) << qint64(30);
    QTest::newRow("text") << QVariant(QStringLiteral("120.5")) << qint64(12050);
    QTest::newRow("rounded to the fen") << QVariant(QStringLiteral("3.456")) << qint64(346);
    QTest::newRow("half a fen up, as written") << QVariant(QStringLiteral("1.005")) << qint64(101);
    QTest::newRow("stored thousandths") << QVariant(20.415) << qint64(2042);
    QTest::newRow("below half a fen") << QVariant(20.413) << qint64(2041);
    QTest::newRow("negative") << QVariant(-1.25) << qint64(-125);
    QTest::newRow("negative half away from zero") << QVariant(-2.675) << qint64(-268);
    QTest::newRow("product of price and weight") << QVariant(0.0333 * 12.5) << qint64(42);
    QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << qint64(0);
    QTest::newRow("empty") << QVariant(QString()) << qint64(0);
}

void FinanceAllocationTest::toFen()
{
    QFETCH(QVariant, value);
    QFETCH(qint64, fen);
    QCOMPARE(FinanceAllocation::toFen(value), fen);
}

QTEST_GUILESS_MAIN(FinanceAllocationTest)
#include "tst_financeallocation.moc"
