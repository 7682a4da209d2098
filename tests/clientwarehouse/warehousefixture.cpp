#include "warehousefixture.h"

#include "warehousescreens.h"

#include <QDate>

using namespace Client;

namespace {

struct Article
{
    int number;
    const char *code;
    const char *kind;
    double mainStock; // in 主仓库
    double mainPrice;
    double otherStock; // in 副仓库; negative: no stock row there
    double otherPrice;
};

// Y001 and Y002 are raw materials, P001 a premix of three parts Y001 to one part Y002.
const Article Articles[] = {
    {1, "Y001", "原材料", 100, 0.02, 50, 0.05},
    {2, "Y002", "原材料", 100, 0.04, -1, 0},
    {3, "P001", "配粉", 0, 0, -1, 0},
};

bool seed(const QString &connection)
{
    using Fixture::exec;
    bool ok
        = Fixture::seedWarehouseAndUnits(connection)
          && exec(connection,
                  QStringLiteral("INSERT INTO 仓库资料 (仓库名, isDefault) VALUES ('副仓库', 0)"))
          && exec(connection,
                  QStringLiteral("INSERT INTO 供应商 (编号, 名称) VALUES (1, ?), (2, ?)"),
                  {QStringLiteral("华彩化工"), QStringLiteral("远东颜料")});
    for (const Article &a : Articles) {
        ok = ok
             && exec(connection,
                     QStringLiteral("INSERT INTO 物料仓库主表 (物料编号, 货号, 颜色, 类型, 货价) "
                                    "VALUES (?, ?, ?, ?, ?)"),
                     {a.number,
                      QString::fromLatin1(a.code),
                      QStringLiteral("红"),
                      QString::fromUtf8(a.kind),
                      a.mainPrice})
             && exec(connection,
                     QStringLiteral("INSERT INTO 物料仓库明细 (仓库, 物料编号, 仓存量, 单价) "
                                    "VALUES ('主仓库', ?, ?, ?)"),
                     {a.number, a.mainStock, a.mainPrice});
        if (ok && a.otherStock >= 0) {
            ok = exec(connection,
                      QStringLiteral("INSERT INTO 物料仓库明细 (仓库, 物料编号, 仓存量, 单价) "
                                     "VALUES ('副仓库', ?, ?, ?)"),
                      {a.number, a.otherStock, a.otherPrice});
        }
    }
    return ok
           && exec(connection,
                   QStringLiteral("INSERT INTO 配粉主表 (物料编号, 原粉编号, 附粉编号, 比值) "
                                  "VALUES (3, 1, 2, 0.75)"));
}

} // namespace

namespace Fixture {

void startClient()
{
    startClient(registerWarehouseScreens);
}

Session *use(const QString &kind)
{
    return use(kind, seed);
}

Session *useWith(const QString &kind, const Seed &extra)
{
    return use(kind, [&extra](const QString &connection) {
        return seed(connection) && extra(connection);
    });
}

bool seedReceipts(const QString &connection)
{
    return exec(connection,
                QStringLiteral("DELETE FROM 物料进仓明细 WHERE 进仓单号 IN ('JH-R1', 'JH-R2')"))
           && exec(connection,
                   QStringLiteral("DELETE FROM 物料进仓主表 WHERE 进仓单号 IN ('JH-R1', 'JH-R2')"))
           && exec(
               connection,
               QStringLiteral("INSERT INTO 物料进仓主表 (进仓单号, 仓库, 供应商, 进仓日期, 收款) "
                              "VALUES ('JH-R1', '主仓库', 1, ?, ?), ('JH-R2', '副仓库', 1, ?, ?)"),
               {QDate(2026, 1, 5),
                QStringLiteral("未付款"),
                QDate(2026, 1, 6),
                QStringLiteral("未付款")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 物料进仓明细 (进仓单号, 物料编号, 单价, 数量, 单位, "
                                  "净重) VALUES ('JH-R1', 1, 0.03, 5000, '克', 5000), "
                                  "('JH-R1', 2, 0.04, 50, '克', 50), "
                                  "('JH-R2', 1, 0.05, 20, '克', 20)"));
}

} // namespace Fixture
