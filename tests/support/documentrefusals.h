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

} // namespace DocumentRefusals
