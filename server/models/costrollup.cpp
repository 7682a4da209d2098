#include "costrollup.h"

#include "guid.h"
#include "sqlquery.h"

#include <QSet>

#include <utility>

using namespace Common;

namespace Server {

namespace {

// Grouped costs, one scratch row per premix or formula: 金额 the cost (premix) or Σ(重量 × 货价)
// (formula), 总重 0 (premix) or Σ(重量). %1 is the restriction ("where ..." or empty).
const char *const PremixCosts
    = "insert into 物料货价计算表(物料编号,金额,总重,标识符) "
      "select a.物料编号,sum(b.货价*a.比值+c.货价*(1-a.比值)),0,CAST(:tag AS varchar(32)) "
      "from 配粉主表 as a inner join 物料仓库主表 as b on b.物料编号=a.原粉编号 "
      "inner join 物料仓库主表 as c on c.物料编号=a.附粉编号 %1 group by a.物料编号";
const char *const FormulaCosts
    = "insert into 物料货价计算表(物料编号,金额,总重,标识符) "
      "select a.序号,sum(a.重量*b.货价),sum(a.重量),CAST(:tag AS varchar(32)) "
      "from 配方明细 as a inner join 物料仓库主表 as b on b.物料编号=a.物料编号 %1 group by a.序号";
const char *const StorePremixCosts = "update 物料仓库主表 set 货价=s.金额 from 物料货价计算表 as s "
                                     "where s.标识符=:tag and s.物料编号=物料仓库主表.物料编号";
// A formula without weight keeps its cost (and no division by zero is made).
const char *const StoreFormulaCosts
    = "update 物料仓库主表 set 货价=s.金额/s.总重 from 物料货价计算表 as s "
      "where s.标识符=:tag and s.物料编号=物料仓库主表.物料编号 and s.总重>0";
const char *const DropCosts = "delete from 物料货价计算表 where 标识符=:tag";

// Rows that already hold the cost are left alone: the result is the same, the writes far fewer.
const char *const CostToStock
    = "update 物料仓库明细 set 单价=a.货价 from 物料仓库主表 as a "
      "where a.物料编号=物料仓库明细.物料编号 and 物料仓库明细.单价 is distinct from a.货价";

// Document line tables whose 单价 follows the item's 货价, in the order they are refreshed;
// 生产主表 (the product's cost) precedes 报损明细, which takes the production order's 单价.
const char *const CostTablesBeforeOrders[] = {"配粉明细",
                                              "物料报损明细",
                                              "物料退货明细",
                                              "物料转移明细",
                                              "物料进仓明细",
                                              "生产明细",
                                              "生产主表"};

// Placeholder of the list of items whose cost this call may have changed.
const QString Changed = QStringLiteral(":changed");

QString sql(const char *text)
{
    return QString::fromUtf8(text);
}

void execTagged(Database &db, const QString &statement, const QString &tag)
{
    SqlQuery(db, statement).bind(":tag", tag).exec();
}

void costToTable(Database &db, const QString &table)
{
    SqlQuery(db,
             QStringLiteral("update %1 set 单价=a.货价 from 物料仓库主表 as a "
                            "where a.物料编号=%1.物料编号")
                 .arg(table))
        .exec();
}

} // namespace

CostRollup::CostRollup(Database &db)
    : m_db(db)
    , m_tag(newGuidString(false).remove(QLatin1Char('-')).left(30))
    , m_changed(listTag(99))
{}

QString CostRollup::listTag(int n) const
{
    return m_tag + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString CostRollup::inList(const QString &column, const QString &placeholder)
{
    return column + QStringLiteral(" in (select 物料编号 from 物料计算明细表 where 标识符=")
           + placeholder + QLatin1Char(')');
}

void CostRollup::storeList(const QString &tag, const QList<qint64> &items)
{
    SqlQuery insert(m_db,
                    QStringLiteral("insert into 物料计算明细表(物料编号,标识符) values(:id,:tag)"));
    for (const qint64 item : items)
        insert.bind(":id", item).bind(":tag", tag).exec();
}

void CostRollup::dropList(const QString &tag)
{
    execTagged(m_db, QStringLiteral("delete from 物料计算明细表 where 标识符=:tag"), tag);
}

void CostRollup::recompute(Kind kind, const QString &restriction, const QString &list)
{
    const bool premix = kind == Kind::Premix;
    const QString where
        = restriction.isEmpty() ? QString() : QStringLiteral("where ") + restriction;
    SqlQuery costs(m_db, sql(premix ? PremixCosts : FormulaCosts).arg(where));
    costs.bind(":tag", m_tag);
    if (!list.isEmpty())
        costs.bind(":list", list);
    costs.exec();
    execTagged(m_db, sql(premix ? StorePremixCosts : StoreFormulaCosts), m_tag);
    execTagged(m_db, sql(DropCosts), m_tag);
}

void CostRollup::addToList(const QString &tag, const QString &column, const QString &from)
{
    SqlQuery(m_db,
             QStringLiteral("insert into 物料计算明细表(物料编号,标识符) select %1,CAST(:tag AS "
                            "varchar(32)) from %2 group by %1")
                 .arg(column, from))
        .bind(":tag", tag)
        .bind(":changed", m_changed)
        .exec();
}

void CostRollup::moveList(const QString &from, const QString &to)
{
    SqlQuery(m_db, QStringLiteral("update 物料计算明细表 set 标识符=:to where 标识符=:from"))
        .bind(":to", to)
        .bind(":from", from)
        .exec();
}

bool CostRollup::listEmpty(const QString &tag)
{
    return SqlQuery(m_db, QStringLiteral("select 1 from 物料计算明细表 where 标识符=:tag limit 1"))
        .bind(":tag", tag)
        .scalar()
        .isNull();
}

void CostRollup::rollUpMixCost(const QList<qint64> &items)
{
    // Only what depends on the items: the premixes that use one directly, then, in one pass, the
    // formulas that contain an item or one of those premixes, and the stock rows of all of them.
    storeList(m_changed, items);
    const QString premixes = listTag(1);
    addToList(premixes,
              QStringLiteral("物料编号"),
              QStringLiteral("配粉主表 where ") + inList(QStringLiteral("原粉编号"), Changed)
                  + QStringLiteral(" or ") + inList(QStringLiteral("附粉编号"), Changed));
    if (!listEmpty(premixes)) {
        recompute(Kind::Premix, inList(QStringLiteral("a.物料编号")), premixes);
        moveList(premixes, m_changed);
    }
    const QString formulas = listTag(2);
    addToList(formulas,
              QStringLiteral("序号"),
              QStringLiteral("配方明细 where 序号 is not null and ")
                  + inList(QStringLiteral("物料编号"), Changed));
    recompute(Kind::Formula, inList(QStringLiteral("a.序号")), formulas);
    moveList(formulas, m_changed);
    copyChangedCostToStock();
}

void CostRollup::climbParentFormulas(const QList<qint64> &items)
{
    // Level after level, the formulas that contain the previous level. Each level depends only on
    // the one before, so a level that repeats an earlier one means a cycle: the climb ends there.
    // Every level joins the changed items.
    QString current = listTag(0);
    QString next = listTag(1);
    storeList(current, items);
    QSet<QList<qint64>> done;
    for (;;) {
        SqlQuery(m_db,
                 QStringLiteral("insert into 物料计算明细表(物料编号,标识符) "
                                "select 序号,CAST(:next AS varchar(32)) from 配方明细 "
                                "where 序号 is not null and ")
                     + inList(QStringLiteral("物料编号"), QStringLiteral(":current"))
                     + QStringLiteral(" group by 序号"))
            .bind(":next", next)
            .bind(":current", current)
            .exec();
        dropList(current);
        SqlQuery read(m_db,
                      QStringLiteral("select 物料编号 from 物料计算明细表 where 标识符=:tag "
                                     "order by 物料编号"));
        read.bind(":tag", next).exec();
        QList<qint64> level;
        while (read.next())
            level.append(read.value(0).toLongLong());
        if (level.isEmpty() || done.contains(level)) {
            dropList(next);
            return;
        }
        done.insert(level);
        recompute(Kind::Formula, inList(QStringLiteral("a.序号")), next);
        storeList(m_changed, level);
        std::swap(current, next);
    }
}

void CostRollup::rollUpFormulaCost(const QList<qint64> &formulas)
{
    if (!formulas.isEmpty()) {
        storeList(listTag(0), formulas);
        recompute(Kind::Formula, inList(QStringLiteral("a.序号")), listTag(0));
        dropList(listTag(0));
        storeList(m_changed, formulas);
    }
    climbParentFormulas(formulas);
    dropList(m_changed);
    // A new formula version's rows, and those of the versions it replaced, follow their costs.
    copyCostToStock();
}

void CostRollup::rollUpAllCosts()
{
    recompute(Kind::Premix);
    recompute(Kind::Formula);
    copyCostToStock();
}

void CostRollup::copyCostToStock()
{
    SqlQuery(m_db, sql(CostToStock)).exec();
}

void CostRollup::copyChangedCostToStock()
{
    SqlQuery(m_db,
             sql(CostToStock) + QStringLiteral(" and ")
                 + inList(QStringLiteral("物料仓库明细.物料编号"), Changed))
        .bind(":changed", m_changed)
        .exec();
    dropList(m_changed);
}

void CostRollup::copyCostToDetails()
{
    for (const char *table : CostTablesBeforeOrders)
        costToTable(m_db, sql(table));
    SqlQuery(m_db,
             QStringLiteral("update 报损明细 set 单价=p.单价 from 生产主表 as p "
                            "where p.生产单号=报损明细.生产单号"))
        .exec();
    costToTable(m_db, QStringLiteral("送货明细"));
    // Price: how many base units one quote unit holds.
    SqlQuery(m_db, QStringLiteral("update 送货明细 set Price=1")).exec();
    SqlQuery(m_db,
             QStringLiteral("update 送货明细 set Price=u.比率 from 计量单位 as u "
                            "where u.名称=送货明细.报价单位"))
        .exec();
    SqlQuery(m_db,
             QStringLiteral("update 送货明细 set Price=f.份重 from 配方主表 as f "
                            "where f.物料编号=送货明细.物料编号 and 送货明细.报价单位=:unit"))
        .bind(":unit", QStringLiteral("份"))
        .exec();
    costToTable(m_db, QStringLiteral("退货明细"));
}

} // namespace Server
