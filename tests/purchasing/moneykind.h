#pragma once

#include "documentfields.h"
#include "documentrefusals.h"
#include "purchasingfixture.h"
#include "testdatabase.h"

#include <QStringList>
#include <QTest>

// An amount of whole yuan.
inline Server::Money yuan(qint64 whole)
{
    return Server::Money::fromMilli(whole * 1000);
}

// A money document settles lines of a party's documents: a payment settles receipt lines, a
// customer receipt settles delivery-note lines. Both kinds are written alike and refuse the same
// writes, each with its own names and texts. The refusal cases expect the money document `stored`
// to hold 30 on item A of `settled`, and `open` to have an open line of item B.
struct MoneyKind
{
    int function;
    // Its request elements as the kind declares them: number, person, amount, partner, date,
    // remark and shares.
    struct Elements
    {
        Common::Field number, person, amount, partner, date, remark, shares;
    } elements;
    int partner;
    const char *remark;
    QStringList shareFields; // of a share: document, item, amount, remark

    const char *stored;
    const char *unused; // a number of no money document
    const char *settled;
    const char *open;
    const char *missing;     // a number of no settled document
    int notOnSettled;        // an item without a line on `settled`
    const char *lineMissing; // the answer to a share naming no document line
    const char *overpaid;    // to a share above its line's open amount
    const char *sharesAbove; // to shares above the amount

    // Writes a money document of the partner, dated the last day of March 2026 at 15:30.
    bool write(LoggedInFixture &f,
               int operation,
               const QString &number,
               const QVariant &amount,
               const QString &lines,
               QString *msg = nullptr) const
    {
        return f.call(function,
                      operation,
                      {{elements.number, number},
                       {elements.person, "张"},
                       {elements.amount, amount},
                       {elements.partner, partner},
                       {elements.date, "2026-03-31 15:30:00"},
                       {elements.remark, remark},
                       {elements.shares, lines}},
                      msg);
    }

    // The shares packet: rows of document, item, amount, remark.
    QString shares(const QList<QVariantList> &rows) const
    {
        return LoggedInFixture::packet(shareFields, rows);
    }

    // The data table of a settled-to-the-fen test: on each database, a line amount as the server
    // computes it and one stored earlier with thousandths.
    static void addFenRows()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<bool>("thousandths");
        for (const QString &kind : TestDatabases::kinds()) {
            TestDatabases::newRow(kind, "computed") << false;
            TestDatabases::newRow(kind, "stored with thousandths") << true;
        }
    }

    // The writes both kinds refuse, as the data table of a refusals test (with the amount column).
    void addRefusalRows() const
    {
        using F = PurchasingFixture;
        QList<DocumentRefusal> cases{
            {"add existing", 200401, stored, shares({{open, F::B, "1", ""}}), "记录已经存在!", "1"},
            {"add without lines", 200401, unused, shares({}), "没有明细记录!", "1"},
            {"modify without lines", 200402, stored, QString(), "没有明细记录!", "1"},
            {"modify missing", 200402, unused, shares({{open, F::B, "1", ""}}), "记录不存在!", "1"},
            {"delete missing", 200403, unused, QString(), "记录不存在!", "1"},
            {"state of missing", 200406, unused, QString(), "记录不存在!", "1"},
            {"settled document missing",
             200401,
             unused,
             shares({{open, F::B, "5", ""}, {missing, F::A, "5", ""}}),
             lineMissing,
             "10"},
            {"item not on settled document",
             200402,
             stored,
             shares({{settled, notOnSettled, "5", ""}}),
             lineMissing,
             "10"},
            {"line overpaid",
             200401,
             unused,
             shares({{settled, F::A, "30.001", ""}}),
             overpaid,
             "50"},
            {"shares above amount",
             200402,
             stored,
             shares({{settled, F::A, "30", ""}, {open, F::B, "0.5", ""}}),
             sharesAbove,
             "30"},
            {"negative share",
             200401,
             unused,
             shares({{open, F::B, "-5", ""}}),
             "货号[B-2]的金额不能为负数!",
             "10"},
            {"share no number",
             200401,
             unused,
             shares({{open, F::B, "5元", ""}}),
             "货号[B-2]的金额不是有效的数字!",
             "10"},
            {"share without its document",
             200401,
             unused,
             shares({{"", F::B, "5", ""}}),
             "货号[B-2]的" + shareFields.first() + "不能为空!",
             "10"},
            {"share after the rows",
             200401,
             unused,
             DocumentRefusals::BadLines::rowAfterData(shares({{open, F::B, "5", ""}})),
             "明细不是有效的数据包!",
             "10"},
            {"amount no number",
             200402,
             stored,
             shares({{settled, F::A, "30", ""}}),
             elements.amount.name + QStringLiteral("不是有效的数字!"),
             "三十"},
            {"amount negative",
             200402,
             stored,
             shares({{settled, F::A, "30", ""}}),
             elements.amount.name + QStringLiteral("不能为负数!"),
             "-30"},
            {"amount beyond its column",
             200401,
             unused,
             shares({{open, F::B, "1", ""}}),
             elements.amount.name + QStringLiteral("超出范围!"),
             "1e16"},
            {"unknown operation", 200404, stored, QString(), "您没有使用这项功能的权限!", "1"},
        };
        for (DocumentRefusal bad :
             DocumentRefusals::badNumbers(shares({{open, F::B, "1", ""}}), elements.number)) {
            bad.amount = QStringLiteral("1");
            cases << bad;
        }
        DocumentRefusals::addRows(cases, DocumentRefusals::Amount::With);
    }
};
