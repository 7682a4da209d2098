/*
 * Records the making of a premix from a main and a second powder and keeps the stock of all three
 * in step. The checks of add, modify and remove look up the composition, and for the last two the
 * stored making, into locals that the write then dereferences, so a check must run before its
 * write. Each write combines the change of the 配粉明细 row with post, which moves the stock forwards
 * or back. Costs come from the powders' prices in the making's warehouse. The list joins the
 * makings with the items and the composition.
 */
#include "semifinishedmakemodel.h"

#include "datetext.h"
#include "documentfields.h"
#include "documentlist.h"
#include "linerules.h"
#include "listfilters.h"
#include "modelregistry.h"
#include "protocol.h"
#include "registerhelpers.h"
#include "sqlquery.h"

#include <QDate>

using namespace Common;

namespace Server {

using namespace Protocol;

TINTORA_REGISTER_MODEL(Function::PremixMaking, SemifinishedMakeModel)

using namespace RegisterHelpers;

namespace {

namespace Doc = Docs::PremixMaking;

const QString Missing = QStringLiteral("记录不存在!");
const QString Table = QStringLiteral("配粉明细");

// A making's quantity: above 0, as the premix's unit cost is per unit made.
const NumberRule Made{Doc::Quantity};

// A stored making: its premix, warehouse, quantity and costs.
struct Making
{
    qint64 premix = 0;
    QString warehouse;
    double quantity = 0;
    double mainCost = 0;
    double secondCost = 0;
    double unitCost = 0;
};

// Returns a making when exactly one row has the number. The loop reads on to the end so that a
// second row is noticed and gives an empty result, as no row does.
std::optional<Making> readMaking(Database &db, qint64 number)
{
    SqlQuery query(db,
                   QStringLiteral("select 物料编号,仓库,净重,原粉单价,附粉单价,单价 from 配粉明细 "
                                  "where 序号=:no"));
    query.bind(":no", number).exec();
    std::optional<Making> making;
    int rows = 0;
    while (query.next()) {
        ++rows;
        making = Making{query.value(0).toLongLong(),
                        query.value(1).toString(),
                        query.value(2).toDouble(),
                        query.value(3).toDouble(),
                        query.value(4).toDouble(),
                        query.value(5).toDouble()};
    }
    return rows == 1 ? making : std::nullopt;
}

} // namespace

SemifinishedMakeModel::SemifinishedMakeModel()
    : TableModel(NoPermission,
                 {
                     {Op::Add, "配粉入库", "新增", &SemifinishedMakeModel::add},
                     {Op::Modify, "配粉入库", "修改", &SemifinishedMakeModel::modify},
                     {Op::Remove, "配粉入库", "删除", &SemifinishedMakeModel::remove},
                     {Op::List, "配粉入库", "查看", nullptr, &SemifinishedMakeModel::list},
                 })
{}

// Looks up which two powders a premix consists of and the main powder's share of it, a fraction of
// 1. Empty when the premix has no row in 配粉主表, which callers turn into a refusal.
std::optional<SemifinishedMakeModel::Composition> SemifinishedMakeModel::composition(qint64 premix)
{
    SqlQuery query(db(),
                   QStringLiteral("select 物料编号,原粉编号,附粉编号,比值 from 配粉主表 "
                                  "where 物料编号=:id"));
    query.bind(":id", premix).exec();
    if (!query.next())
        return std::nullopt;
    // The order follows the select list: premix, main powder, second powder, share. The two must
    // be changed together.
    return Composition{query.value(0).toLongLong(),
                       query.value(1).toLongLong(),
                       query.value(2).toLongLong(),
                       query.value(3).toDouble()};
}

// Takes both powders' prices from the same warehouse and mixes them by share: prices 10 and 20
// with a share of 0.6 give 10 × 0.6 + 20 × 0.4 = 14 per unit.
std::optional<SemifinishedMakeModel::Costs>
SemifinishedMakeModel::readCosts(const Composition &c, const QString &warehouse)
{
    // The table is joined with itself, once for each powder. If either has no row in the
    // warehouse, the join has no row and there are no costs.
    SqlQuery query(db(),
                   QStringLiteral("select a.单价,b.单价 from 物料仓库明细 as a,物料仓库明细 as b "
                                  "where a.物料编号=:a and b.物料编号=:b and a.仓库=b.仓库 and "
                                  "b.仓库=:w"));
    query.bind(":a", c.main).bind(":b", c.second).bind(":w", warehouse).exec();
    std::optional<Costs> costs;
    int rows = 0;
    while (query.next()) {
        ++rows;
        const double main = query.value(0).toDouble();
        const double second = query.value(1).toDouble();
        // Per unit of premix: (main × N × s + second × N × (1 − s)) / N, without dividing by N,
        // so a making of 0 stores a number too.
        costs = Costs{main, second, main * c.share + second * (1 - c.share)};
    }
    // Several rows would leave open which price holds, so they count as no costs; each caller has
    // its own fallback.
    return rows == 1 ? costs : std::nullopt;
}

// Moves the powders one way and the premix the other, hence the opposite flags; reverse turns all
// three round. A quantity of 100 with a share of 0.6 moves 60 of the main powder, 40 of the second
// and 100 of the premix, so the weights balance.
void SemifinishedMakeModel::post(const Composition &c,
                                 const QString &warehouse,
                                 double quantity,
                                 bool reverse)
{
    updateStock(c.main, warehouse, quantity * c.share, !reverse);
    updateStock(c.second, warehouse, quantity * (1 - c.share), !reverse);
    updateStock(c.premix, warehouse, quantity, reverse);
}

bool SemifinishedMakeModel::add(const Params &params, QString &msg)
{
    const QString code = Param::text(params, Doc::Code);
    const QString warehouse = Param::text(params, Doc::Warehouse);
    // Set by the check and read by the write, both through capture by reference.
    std::optional<Composition> premix;
    const auto check = [&] {
        // The code must belong to an item of kind 配粉 that also has a composition; an item of
        // another kind with the same code does not match.
        SqlQuery query(
            db(),
            QStringLiteral("select a.物料编号 from 配粉主表 as a inner join 物料仓库主表 as b "
                           "on a.物料编号=b.物料编号 where b.货号=:code and b.类型=:kind"));
        query.bind(":code", code).bind(":kind", QStringLiteral("配粉")).exec();
        QList<qint64> found;
        while (query.next())
            found << query.value(0).toLongLong();
        // Two premixes with the same code are refused like none, because the code alone could not
        // tell which one was made.
        if (found.size() == 1)
            premix = composition(found.first());
        if (!premix)
            throw Refusal(QStringLiteral("配粉货号不存在!"));
        // Runs after the lookup, so an unknown code is reported before a bad warehouse or
        // quantity.
        Refusal::raiseIf(checkValues(db(),
                                     params,
                                     Table,
                                     {Doc::Warehouse, Doc::Quantity, Doc::Remark},
                                     {.subject = QStringLiteral("货号[") + code + QLatin1Char(']'),
                                      .numbers = {Made},
                                      .references = {{Doc::Warehouse, Register::Warehouse}}}));
    };
    const auto write = [&] {
        const double quantity = Param::number(params, Doc::Quantity);
        // Missing prices do not refuse the making: it is stored with the empty Costs. They are
        // read before this making is posted.
        const Costs costs = readCosts(*premix, warehouse).value_or(Costs{});
        execSql(
            db(),
            QStringLiteral("insert into 配粉明细(物料编号,原粉单价,附粉单价,净重,单价,仓库,备注,"
                           "配粉日期) values(:id,:a,:b,:n,:unit,:w,:remark,:day)"),
            {{":id", premix->premix},
             {":a", costs.main},
             {":b", costs.second},
             {":n", quantity},
             {":unit", costs.unit},
             {":w", warehouse},
             {":remark", Param::text(params, Doc::Remark)},
             {":day", QDate::currentDate()}});
        // Uses the warehouse and quantity just stored in the row, which is what modify and remove
        // later read back to reverse it.
        post(*premix, warehouse, quantity, false);
    };
    return runWrite(
        msg,
        {QStringLiteral("配粉调制单建立时更新错误!"), QStringLiteral("配粉调制:") + code, check},
        write);
}

// The making keeps its premix and warehouse: the old quantity is reversed and the new one posted
// in the stored warehouse, whatever warehouse the request names, so stock always matches the
// stored makings.
bool SemifinishedMakeModel::modify(const Params &params, QString &msg)
{
    // The request names the making by this number; premix and warehouse come from the stored row
    // found with it.
    const std::optional<qint64> number = integerParam(params, Doc::Number);
    std::optional<Making> making;
    std::optional<Composition> premix;
    // Each lookup needs the one before it: number, making, premix. A gap anywhere leaves premix
    // empty, so the single test below covers all three and the write may dereference each of them.
    const auto check = [&] {
        if (number)
            making = readMaking(db(), *number);
        if (making)
            premix = composition(making->premix);
        if (!premix)
            throw Refusal(Missing);
        // The warehouse is not among the checked values, since the one in the request is not used.
        Refusal::raiseIf(checkValues(db(),
                                     params,
                                     Table,
                                     {Doc::Quantity, Doc::Remark},
                                     {.subject = QStringLiteral("配粉调制单"), .numbers = {Made}}));
    };
    const auto write = [&] {
        const double quantity = Param::number(params, Doc::Quantity);
        // Takes the old quantity back before the new costs are read, so they are read without this
        // making in stock, as in add. Going from 100 to 80 at a share of 0.6 reverses 60, 40 and
        // 100, then posts 48, 32 and 80: 12 and 8 of the powders come back and the premix falls by
        // 20.
        post(*premix, making->warehouse, making->quantity, true);
        // If the powders' prices can no longer be found, the costs stored with the making are kept
        // instead of being overwritten with empty ones.
        const Costs costs
            = readCosts(*premix, making->warehouse)
                  .value_or(Costs{making->mainCost, making->secondCost, making->unitCost});
        // Writes the current day as 配粉日期, so a modified making moves to the day of its change,
        // also for the list's date filter.
        execSql(db(),
                QStringLiteral("update 配粉明细 set 原粉单价=:a,附粉单价=:b,净重=:n,单价=:unit,"
                               "备注=:remark,配粉日期=:day where 序号=:no"),
                {{":a", costs.main},
                 {":b", costs.second},
                 {":n", quantity},
                 {":unit", costs.unit},
                 {":remark", Param::text(params, Doc::Remark)},
                 {":day", QDate::currentDate()},
                 {":no", *number}});
        post(*premix, making->warehouse, quantity, false);
    };
    return runWrite(msg,
                    {QStringLiteral("配粉调制单修改时更新错误!"),
                     QStringLiteral("修改配粉调制:") + Param::text(params, Doc::Number),
                     check},
                    write);
}

// Undoes the making's stock movement and then deletes its row. As in modify, the check fills
// making and premix and refuses when either lookup fails.
bool SemifinishedMakeModel::remove(const Params &params, QString &msg)
{
    const std::optional<qint64> number = integerParam(params, Doc::Number);
    std::optional<Making> making;
    std::optional<Composition> premix;
    const auto check = [&] {
        if (number)
            making = readMaking(db(), *number);
        if (making)
            premix = composition(making->premix);
        if (!premix)
            throw Refusal(Missing);
    };
    const auto write = [&] {
        // Works from the quantity and warehouse read by the check, not from anything the request
        // says about them.
        post(*premix, making->warehouse, making->quantity, true);
        execSql(db(), QStringLiteral("delete from 配粉明细 where 序号=:no"), {{":no", *number}});
    };
    return runWrite(msg,
                    {QStringLiteral("配粉调制单删除时更新错误!"),
                     QStringLiteral("删除配粉调制:") + Param::text(params, Doc::Number),
                     check},
                    write);
}

void SemifinishedMakeModel::list(const Params &params, int &recordCount)
{
    // Collects the values for the placeholders of the warehouse, date and search conditions, which
    // must therefore have distinct names.
    QVariantMap values;
    // The condition is built from pieces that each end in " and ", with the search last. That last
    // piece has to be a complete condition even for an empty key, or the statement would end in a
    // dangling and.
    QString where = ListFilters::like(db(),
                                      QStringLiteral("a.仓库"),
                                      QStringLiteral(":w"),
                                      Param::text(params, QStringLiteral("仓库")),
                                      values)
                    + QStringLiteral(" and ");
    // Both bounds are included, so equal start and end dates list that one day. The dates are read
    // from the request only when the flag is set.
    if (NumberText::toBool(Param::text(params, QStringLiteral("日期范围")), false)) {
        where += QStringLiteral("(a.配粉日期>=:d1 and a.配粉日期<=:d2) and ");
        values.insert(QStringLiteral(":d1"),
                      DateText::toDateOrToday(Param::text(params, QStringLiteral("开始日期"))));
        values.insert(QStringLiteral(":d2"),
                      DateText::toDateOrToday(Param::text(params, QStringLiteral("结束日期"))));
    }
    // Decides the join below as well as the search. SQLite keeps the table order of a cross join,
    // which is what makes the items lead there; the two variants select the same rows.
    const QString key = Param::text(params, Element::SearchKey);
    // SQLite read the 2,000 premixes first and sorted every making for each page (the last page
    // about a second at 200,000 makings); an unsearched list walks the items' index of codes
    // instead, each item's makings in their order. A search keeps the planner's choice, which
    // lets its set of matches drive; its walk of the list's order, which chooses the page's
    // statement, goes through the items' index of codes all the same (firstPageOfMatches). The
    // item is joined by the making's column first: PostgreSQL estimates the join of the
    // composition by the first column of the three it equates: by the item's key (22,000 values)
    // it expected 18,182 of 200,000 makings, and sorted them all for page 400 (380 ms) instead of
    // walking the items' codes.
    const QString makings
        = db().isSQLite() && findsEverything(key)
              ? QStringLiteral(
                  "物料仓库主表 as b cross join 配粉明细 as a on b.物料编号=a.物料编号")
              : QStringLiteral(
                  "配粉明细 as a inner join 物料仓库主表 as b on a.物料编号=b.物料编号");
    // The premix made is the making's party, read by its key.
    where += searchOf(db(),
                      {.table = QStringLiteral("配粉明细"),
                       .number = QStringLiteral("a.序号"),
                       .columns = {QStringLiteral("b.货号"),
                                   QStringLiteral("b.颜色"),
                                   QStringLiteral("b.适用范围"),
                                   QStringLiteral("b.分类"),
                                   QStringLiteral("b.原货号"),
                                   QStringLiteral("a.备注")},
                       .parties = {{.table = QStringLiteral("物料仓库主表"),
                                    .key = QStringLiteral("物料编号"),
                                    .column = QStringLiteral("a.物料编号"),
                                    .alias = QStringLiteral("b")}}},
                      key,
                      values);
    // The items table is joined three times: b is the premix, d the main and e the second powder.
    // The inner joins leave out a making whose composition is gone, which modify and remove refuse
    // too. The number after the code gives makings of one premix a fixed order, so pages neither
    // repeat nor skip rows.
    openDocumentList(
        params,
        recordCount,
        QStringLiteral("select a.序号,b.货号,b.颜色,b.适用范围,b.分类,d.货号 as 原粉货号,"
                       "e.货号 as 附粉货号,b.原货号,a.净重,a.单价,a.仓库,a.配粉日期,a.备注 "
                       "from %1 inner join 配粉主表 as c on c.物料编号=a.物料编号 "
                       "inner join 物料仓库主表 as d on d.物料编号=c.原粉编号 "
                       "inner join 物料仓库主表 as e on e.物料编号=c.附粉编号 "
                       "where %2 order by b.货号,a.序号")
            .arg(makings, where),
        values);
}

} // namespace Server
