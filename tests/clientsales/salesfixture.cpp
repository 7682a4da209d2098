#include "salesfixture.h"

#include "salesscreens.h"

using namespace Client;

namespace {

bool seed(const QString &connection)
{
    using Fixture::exec;
    return Fixture::seedWarehouseAndUnits(connection)
           && exec(connection,
                   QStringLiteral(
                       "INSERT INTO 客户资料 (编号, 名称, 联系人) VALUES (1, ?, ?), (2, ?, ?)"),
                   {QStringLiteral("蓝天涂料"),
                    QStringLiteral("王工"),
                    QStringLiteral("星河塑料"),
                    QStringLiteral("李工")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 供应商 (编号, 名称) VALUES (1, ?)"),
                   {QStringLiteral("华彩化工")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 物料仓库主表 (物料编号, 货号, 颜色, 类型, 货价) "
                                  "VALUES (1, 'Y001', ?, ?, 0.02), (2, 'Y002', ?, ?, 0.04)"),
                   {QStringLiteral("红"),
                    QStringLiteral("原材料"),
                    QStringLiteral("蓝"),
                    QStringLiteral("原材料")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 物料仓库明细 (仓库, 物料编号, 仓存量, 单价) "
                                  "VALUES ('主仓库', 1, 10000, 0.02), ('主仓库', 2, 10000, 0.04)"));
}

} // namespace

namespace Fixture {

void startClient()
{
    startClient(registerSalesScreens);
}

Session *use(const QString &kind)
{
    return use(kind, seed);
}

} // namespace Fixture
