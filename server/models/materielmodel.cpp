#include "materielmodel.h"

#include "costrollup.h"
#include "itemrows.h"
#include "linerules.h"
#include "modelregistry.h"
#include "protocol.h"
#include "registerfields.h"
#include "registerhelpers.h"
#include "sqlquery.h"
#include "transaction.h"

using namespace Common;
using namespace Common::Registers;

namespace Server {

using namespace Protocol;

TINTORA_REGISTER_MODEL(Function::RawMaterials, MaterielModel)

using namespace RegisterHelpers;

namespace {

const QString Raw = QStringLiteral("原材料");
const QString Missing = QStringLiteral("记录不存在！");
const QString Items = QStringLiteral("物料仓库主表");
// A price per base unit, not negative, and a least stock a warehouse can hold.
const ValueRules Figures{.numbers
                         = {{Materiel::Price, NumberSign::NotNegative, false, Limits::Price},
                            {Materiel::LeastStock, NumberSign::Signed}}};

bool syncRequested(const Params &params)
{
    return NumberText::toBool(Param::text(params, Materiel::Sync), false);
}

} // namespace

MaterielModel::MaterielModel()
    : TableModel(
        NoPermissionWide,
        {
            {Op::Add, "货号管理", "新增", &MaterielModel::add},
            {Op::Modify, "货号管理", "修改", &MaterielModel::modify},
            {Op::Remove, "货号管理", "删除", &MaterielModel::remove},
            {RawMaterialOp::RefreshPrices, "货号管理", "修改", &MaterielModel::refreshPrices},
            {Op::List, "货号管理", "查看", nullptr, &MaterielModel::list},
        })
{}

bool MaterielModel::add(const Params &params, QString &msg)
{
    const QString code = Param::text(params, Materiel::Code);
    const auto check = [&] {
        Refusal::raiseIf(checkValues(db(), params, Items, Materiel::All, Figures));
        if (ItemRows::codeCount(db(), code) != 0)
            throw Refusal(QStringLiteral("记录已经存在！"));
    };
    const auto write = [&] {
        const double cost = Param::number(params, Materiel::Price);
        const qint64 id
            = nextNumber(db(), QStringLiteral("物料仓库主表"), QStringLiteral("物料编号"));
        ItemRows::addItem(
            db(), id, Raw, code, cost, Param::text(params, Materiel::OriginalCode), params);
    };
    return runWrite(
        msg,
        {QStringLiteral("物料建立时更新错误！"), QStringLiteral("添加货号:") + code, check},
        write);
}

bool MaterielModel::modify(const Params &params, QString &msg)
{
    const QString code = Param::text(params, Materiel::Code);
    const std::optional<qint64> id = integerParam(params, Materiel::Id);
    const auto check = [&] {
        Refusal::raiseIf(checkValues(db(), params, Items, Materiel::All, Figures));
        const bool exists
            = id
              && count(db(),
                       QStringLiteral("select count(*) from 物料仓库主表 where 物料编号=:id and "
                                      "类型=:kind"),
                       {{":id", *id}, {":kind", Raw}})
                     == 1;
        // A number no row carries excludes no row from the article-number check.
        if (ItemRows::codeCount(db(), code, id.value_or(-1)) != 0)
            throw Refusal(QStringLiteral("已经有相同的货号存在！"));
        if (!exists)
            throw Refusal(Missing);
    };
    const auto write = [&] {
        const double cost = Param::number(params, Materiel::Price);
        const QVariantMap shared{{":orig", Param::text(params, Materiel::OriginalCode)},
                                 {":color", Param::text(params, Materiel::Colour)},
                                 {":class", Param::text(params, Materiel::Category)},
                                 {":eco", Param::text(params, Materiel::Protection)},
                                 {":scope", Param::text(params, Materiel::Range)},
                                 {":id", *id}};
        QVariantMap values = shared;
        values.insert(QStringLiteral(":code"), code);
        values.insert(QStringLiteral(":cost"), cost);
        values.insert(QStringLiteral(":least"), Param::number(params, Materiel::LeastStock));
        values.insert(QStringLiteral(":remark"), Param::text(params, Materiel::Remark));
        execSql(db(),
                QStringLiteral("update 物料仓库主表 set 货号=:code,原货号=:orig,颜色=:color,"
                               "适用范围=:scope,分类=:class,环保=:eco,货价=:cost,最小库存=:least,"
                               "备注=:remark where 物料编号=:id"),
                values);
        execSql(db(),
                QStringLiteral("update 物料仓库明细 set 单价=:cost where 物料编号=:id"),
                {{":cost", cost}, {":id", *id}});
        // Premixes whose main powder this is describe themselves by it.
        execSql(db(),
                QStringLiteral("update 物料仓库主表 set 原货号=:orig,颜色=:color,分类=:class,"
                               "环保=:eco,适用范围=:scope where 物料编号 in "
                               "(select 物料编号 from 配粉主表 where 原粉编号=:id)"),
                shared);
        CostRollup rollup(db());
        rollup.rollUpMixCost({*id});
        if (syncRequested(params))
            rollup.copyCostToDetails();
    };
    return runWrite(
        msg,
        {QStringLiteral("物料修改时更新错误！"), QStringLiteral("修改货号:") + code, check},
        write);
}

bool MaterielModel::remove(const Params &params, QString &msg)
{
    const std::optional<qint64> id = integerParam(params, Materiel::Id);
    const auto check = [&] {
        if (!id)
            throw Refusal(Missing);
        const bool exists
            = count(db(),
                    QStringLiteral(
                        "select count(*) from 物料仓库主表 where 物料编号=:id and 类型=:kind"),
                    {{":id", *id}, {":kind", Raw}})
              == 1;
        if (ItemRows::uses(db(), *id) != 0)
            throw Refusal(QStringLiteral("该货号已经在使用中不能删除！"));
        if (!exists)
            throw Refusal(Missing);
    };
    const auto write = [&] {
        execSql(
            db(), QStringLiteral("delete from 物料仓库主表 where 物料编号=:id"), {{":id", *id}});
        execSql(
            db(), QStringLiteral("delete from 物料仓库明细 where 物料编号=:id"), {{":id", *id}});
    };
    return runWrite(msg,
                    {QStringLiteral("物料删除时更新错误！"),
                     QStringLiteral("删除货号:") + Param::text(params, Materiel::Code),
                     check},
                    write);
}

// Recomputes every cost. It runs as one write: either every cost is refreshed or none is, and the
// scratch rows of the roll-up stay inside it. A failure reaches the session, which answers false
// with the error text.
bool MaterielModel::refreshPrices(const Params &params, QString &)
{
    Transaction transaction(db());
    CostRollup rollup(db());
    rollup.rollUpAllCosts();
    if (syncRequested(params))
        rollup.copyCostToDetails();
    transaction.commit();
    return true;
}

void MaterielModel::list(const Params &params, int &recordCount)
{
    QVariantMap values{{":kind", Raw}};
    const QString key = Param::text(params, Element::SearchKey);
    const QString search = searchCondition(db(),
                                           QStringLiteral("物料仓库主表"),
                                           {QStringLiteral("货号"),
                                            QStringLiteral("颜色"),
                                            QStringLiteral("原货号"),
                                            QStringLiteral("环保"),
                                            QStringLiteral("分类"),
                                            QStringLiteral("适用范围"),
                                            QStringLiteral("备注")},
                                           key,
                                           values);
    // The unsearched list walks the index of kind and code and reads only its own kind's rows.
    // SQLite, without statistics, would walk that index for a search too, past every row of the
    // kind, instead of reading the search's matches: a unary plus keeps a search off it.
    const bool searched = !key.isEmpty() && !findsEverything(key);
    const QString kind
        = searched && db().isSQLite() ? QStringLiteral("+类型") : QStringLiteral("类型");
    // Item codes can repeat: the number after the code orders the list completely, so that a
    // page in the back half of the unsearched list is read from its end.
    openList(
        params,
        recordCount,
        QStringLiteral("select 物料编号,货号,分类,颜色,环保,原货号,适用范围,货价,最小库存,备注 "
                       "from 物料仓库主表 where %1 and %2=:kind order by 货号,物料编号")
            .arg(search, kind),
        values,
        true,
        findsEverything(key),
        searched);
}

} // namespace Server
