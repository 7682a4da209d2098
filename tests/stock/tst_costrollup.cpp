#include "costrollup.h"
#include "stockfixture.h"
#include "testdatabase.h"
#include "transaction.h"

#include <QTest>

using namespace Server;

namespace {

const QString Raw = QStringLiteral("原材料");

// Raw materials used by most cases.
enum { M100 = 10000, M2 = 10001, M10 = 10002 };

void addMaterials(StockFixture &f)
{
    f.addWarehouse(QStringLiteral("一仓"));
    f.addWarehouse(QStringLiteral("二仓"));
    f.addItem(M100, QStringLiteral("M100"), Raw, 100);
    f.addItem(M2, QStringLiteral("M2"), Raw, 2);
    f.addItem(M10, QStringLiteral("M10"), Raw, 10);
}

int scratchRows(StockFixture &f)
{
    return f.scalar(QStringLiteral("select count(*) from 物料货价计算表")).toInt()
           + f.scalar(QStringLiteral("select count(*) from 物料计算明细表")).toInt();
}

} // namespace

class CostRollupTest : public QObject
{
    Q_OBJECT

private slots:
    void premixAndFormulaCosts_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void premixAndFormulaCosts()
    {
        QFETCH(QString, connection);
        StockFixture f(connection);
        addMaterials(f);
        f.addPremix(20000, M100, M2, 0.1);       // 11.8
        f.addPremix(20001, M100, M2, 0.001);     // 2.098
        f.addPremix(20002, M100, 99999, 0.1, 7); // second powder gone: keeps its cost
        f.addFormula(30000);                     // (3 × 10 + 1 × 2) / 4 = 8
        f.addFormulaLine(30000, M10, 3);
        f.addFormulaLine(30000, M2, 1);
        f.addFormulaLine(30000, 99999, 50); // ingredient gone: counts nowhere
        f.addFormula(30001, 5);             // lines without weight: keeps its cost
        f.addFormulaLine(30001, M10, 0);
        f.addFormula(30002, 6); // no lines at all: keeps its cost
        f.addFormula(30003);    // contains a premix: 2 × 11.8 / 2
        f.addFormulaLine(30003, 20000, 2);

        Transaction transaction(*f.db);
        CostRollup(*f.db).rollUpAllCosts();
        transaction.commit();

        QCOMPARE(f.cost(20000), 11.8);
        QCOMPARE(f.cost(20001), 2.098);
        QCOMPARE(f.cost(20002), 7.0);
        QCOMPARE(f.cost(30000), 8.0);
        QCOMPARE(f.cost(30001), 5.0);
        QCOMPARE(f.cost(30002), 6.0);
        QCOMPARE(f.cost(30003), 11.8);
        QCOMPARE(f.staleStockRows(), 0);
        QCOMPARE(scratchRows(f), 0);
    }

    // One pass: each member of a set is computed from the costs before the pass, so an item made
    // of another item of the same set lags until the next roll-up.
    void onePassAndDirectUseOnly_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void onePassAndDirectUseOnly()
    {
        QFETCH(QString, connection);
        StockFixture f(connection);
        addMaterials(f);
        f.addPremix(20000, M100, M2, 0.1, 11.8);  // P1 from M100
        f.addPremix(20001, 20000, M2, 0.1, 2.98); // P2 from P1: 11.8 × 0.1 + 2 × 0.9
        f.addFormula(30000, 10);                  // G from M10
        f.addFormulaLine(30000, M10, 1);
        f.addFormula(30001, 10); // F from G
        f.addFormulaLine(30001, 30000, 1);
        f.exec(QStringLiteral("update 物料仓库主表 set 货价=200 where 物料编号=:id"),
               {{":id", M100}});
        f.exec(QStringLiteral("update 物料仓库主表 set 货价=20 where 物料编号=:id"),
               {{":id", M10}});

        Transaction transaction(*f.db);
        CostRollup(*f.db).rollUpMixCost({M100, M10});
        transaction.commit();

        QCOMPARE(f.cost(20000), 21.8); // uses M100 directly
        QCOMPARE(f.cost(20001), 2.98); // uses only P1: untouched
        QCOMPARE(f.cost(30000), 20.0);
        QCOMPARE(f.cost(30001), 10.0); // computed from G's cost before the pass
        QCOMPARE(f.staleStockRows(), 0);

        Transaction again(*f.db);
        CostRollup(*f.db).rollUpAllCosts();
        again.commit();
        QCOMPARE(f.cost(20001), 3.98);
        QCOMPARE(f.cost(30001), 20.0);
    }

    // A change reaches only what depends on it: an unrelated formula and its stock rows are not
    // read or written, even when they are out of date.
    void onlyDependentsTouched_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void onlyDependentsTouched()
    {
        QFETCH(QString, connection);
        StockFixture f(connection);
        addMaterials(f);
        f.addPremix(20000, M100, M2, 0.1, 11.8); // uses M100
        f.addFormula(30000, 10);                 // contains the premix
        f.addFormulaLine(30000, 20000, 1);
        f.addFormula(30001, 10); // contains only M10: unrelated, and stale
        f.addFormulaLine(30001, M10, 1);
        f.exec(QStringLiteral("update 物料仓库主表 set 货价=99 where 物料编号=30001"));
        f.exec(QStringLiteral("update 物料仓库明细 set 单价=77 where 物料编号 in (30001,:m2)"),
               {{":m2", M2}});
        f.exec(QStringLiteral("update 物料仓库主表 set 货价=200 where 物料编号=:id"),
               {{":id", M100}});

        Transaction transaction(*f.db);
        CostRollup(*f.db).rollUpMixCost({M100});
        transaction.commit();

        QCOMPARE(f.cost(20000), 21.8);
        QCOMPARE(f.cost(30000), 21.8);
        QCOMPARE(f.cost(30001), 99.0);
        const auto rowsAt = [&](int item, double unitCost) {
            return f
                .scalar(QStringLiteral("select count(*) from 物料仓库明细 where 物料编号=:id "
                                       "and 单价=:c"),
                        {{":id", item}, {":c", unitCost}})
                .toInt();
        };
        QCOMPARE(rowsAt(M100, 200), 2);
        QCOMPARE(rowsAt(20000, 21.8), 2);
        QCOMPARE(rowsAt(30000, 21.8), 2);
        QCOMPARE(rowsAt(30001, 77), 2); // stale, but not a dependent
        QCOMPARE(rowsAt(M2, 77), 2);
        QCOMPARE(scratchRows(f), 0);
    }

    // A formula's change climbs through every formula that contains it, at any depth, and ends on
    // formulas that contain themselves.
    void formulaClimb_data()
    {
        TestDatabases::addColumn();
        QTest::addColumn<bool>("cycle");
        for (const QString &kind : TestDatabases::kinds()) {
            const QByteArray name = kind.toLatin1();
            QTest::newRow(name + " chain") << TestDatabases::fresh(kind) << false;
            QTest::newRow(name + " cycle") << TestDatabases::fresh(kind) << true;
        }
    }
    void formulaClimb()
    {
        QFETCH(QString, connection);
        QFETCH(bool, cycle);
        StockFixture f(connection);
        addMaterials(f);
        // H = 1 × M10; G = 1 × H; F = 1 × G + 1 × M2; E = 1 × F and 1 × H (reached twice).
        f.addFormula(30000);
        f.addFormulaLine(30000, M10, 1);
        f.addFormula(30001);
        f.addFormulaLine(30001, 30000, 1);
        f.addFormula(30002);
        f.addFormulaLine(30002, 30001, 1);
        f.addFormulaLine(30002, M2, 1);
        f.addFormula(30003);
        f.addFormulaLine(30003, 30002, 1);
        f.addFormulaLine(30003, 30000, 1);
        f.exec(QStringLiteral("insert into 配方明细(物料编号,重量) values(30000,1)")); // no formula
        if (cycle) {
            f.addFormulaLine(30000, 30002, 1); // H contains F, which contains H
            f.addFormulaLine(30003, 30003, 1); // E contains itself
        }

        Transaction transaction(*f.db);
        CostRollup(*f.db).rollUpFormulaCost({30000});
        transaction.commit();

        if (!cycle) {
            QCOMPARE(f.cost(30000), 10.0);
            QCOMPARE(f.cost(30001), 10.0);
            QCOMPARE(f.cost(30002), 6.0);
            QCOMPARE(f.cost(30003), 8.0);
        } else {
            // The climb ended; every formula got a finite cost between its ingredients' costs.
            for (int id = 30000; id <= 30003; ++id) {
                QVERIFY2(f.cost(id) > 0 && f.cost(id) <= 10, qPrintable(QString::number(id)));
            }
        }
        QCOMPARE(f.staleStockRows(), 0);
        QCOMPARE(scratchRows(f), 0);
    }

    // Scratch rows never outlive the statement set, and a failed roll-up leaves nothing behind.
    void failureRollsBack_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void failureRollsBack()
    {
        QFETCH(QString, connection);
        StockFixture f(connection);
        addMaterials(f);
        f.addFormula(30000, 1);
        f.addFormulaLine(30000, M10, 1);
        f.db->exec(QStringLiteral("drop table 退货明细"));
        {
            Transaction transaction(*f.db);
            CostRollup rollup(*f.db);
            rollup.rollUpFormulaCost({30000});
            QVERIFY_THROWS_EXCEPTION(DbError, rollup.copyCostToDetails());
        }
        QCOMPARE(f.cost(30000), 1.0);
        QCOMPARE(scratchRows(f), 0);
    }

    void copyToDetails_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void copyToDetails()
    {
        QFETCH(QString, connection);
        StockFixture f(connection);
        addMaterials(f);
        f.addFormula(30000, 40);
        f.exec(QStringLiteral("insert into 配方主表(物料编号,色粉编号,份重) values(:id,:c,:w)"),
               {{":id", 30000}, {":c", QStringLiteral("F30000")}, {":w", 25}});
        f.exec(QStringLiteral("insert into 计量单位(名称,比率) values(:n,:r)"),
               {{":n", QStringLiteral("包")}, {":r", 20}});
        f.exec(QStringLiteral("insert into 生产主表(生产单号,物料编号,单价) values(:no,:id,0)"),
               {{":no", QStringLiteral("SC1")}, {":id", 30000}});
        f.exec(QStringLiteral("insert into 报损明细(报损单号,生产单号,单价) values(:b,:no,0)"),
               {{":b", QStringLiteral("BS1")}, {":no", QStringLiteral("SC1")}});
        const QString delivery = QStringLiteral(
            "insert into 送货明细(送货单号,物料编号,报价单位,Price,单价) values(:no,:id,:u,7,0)");
        f.exec(delivery,
               {{":no", QStringLiteral("SH1")}, {":id", 30000}, {":u", QStringLiteral("份")}});
        f.exec(delivery,
               {{":no", QStringLiteral("SH2")}, {":id", M10}, {":u", QStringLiteral("包")}});
        f.exec(delivery,
               {{":no", QStringLiteral("SH3")}, {":id", 99999}, {":u", QStringLiteral("桶")}});
        f.exec(QStringLiteral("insert into 物料进仓明细(进仓单号,物料编号,单价) values(:no,:id,0)"),
               {{":no", QStringLiteral("JH1")}, {":id", M100}});

        Transaction transaction(*f.db);
        CostRollup(*f.db).copyCostToDetails();
        transaction.commit();

        QCOMPARE(f.scalar(QStringLiteral("select 单价 from 报损明细")).toDouble(), 40.0);
        QCOMPARE(f.scalar(QStringLiteral("select 单价 from 物料进仓明细")).toDouble(), 100.0);
        const QString price = QStringLiteral("select Price from 送货明细 where 送货单号=:no");
        QCOMPARE(f.scalar(price, {{":no", QStringLiteral("SH1")}}).toDouble(), 25.0);
        QCOMPARE(f.scalar(price, {{":no", QStringLiteral("SH2")}}).toDouble(), 20.0);
        QCOMPARE(f.scalar(price, {{":no", QStringLiteral("SH3")}}).toDouble(), 1.0);
        QCOMPARE(f.scalar(QStringLiteral("select 单价 from 送货明细 where 送货单号=:no"),
                          {{":no", QStringLiteral("SH2")}})
                     .toDouble(),
                 10.0);
    }
};

QTEST_GUILESS_MAIN(CostRollupTest)
#include "tst_costrollup.moc"
