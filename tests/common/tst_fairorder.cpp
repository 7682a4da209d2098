// The order in which the waiting calls and password hashes take their turns: preferred keys
// first, then one item per key in turn, each key's items in the order they came.
#include "fairorder.h"

#include <QTest>

using namespace Common;

class FairOrderTest : public QObject
{
    Q_OBJECT

private slots:
    void turnsAreShared_data();
    void turnsAreShared();
};

void FairOrderTest::turnsAreShared_data()
{
    // Pushes as "key:item" ("!" before the key: a usual key, "~": a failing one), and the order
    // they come out in.
    QTest::addColumn<QStringList>("pushed");
    QTest::addColumn<QStringList>("popped");
    QTest::newRow("one key keeps its order")
        << QStringList{"a:1", "a:2", "a:3"} << QStringList{"1", "2", "3"};
    QTest::newRow("a crowd of one key does not hold up another")
        << QStringList{"a:1", "a:2", "a:3", "a:4", "b:5"} << QStringList{"1", "5", "2", "3", "4"};
    QTest::newRow("keys take turns")
        << QStringList{"a:1", "a:2", "b:3", "b:4", "c:5"} << QStringList{"1", "3", "5", "2", "4"};
    QTest::newRow("preferred first, in turns of their own")
        << QStringList{"a:1", "a:2", "!u:3", "b:4", "!v:5", "!u:6"}
        << QStringList{"3", "5", "6", "1", "4", "2"};
    QTest::newRow("failing last, behind new and usual ones")
        << QStringList{"~f:1", "~f:2", "~g:3", "a:4", "!u:5", "a:6"}
        << QStringList{"5", "4", "6", "1", "3", "2"};
}

void FairOrderTest::turnsAreShared()
{
    QFETCH(QStringList, pushed);
    QFETCH(QStringList, popped);
    FairOrder<QString> order;
    for (const QString &push : std::as_const(pushed)) {
        const bool marked = push.startsWith(QLatin1Char('!')) || push.startsWith(QLatin1Char('~'));
        const Precedence precedence = !marked                             ? Precedence::New
                                      : push.startsWith(QLatin1Char('!')) ? Precedence::Usual
                                                                          : Precedence::Failing;
        const QStringList parts = push.mid(marked ? 1 : 0).split(QLatin1Char(':'));
        order.push(parts[0], precedence, parts[1]);
    }
    QCOMPARE(order.size(), size_t(pushed.size()));
    QStringList out;
    while (!order.empty())
        out << order.pop();
    QCOMPARE(out, popped);
    // Failing items wait while they may not go, and the others pass them.
    order.push(QStringLiteral("f"), Precedence::Failing, QStringLiteral("f1"));
    QVERIFY(!order.ready(false));
    order.push(QStringLiteral("a"), Precedence::New, QStringLiteral("a1"));
    QVERIFY(order.ready(false));
    Precedence precedence = Precedence::Failing;
    QCOMPARE(order.pop(&precedence), QStringLiteral("a1"));
    QCOMPARE(precedence, Precedence::New);
    QCOMPARE(order.pop(&precedence), QStringLiteral("f1"));
    QCOMPARE(precedence, Precedence::Failing);
    // A key that ran dry queues again at the end of the round.
    order.push(QStringLiteral("a"), Precedence::New, QStringLiteral("x"));
    order.push(QStringLiteral("b"), Precedence::New, QStringLiteral("y"));
    QCOMPARE(order.pop(), QStringLiteral("x"));
    order.push(QStringLiteral("a"), Precedence::New, QStringLiteral("z"));
    QCOMPARE(order.pop(), QStringLiteral("y"));
    QCOMPARE(order.pop(), QStringLiteral("z"));
}

QTEST_GUILESS_MAIN(FairOrderTest)
#include "tst_fairorder.moc"
