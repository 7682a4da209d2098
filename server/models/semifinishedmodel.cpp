/*
 * Keeps the premix recipes: each is an item master row plus a row in 配粉主表, both under one 物料编号,
 * which names the two powders and their ratio. The three commands each build a check, which throws
 * a Refusal on bad input, and a write, which changes the tables, and hand both to runWrite. A
 * write relies on its check having passed first, because it uses ids and powders that only the
 * check has tested. The list reads the same rows back, with the powders' article numbers joined
 * in.
 */
#include "semifinishedmodel.h"

#include "itemrows.h"
#include "linerules.h"
#include "modelregistry.h"
#include "protocol.h"
#include "registerfields.h"
#include "registerhelpers.h"
#include "sqlquery.h"

using namespace Common;
using namespace Common::Registers;

namespace Server {

using namespace Protocol;
using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(Function::Premixes, SemifinishedModel)

using namespace RegisterHelpers;

namespace {

const QString PremixKind = QStringLiteral("配粉");
const QString Missing = QStringLiteral("记录不存在!");
// Passed to checkValues by add and modify. The SQL texts spell the same table name out, so both
// places have to change together.
const QString Items = QStringLiteral("物料仓库主表");
// A least stock a warehouse can hold.
const ValueRules Figures{.numbers = {{Premix::LeastStock, NumberSign::Signed}}};
// The shares a premix is made in, named in words; any other is refused.
const QStringList Shares{
    QStringLiteral("十分之一"), QStringLiteral("百分之一"), QStringLiteral("千分之一")};

// What findPowder learned about an article number. The id and cost mean something only while found
// is true.
struct Powder
{
    bool found = false;
    qint64 id = 0;
    double cost = 0;
};

// Looks an article number up in the item master and accepts it only when exactly one row carries
// it. A null 货价 is read as a cost of 0.
Powder findPowder(Database &db, const QString &code)
{
    SqlQuery query(db, QStringLiteral("select 物料编号,货价 from 物料仓库主表 where 货号=:code"));
    query.bind(":code", code).exec();
    Powder powder;
    int rows = 0;
    while (query.next()) {
        ++rows;
        powder.id = query.value(0).toLongLong();
        powder.cost = query.value(1).toDouble();
    }
    // With several rows, id and cost hold the last one read, so callers must test found before
    // using them.
    powder.found = rows == 1;
    return powder;
}

} // namespace

// Commands fill the first handler slot. The list leaves it null and fills the second one.
SemifinishedModel::SemifinishedModel()
    : TableModel(NoPermission,
                 {
                     {Op::Add, "配粉管理", "新增", &SemifinishedModel::add},
                     {Op::Modify, "配粉管理", "修改", &SemifinishedModel::modify},
                     {Op::Remove, "配粉管理", "删除", &SemifinishedModel::remove},
                     {Op::List, "配粉管理", "查看", nullptr, &SemifinishedModel::list},
                 })
{}

double SemifinishedModel::share(const QString &ratio)
{
    if (ratio == QStringLiteral("百分之一"))
        return 0.01;
    if (ratio == QStringLiteral("千分之一"))
        return 0.001;
    return 0.1;
}

bool SemifinishedModel::add(const Params &params, QString &msg)
{
    const QString code = Param::text(params, Premix::Code);
    const QString ratio = Param::text(params, Premix::Ratio);
    // Worked out before the check has run, so an unknown ratio gives 0.1 here. That value is not
    // stored, because the check refuses the ratio.
    const double s = share(ratio);
    // Filled by the check and read by the write. Both lambdas capture by reference, so the two
    // powders must outlive the runWrite call.
    Powder main;
    Powder second;
    const auto check = [&] {
        Refusal::raiseIf(checkValues(db(), params, Items, Premix::All, Figures));
        if (!Shares.contains(ratio))
            throw Refusal(Premix::Ratio.name + u"只能是"_s + Shares.join(u'或') + u'!');
        const bool free
            = count(db(),
                    QStringLiteral("select count(*) from 物料仓库主表 where 货号=:code"),
                    {{":code", code}})
              == 0;
        // Both lookups come before any refusal about them, so the order of the tests below decides
        // the message: with both powders unknown and the code taken, the second powder is named.
        main = findPowder(db(), Param::text(params, Premix::MainPowder));
        second = findPowder(db(), Param::text(params, Premix::SecondPowder));
        // The last failed check names the refusal.
        if (!second.found)
            throw Refusal(QStringLiteral("附粉货号不存在!"));
        if (!main.found)
            throw Refusal(QStringLiteral("原粉货号不存在!"));
        if (!free)
            throw Refusal(QStringLiteral("记录已经存在!"));
        // Reached only with both powders found, so the ids are real. The roles and the ratio
        // count: the same two powders swapped, or in another ratio, make a different premix.
        const int same = count(db(),
                               QStringLiteral("select count(*) from 配粉主表 where 原粉编号=:a and "
                                              "附粉编号=:b and 比例=:r"),
                               {{":a", main.id}, {":b", second.id}, {":r", ratio}});
        if (same != 0)
            throw Refusal(QStringLiteral("相同内容的配粉已经存在!"));
    };
    const auto write = [&] {
        // The cost is weighted by share. With a main powder at 20, a second powder at 10 and 百分之一,
        // it is 20 × 0.01 + 0.99 × 10 = 10.1.
        const double cost = main.cost * s + (1 - s) * second.cost;
        // One number keys the item row and the recipe row, and the other methods find the premix
        // through it.
        const qint64 id
            = nextNumber(db(), QStringLiteral("物料仓库主表"), QStringLiteral("物料编号"));
        ItemRows::addItem(db(), id, PremixKind, code, cost, QVariant(), params);
        execSql(db(),
                QStringLiteral("insert into 配粉主表(物料编号,原粉编号,附粉编号,比例,比值) "
                               "values(:id,:a,:b,:r,:s)"),
                {{":id", id}, {":a", main.id}, {":b", second.id}, {":r", ratio}, {":s", s}});
    };
    return runWrite(
        msg,
        {QStringLiteral("配粉建立时更新错误!"), QStringLiteral("添加配粉:") + code, check},
        write);
}

// Changes only descriptive fields of the item row. Powders, ratio and cost stay as add stored
// them, so batches already made keep their split.
bool SemifinishedModel::modify(const Params &params, QString &msg)
{
    const QString code = Param::text(params, Premix::Code);
    const std::optional<qint64> id = integerParam(params, Premix::Id);
    const auto check = [&] {
        Refusal::raiseIf(checkValues(db(), params, Items, Premix::All, Figures, false));
        // An empty id makes this false without being dereferenced.
        const bool exists
            = id
              && count(db(),
                       QStringLiteral("select count(*) from 配粉主表 where 物料编号=:id"),
                       {{":id", *id}})
                     == 1;
        // A code clash is reported before a missing record. The fallback of −1 lets the count run
        // even when no id was given.
        if (ItemRows::codeCount(db(), code, id.value_or(-1)) != 0)
            throw Refusal(QStringLiteral("已经有相同的货号存在!"));
        if (!exists)
            throw Refusal(Missing);
    };
    // Dereferences id without a test, which holds only because the check refuses an empty one.
    const auto write = [&] {
        execSql(db(),
                QStringLiteral("update 物料仓库主表 set 货号=:code,颜色=:color,环保=:eco,"
                               "最小库存=:least,备注=:remark where 物料编号=:id"),
                {{":code", code},
                 {":color", Param::text(params, Premix::Colour)},
                 {":eco", Param::text(params, Premix::Protection)},
                 {":least", Param::number(params, Premix::LeastStock)},
                 {":remark", Param::text(params, Premix::Remark)},
                 {":id", *id}});
    };
    return runWrite(
        msg,
        {QStringLiteral("配粉修改时更新错误!"), QStringLiteral("修改配粉:") + code, check},
        write);
}

bool SemifinishedModel::remove(const Params &params, QString &msg)
{
    const std::optional<qint64> id = integerParam(params, Premix::Id);
    const auto check = [&] {
        if (!id)
            throw Refusal(Missing);
        const QVariantMap key{{":id", *id}};
        const bool exists
            = count(db(), QStringLiteral("select count(*) from 配粉主表 where 物料编号=:id"), key)
              == 1;
        // Use is tested before existence, so a number that is in use but has no recipe row gets
        // the in-use message.
        if (ItemRows::uses(db(), *id) != 0)
            throw Refusal(QStringLiteral("该配粉已经在使用中不能删除!"));
        if (!exists)
            throw Refusal(Missing);
    };
    const auto write = [&] {
        const QVariantMap key{{":id", *id}};
        // The recipe goes first, then the stock rows of every warehouse, and the item master row
        // they refer to goes last.
        execSql(db(), QStringLiteral("delete from 配粉主表 where 物料编号=:id"), key);
        execSql(db(), QStringLiteral("delete from 物料仓库明细 where 物料编号=:id"), key);
        execSql(db(), QStringLiteral("delete from 物料仓库主表 where 物料编号=:id"), key);
    };
    return runWrite(msg,
                    {QStringLiteral("配粉删除时更新错误!"),
                     QStringLiteral("删除配粉:") + Param::text(params, Premix::Code),
                     check},
                    write);
}

void SemifinishedModel::list(const Params &params, int &recordCount)
{
    QVariantMap values;
    const QString search = searchCondition(db(),
                                           {QStringLiteral("b.货号"),
                                            QStringLiteral("b.颜色"),
                                            QStringLiteral("c.货号"),
                                            QStringLiteral("d.货号")},
                                           Param::text(params, Element::SearchKey),
                                           values);
    // The item master is joined three times: b is the premix, c its main powder, d its second
    // powder. These are inner joins, so a premix lacking any of the three rows is not listed. The
    // values must be those searchCondition filled, since its condition is placed in the text.
    openList(
        params,
        recordCount,
        QStringLiteral(
            "select a.物料编号,b.货号,b.分类,b.颜色,b.环保,b.适用范围,b.原货号,c.货号 as 原粉货号,"
            "d.货号 as 附粉货号,a.比例,b.最小库存,b.备注 from 配粉主表 as a "
            "inner join 物料仓库主表 as b on b.物料编号=a.物料编号 "
            "inner join 物料仓库主表 as c on c.物料编号=a.原粉编号 "
            "inner join 物料仓库主表 as d on d.物料编号=a.附粉编号 where %1 order by b.货号")
            .arg(search),
        values);
}

} // namespace Server
