#pragma once

#include "testdatabase.h"

#include <QList>
#include <QString>
#include <QTest>

// A write of a document that its model refuses: the operation, the document number and lines
// sent, and the answer. Money documents also send an amount.
struct DocumentRefusal
{
    const char *name;
    int operation;
    const char *number;
    QString lines;
    const char *message;
    const char *amount = nullptr;
};

namespace DocumentRefusals {

enum class Amount { Without, With };

// The data table of a refusals test: the columns connection, operation, number, lines and
// message (and amount, for money documents), with every case on every database, each a new one.
inline void addRows(const QList<DocumentRefusal> &cases, Amount amount = Amount::Without)
{
    TestDatabases::addColumn();
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("message");
    if (amount == Amount::With)
        QTest::addColumn<QString>("amount");
    for (const QString &kind : TestDatabases::kinds()) {
        for (const DocumentRefusal &c : cases) {
            QTestData &row = TestDatabases::newRow(kind, c.name)
                             << c.operation << QString::fromUtf8(c.number) << c.lines
                             << QString::fromUtf8(c.message);
            if (amount == Amount::With)
                row << QString::fromUtf8(c.amount);
        }
    }
}

// The row of the running refusals test:
//   const auto [connection, operation, number, lines, message] = DocumentRefusals::fetch();
struct Row
{
    QString connection;
    int operation;
    QString number;
    QString lines;
    QString message;
};
inline Row fetch()
{
    QFETCH(QString, connection);
    QFETCH(int, operation);
    QFETCH(QString, number);
    QFETCH(QString, lines);
    QFETCH(QString, message);
    return {connection, operation, number, lines, message};
}

// The row of a refusals test of a money document, with its amount.
struct MoneyRow
{
    QString connection;
    int operation;
    QString number;
    QString amount;
    QString lines;
    QString message;
};
inline MoneyRow fetchWithAmount()
{
    const Row row = fetch();
    QFETCH(QString, amount);
    return {row.connection, row.operation, row.number, amount, row.lines, row.message};
}

} // namespace DocumentRefusals
