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
    // Pushes as "key:item" ("!" before the key: preferred), and the order they come out in.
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
}

void FairOrderTest::turnsAreShared()
{
    QFETCH(QStringList, pushed);
    QFETCH(QStringList, popped);
    FairOrder<QString> order;
    for (const QString &push : std::as_const(pushed)) {
        const bool preferred = push.startsWith(QLatin1Char('!'));
        const QStringList parts = push.mid(preferred ? 1 : 0).split(QLatin1Char(':'));
        order.push(parts[0], preferred, parts[1]);
    }
    QCOMPARE(order.size(), size_t(pushed.size()));
    QStringList out;
    while (!order.empty())
        out << order.pop();
    QCOMPARE(out, popped);
    // A key that ran dry queues again at the end of the round.
    order.push(QStringLiteral("a"), false, QStringLiteral("x"));
    order.push(QStringLiteral("b"), false, QStringLiteral("y"));
    QCOMPARE(order.pop(), QStringLiteral("x"));
    order.push(QStringLiteral("a"), false, QStringLiteral("z"));
    QCOMPARE(order.pop(), QStringLiteral("y"));
    QCOMPARE(order.pop(), QStringLiteral("z"));
}

QTEST_GUILESS_MAIN(FairOrderTest)
#include "tst_fairorder.moc"
