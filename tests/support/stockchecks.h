#pragma once

#include "sqlquery.h"

// Invariants of stock and cost that every test of this folder checks after its writes.
namespace StockChecks {

// Stock rows whose unit cost 单价 differs from their item's cost 货价.
inline int staleStockRows(Server::Database &db)
{
    return Server::SqlQuery(
               db,
               "select count(*) from 物料仓库明细 as b inner join 物料仓库主表 as a on "
               "a.物料编号=b.物料编号 where b.单价 is distinct from a.货价")
        .scalar()
        .toInt();
}

// Stock rows whose 仓存量 is not 初始库存 plus their journal rows (beyond rounding), and journal
// rows without a stock row.
inline int journalMismatches(Server::Database &db)
{
    return Server::SqlQuery(
               db,
               "select count(*) from 物料仓库明细 as s where abs(coalesce(s.仓存量,0) - "
               "coalesce(s.初始库存,0) - coalesce((select sum(j.数量) from 库存变动 as j "
               "where j.物料编号=s.物料编号 and j.仓库=s.仓库),0)) > 0.000001")
               .scalar()
               .toInt()
           + Server::SqlQuery(db,
                              "select count(*) from 库存变动 as j where not exists (select 1 from "
                              "物料仓库明细 as s where s.物料编号=j.物料编号 and s.仓库=j.仓库)")
                 .scalar()
                 .toInt();
}

} // namespace StockChecks
