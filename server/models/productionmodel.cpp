/*
 * Stores, changes, weighs and deletes production orders, keeps warehouse stock in step with them,
 * and answers the list requests about them. Adding and changing run inside Documents::write,
 * weighing and deleting inside runWrite, each with its own steps passed as lambdas. Stock moves in
 * two directions: the product's weight goes in once per order, and each warehouse-supplied line
 * goes out multiplied by the batches. Changing or deleting an order first undoes its bookings from
 * the stored rows, so the reversal must come before those rows are altered. The statistics are
 * only passed on to ProductionStatistics.
 */
#include "productionmodel.h"

#include "datetext.h"
#include "documentfields.h"
#include "documentkind.h"
#include "documentlist.h"
#include "globals.h"
#include "modelregistry.h"
#include "numbertext.h"
#include "productionstatistics.h"
#include "protocol.h"
#include "registerhelpers.h"
#include "sqlquery.h"

#include <QDateTime>
#include <QHash>

#include <cmath>

using namespace Common;

namespace Server {

using namespace Protocol;

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(Function::Production, ProductionModel)

using namespace RegisterHelpers;

namespace {

namespace Doc = Docs::ProductionOrder;

// The 方式 value that keeps a line out of stock. takesStock tests it on sent lines and
// storedConsumption on stored ones; the two tests must agree, or a reversal would return a
// different quantity than was taken.
const QString CustomerSupplied = u"客供"_s;

// Counts the orders stored under a number; remove takes exactly 1 as proof that the order exists.
int orders(Database &db, const QString &number)
{
    return count(db, u"select count(*) from 生产主表 where 生产单号=:n"_s, {{":n", number}});
}

// The order's own checked writes; its stock bookings are its own rules (see the model). A new
// order's lines are its formula's lines as the client loaded and edited them; a line's 重量 and
// 净重 come from the formula's weights, which may be 0.
const DocumentKind Kind{
    .header = u"生产主表"_s,
    .lines = u"生产明细"_s,
    .number = Doc::Number,
    .linesElement = Doc::LinesElement,
    // The columns the model writes itself, declared for the checks of their values.
    .headerFields = {Doc::Product,
                     Doc::Quantity,
                     Doc::Unit,
                     Doc::Weight,
                     Doc::Price,
                     Doc::Batches,
                     Doc::Warehouse,
                     Doc::Customer,
                     Doc::Date,
                     Doc::Packing,
                     Doc::Remark},
    .lineFields = Doc::Lines,
    // A changed order's lines bring back their 称重, stored as sent: not negative when given.
    .lineRules = {.numbers = {{Doc::FormulaWeight, NumberSign::NotNegative},
                              {Doc::LinePrice, NumberSign::NotNegative, false, Limits::Price},
                              {Doc::LineWeight, NumberSign::NotNegative},
                              {Doc::Weighed, NumberSign::NotNegative, true}},
                  .newLinesOnly = false},
    // The product's 数量, 净重 and 打粉次数 above 0, its prices not negative.
    .headerRules = {.subject = u"生产单"_s,
                    .numbers = {{Doc::Quantity},
                                {Doc::Weight},
                                {Doc::Batches, NumberSign::Positive, false, Limits::Count, true},
                                {Doc::Price, NumberSign::NotNegative, false, Limits::Price},
                                {Doc::Packing, NumberSign::NotNegative, true, Limits::Money}},
                    .references = {{Doc::Warehouse, Register::Warehouse},
                                   {Doc::Customer, Register::Customer},
                                   {Doc::Unit, Register::Portion}}},
    .texts = DocumentTexts::regular(u"生产单"_s, u"生产单"_s),
};

// The refusal for a new order whose product is no formula.
QString checkFormula(Database &db, const Params &params)
{
    // The code serves the message alone; what is checked is the item number sent as the product.
    // Without a code the message speaks of the order's formula in general.
    const QString code = Param::text(params, Doc::FormulaCode);
    return checkItem(db,
                     code.isEmpty() ? u"生产单的配方"_s : u"配方["_s + code + u']',
                     Param::text(params, Doc::Product),
                     {ItemKinds::Formula});
}

bool takesStock(const LinesPacket &lines, int row)
{
    // Any other 方式, an empty one included, counts as supplied by the warehouse.
    return lines.text(row, Doc::Way) != CustomerSupplied;
}

// Weights compared to the millionth, as stock is kept.
qint64 micro(double weight)
{
    // Rounding to whole millionths removes the noise of binary fractions: 0.1 + 0.2 and 0.3 differ
    // as doubles, yet both give 300000, so a stock of 0.3 covers two lines of 0.1 and 0.2.
    return std::llround(weight * 1e6);
}

// The part of a stored order's header needed to undo its product booking: what was made, where it
// went and how much.
struct StoredOrder
{
    qint64 product = 0;
    QString warehouse;
    double weight = 0;
};

// Reads the header as it is in the database, not as the client sent it. A missing order throws
// here, so callers can use the result without testing it.
StoredOrder readOrder(Database &db, const QString &number)
{
    SqlQuery query(db, u"select 物料编号,仓库,净重 from 生产主表 where 生产单号=:n"_s);
    query.bind(":n", number).exec();
    if (!query.next())
        throw DbError(u"生产单不存在"_s);
    // A stored order without a 净重 is read as weight 0, so its reversal takes no product out.
    const QVariant weight = query.value(2);
    return {query.value(0).toLongLong(),
            query.value(1).toString(),
            weight.isNull() ? 0 : Param::toNumber(weight)};
}

// The consumption that the stored lines took from the order's stored warehouse: line 净重 times
// the order's stored 打粉次数, for the lines the warehouse supplied.
StoredLines storedConsumption()
{
    // In these expressions a is the line and b its order. A stored 净重 of 2.5 in an order of 4
    // batches gives 10, the same product that insertLines booked out.
    StoredLines lines;
    lines.table = u"生产明细"_s;
    lines.keyColumn = u"生产单号"_s;
    lines.quantityColumn = u"净重*b.打粉次数"_s;
    lines.headerTable = u"生产主表"_s;
    // The null test is needed because in SQL a comparison with null is not true: without it, lines
    // with no 方式 would be left out of the reversal although they do take stock.
    lines.condition = u"a.方式 is null or a.方式<>:supplied"_s;
    lines.conditionValues.insert(u":supplied"_s, CustomerSupplied);
    lines.bookedOut = true;
    return lines;
}

} // namespace

// Each row ties an operation to the right it asks for and to its handler: writing handlers stand
// in the fourth place, list handlers in the fifth behind a nullptr. Weighing asks for the same
// right as changing an order. Six operations share statistic, which tells them apart by the
// operation number in the request.
ProductionModel::ProductionModel()
    : TableModel(
        NoPermission,
        {
            {Op::Add, "生产管理", "新增", &ProductionModel::add},
            {Op::Modify, "生产管理", "修改", &ProductionModel::modify},
            {ProductionOp::RecordWeighing, "生产管理", "修改", &ProductionModel::recordWeighing},
            {Op::Remove, "生产管理", "删除", &ProductionModel::remove},
            {Op::List, "生产管理", "查看", nullptr, &ProductionModel::list},
            {Op::Lines, "生产管理", "查看", nullptr, &ProductionModel::lines},
            {ProductionOp::FormulaLines,
             "生产管理",
             "查看",
             nullptr,
             &ProductionModel::formulaLines},
            {ProductionOp::MaterialUse, "生产管理", "查看", nullptr, &ProductionModel::statistic},
            {ProductionOp::Products, "生产管理", "查看", nullptr, &ProductionModel::statistic},
            {ProductionOp::FinishedStock, "生产管理", "查看", nullptr, &ProductionModel::statistic},
            {ProductionOp::WriteOffs, "生产管理", "查看", nullptr, &ProductionModel::statistic},
            {ProductionOp::Cost, "生产管理", "查看", nullptr, &ProductionModel::statistic},
            {ProductionOp::MaterialUseTotal,
             "生产管理",
             "查看",
             nullptr,
             &ProductionModel::statistic},
        })
{}

// Lines of one material count together: each line of a material is named when the lines of that
// material need more than its stock row holds. A material without a stock row in the warehouse
// holds nothing there (a posting would create the row with a negative quantity).
QString
ProductionModel::shortage(const LinesPacket &lines, const QString &warehouse, qint64 batches)
{
    // The stock as the order's own reversals leave it.
    postPendingStock();
    // The first pass adds up the need per material, the second compares it with the stock. Two
    // lines of one material with 2 and 3 per batch and 4 batches need 20 together; with 15 in
    // stock both are named, although either line alone (8 or 12) would be covered.
    QHash<qint64, double> need;
    for (int row = 0; row < lines.count(); ++row) {
        if (takesStock(lines, row))
            need[lines.integer(row, Doc::Item)] += lines.number(row, Doc::LineWeight) * batches;
    }
    // Prepared once and run again with new values for each line, so a material on several lines is
    // looked up once per line.
    SqlQuery stock(db(), u"select 仓存量 from 物料仓库明细 where 仓库=:w and 物料编号=:m"_s);
    QStringList shortLines;
    for (int row = 0; row < lines.count(); ++row) {
        if (!takesStock(lines, row))
            continue;
        const qint64 item = lines.integer(row, Doc::Item);
        stock.bind(":w", warehouse).bind(":m", item).exec();
        bool isShort = false;
        bool hasRow = false;
        // Should the warehouse hold several rows for the material, their quantities are not added:
        // one row below the need is enough to report a shortage. A null quantity counts as 0.
        while (stock.next()) {
            hasRow = true;
            const QVariant held = stock.value(0);
            if (micro(held.isNull() ? 0 : Param::toNumber(held)) < micro(need.value(item)))
                isShort = true;
        }
        // A need that rounds to zero millionths is no shortage, so a line of weight 0 passes even
        // when the warehouse has no row for its material.
        if (!hasRow && micro(need.value(item)) > 0)
            isShort = true;
        if (isShort)
            shortLines << lines.text(row, Doc::Code);
    }
    if (shortLines.isEmpty())
        return {};
    return u"以下物料库存不足!"_s + QLatin1Char('\r') + shortLines.join(QLatin1Char(','));
}

// Used for new and changed orders alike. The caller must have cleared any earlier lines of the
// order and reversed their stock, since this inserts and books each line afresh.
void ProductionModel::insertLines(const QString &number,
                                  qint64 formula,
                                  const QString &warehouse,
                                  qint64 batches,
                                  const LinesPacket &lines)
{
    // A changed order's lines come back with their weighings, which stay as they were.
    SqlQuery insert(db(),
                    u"insert into 生产明细(生产单号,物料编号,重量,单价,净重,方式,称重,称重时间) "
                    "values(:n,:item,:w,:price,:net,:way,:weighed,:weighedAt)"_s);
    // The note belongs to the formula's line, not to the order's. Saving an order therefore
    // rewrites it in the formula, where lines and formulaLines read it for other orders of the
    // same formula too.
    SqlQuery remark(db(), u"update 配方明细 set 说明=:r where 序号=:formula and 物料编号=:item"_s);
    for (int row = 0; row < lines.count(); ++row) {
        const qint64 item = lines.integer(row, Doc::Item);
        const double net = lines.number(row, Doc::LineWeight);
        insert.bind(":n", number)
            .bind(":item", item)
            .bind(":w", lines.number(row, Doc::FormulaWeight))
            .bind(":price", lines.number(row, Doc::LinePrice))
            .bind(":net", net)
            .bind(":way", lines.text(row, Doc::Way))
            .bind(":weighed", lines.value(row, Doc::Weighed))
            .bind(":weighedAt", lines.value(row, Doc::WeighedAt))
            .exec();
        remark.bind(":r", lines.text(row, Doc::Note))
            .bind(":formula", formula)
            .bind(":item", item)
            .exec();
        // The line stores the weight per batch, while stock moves by the whole order: 2.5 stored
        // with 4 batches takes 10 out. storedConsumption repeats this product, so a change here
        // must be made there as well.
        if (takesStock(lines, row))
            updateStock(item, warehouse, net * batches, true);
    }
}

// Works from the stored header and lines alone, so it must run while both are still unchanged. If
// the header already carried new 打粉次数 or another warehouse, the wrong quantity would return to the
// wrong place.
void ProductionModel::reverseStored(const QString &number)
{
    const StoredOrder stored = readOrder(db(), number);
    // The last argument of updateStock is true for taking out: the product that the order had put
    // in leaves again, by the stored 净重 and without the batches.
    updateStock(stored.product, stored.warehouse, stored.weight, true);
    reverseStoredLines(*this, db(), storedConsumption(), number);
}

// The product must be a formula, and if the setting asks for it the stock must cover the lines,
// before the header, the stock bookings and the lines are written in that order.
bool ProductionModel::add(const Params &params, QString &msg)
{
    const QString number = Param::text(params, Doc::Number);
    const LinesPacket lines(params, Kind.linesElement);
    return Documents(*this, db(), Kind)
        .write(msg,
               number,
               Documents::New,
               &lines,
               &params,
               Kind.texts.addError,
               Kind.texts.addLog + number,
               {},
               [&] {
                   Refusal::raiseIf(checkFormula(db(), params));
                   const QString warehouse = textParam(params, Doc::Warehouse);
                   const qint64 batches = Param::integer(params, Doc::Batches);
                   // Stock is tested only when this setting is on; otherwise the order is booked
                   // without asking whether the materials suffice.
                   if (Globals::instance().settings().counterType) {
                       Refusal::raiseIf(shortage(lines, warehouse, batches));
                   }
                   const qint64 product = Param::integer(params, Doc::Product);
                   const qint64 customer = Param::integer(params, Doc::Customer);
                   const double weight = Param::number(params, Doc::Weight);
                   execSql(
                       db(),
                       u"insert into "
                       u"生产主表(生产单号,物料编号,数量,单位,净重,单价,打粉次数,仓库,客户,"
                       "生产日期,包装规格,备注) values(:n,:item,:qty,:unit,:net,:price,:batches,:w,"
                       ":customer,:day,:size,:remark)"_s,
                       {{":n", number},
                        {":item", product},
                        {":qty", Param::number(params, Doc::Quantity)},
                        {":unit", textParam(params, Doc::Unit)},
                        {":net", weight},
                        {":price", Param::number(params, Doc::Price)},
                        {":batches", batches},
                        {":w", warehouse},
                        {":customer", customer},
                        {":day", DateText::toDateOrToday(Param::text(params, Doc::Date))},
                        {":size", Param::numberOr(params, Doc::Packing, 0)},
                        {":remark", textParam(params, Doc::Remark)}});
                   markCustomerUpdated(db(), params);
                   // The order's 净重 is the total for the product and is not multiplied by the
                   // batches, unlike the lines. An order of weight 100 with 4 batches and one line
                   // of 2.5 adds 100 of the product and takes 10 of the material.
                   updateStock(product, warehouse, weight, false);
                   // The product's number is passed as the formula, because a formula's lines
                   // carry it as their 序号.
                   insertLines(number, product, warehouse, batches, lines);
               });
}

// The order keeps its formula and customer; its stored bookings are reversed in its stored
// warehouse before the new ones are made, so the order may move to another warehouse. The
// shortage check runs after the reversal, so the order's own former consumption counts as stock.
bool ProductionModel::modify(const Params &params, QString &msg)
{
    const QString number = Param::text(params, Doc::Number);
    const LinesPacket lines(params, Kind.linesElement);
    return Documents(*this, db(), Kind)
        .write(msg,
               number,
               Documents::Stored,
               &lines,
               &params,
               Kind.texts.modifyError,
               Kind.texts.modifyLog + number,
               {},
               [&] {
                   const QString warehouse = textParam(params, Doc::Warehouse);
                   const qint64 batches = Param::integer(params, Doc::Batches);
                   const double weight = Param::number(params, Doc::Weight);
                   // The product comes from the stored order; one sent by the client is ignored,
                   // as the update below leaves 物料编号 and 客户 alone.
                   const qint64 product = readOrder(db(), number).product;
                   // This has to precede the delete and the update: it reads the old lines, the
                   // old batches and the old warehouse from the tables.
                   reverseStored(number);
                   // The lines are replaced as a whole rather than compared one by one, so a line
                   // that the client does not send back is gone, together with its weighing.
                   execSql(db(), u"delete from 生产明细 where 生产单号=:n"_s, {{":n", number}});
                   execSql(db(),
                           u"update 生产主表 set 数量=:qty,单位=:unit,净重=:net,单价=:price,"
                           "打粉次数=:batches,包装规格=:size,仓库=:w,生产日期=:day,备注=:remark "
                           "where 生产单号=:n"_s,
                           {{":n", number},
                            {":qty", Param::number(params, Doc::Quantity)},
                            {":unit", textParam(params, Doc::Unit)},
                            {":net", weight},
                            {":price", Param::number(params, Doc::Price)},
                            {":batches", batches},
                            {":size", Param::numberOr(params, Doc::Packing, 0)},
                            {":w", warehouse},
                            {":day", DateText::toDateOrToday(Param::text(params, Doc::Date))},
                            {":remark", textParam(params, Doc::Remark)}});
                   updateStock(product, warehouse, weight, false);
                   // With 5 left in stock and a former consumption of 10, the reversal makes 15
                   // available. A changed order needing 12 then passes and leaves 3; tested
                   // against the bare 5 it would be refused.
                   if (Globals::instance().settings().counterType) {
                       Refusal::raiseIf(shortage(lines, warehouse, batches));
                   }
                   insertLines(number, product, warehouse, batches, lines);
               });
}

// The weight read on the scale for one line of an order: a number that its column holds, not
// negative; the line is the one line of the order with that material.
bool ProductionModel::recordWeighing(const Params &params, QString &msg)
{
    // Records the scale reading and its time on the line, and nothing else: stock follows the
    // line's 净重, not its 称重, so no booking is made here.
    const QString number = Param::text(params, Doc::Number);
    const std::optional<qint64> item = integerParam(params, Doc::Item);
    const auto check = [&] {
        Refusal::raiseIf(checkNumber(u"生产单"_s,
                                     {Doc::Weighed, NumberSign::NotNegative, false, Limits::Weight},
                                     Param::text(params, Doc::Weighed)));
        // An item that is missing or no whole number counts as not found and is refused. The write
        // below relies on this, as it reads the optional without testing it.
        const int found = item ? count(db(),
                                       u"select count(*) from 生产明细 where 生产单号=:n and "
                                       "物料编号=:m"_s,
                                       {{":n", number}, {":m", *item}})
                               : 0;
        if (found == 0) {
            throw Refusal(u"生产单["_s + number + u"]没有物料["_s + Param::text(params, Doc::Item)
                          + u"]的明细!"_s);
        }
        // The update picks its line by order and material, so with two lines of one material it
        // would put the same weight on both; such a case is refused.
        if (found != 1)
            throw Refusal(u"记录已经存在!"_s);
    };
    const auto write = [&] {
        execSql(db(),
                u"update 生产明细 set 称重=:w,称重时间=:t where 生产单号=:n and 物料编号=:m"_s,
                {{":w", Param::number(params, Doc::Weighed)},
                 {":t", QDateTime::currentDateTime()},
                 {":n", number},
                 {":m", *item}});
    };
    return runWrite(msg, {u"生产单称重时更新错误!"_s, u"生产单称重:"_s + number, check}, write);
}

// An order that a write-off line names is kept, because write-offs take their product and
// warehouse from it. That test comes first, so a number in use is reported as such before it is
// asked whether the order exists.
bool ProductionModel::remove(const Params &params, QString &msg)
{
    const QString number = Param::text(params, Doc::Number);
    const auto check = [&] {
        const bool exists = orders(db(), number) == 1;
        const int used
            = count(db(), u"select count(*) from 报损明细 where 生产单号=:n"_s, {{":n", number}});
        if (used != 0)
            throw Refusal(u"该生产单号已经被使用不能删除！"_s);
        if (!exists)
            throw Refusal(u"记录不存在!"_s);
    };
    const auto write = [&] {
        // The reversal reads the order's header and lines, so both deletes must follow it.
        reverseStored(number);
        execSql(db(), u"delete from 生产明细 where 生产单号=:n"_s, {{":n", number}});
        execSql(db(), u"delete from 生产主表 where 生产单号=:n"_s, {{":n", number}});
    };
    return runWrite(msg, {u"生产单删除时更新错误!"_s, u"删除生产单:"_s + number, check}, write);
}

void ProductionModel::list(const Params &params, int &recordCount)
{
    // The date range applies only when the request switches it on; the warehouse and category
    // filters are added either way.
    ListCriteria c(db());
    if (NumberText::toBool(Param::text(params, u"日期范围"_s), false))
        c.dateRange(u"a.生产日期"_s, params);
    c.like({u"a.仓库"_s}, Param::text(params, u"仓库"_s));
    c.like({u"b.分类"_s}, Param::text(params, u"分类"_s));
    // The search is built with this copy and the list is opened with it, so filters that bind
    // values through c must stand above it. Only the finished search term goes back into c.
    QVariantMap values = c.values();
    // The formula and the customer are the order's parties, each found through its search tables.
    c.add(searchOf(db(),
                   {.table = u"生产主表"_s,
                    .number = u"a.生产单号"_s,
                    .columns = {u"b.色粉编号"_s, u"b.颜色"_s, u"c.名称"_s, u"a.备注"_s},
                    .parties = {{.table = u"配方主表"_s,
                                 .key = u"物料编号"_s,
                                 .column = u"a.物料编号"_s,
                                 .alias = u"b"_s},
                                customerParty(u"a"_s, u"c"_s).searched()}},
                   Param::text(params, Element::SearchKey),
                   values));
    // Orders without a date come last, and the order number settles the sequence within a day. The
    // customer shown is the one stored on the order, while colour, category and the weight per
    // portion are read from the formula.
    openDocumentList(
        params,
        recordCount,
        u"select a.生产单号,c.名称 as 客户名称,b.色粉编号,b.分类,b.颜色,b.环保,b.用料,"
        "b.国际色号,b.产品名称,b.配料比例,b.份重,a.数量,a.单位,a.净重,a.单价,b.实际称重,"
        "a.打粉次数,a.仓库,a.生产日期,a.包装规格,a.备注,b.备注 as 配方备注,"
        "c.备注 as 客户备注 from 生产主表 as a "
        "inner join 配方主表 as b on b.物料编号=a.物料编号 "
        "inner join 客户资料 as c on c.编号=a.客户 "_s
            + c.where() + u" order by a.生产日期 desc NULLS LAST,a.生产单号 desc"_s,
        values);
}

void ProductionModel::lines(const Params &params, int &recordCount)
{
    // Row number and note are read from the formula's line for the same material, so a stored
    // order shows them as the formula has them now. Weights, price, 方式 and weighing are the
    // order's own.
    openList(params,
             recordCount,
             u"select a.物料编号,c.货号,c.分类,c.颜色,c.环保,c.类型,c.适用范围,c.原货号,a.重量,"
             "a.单价,a.净重,a.方式,d.行号,d.说明,a.称重,a.称重时间 from 生产明细 as a "
             "inner join 生产主表 as b on b.生产单号=a.生产单号 "
             "inner join 物料仓库主表 as c on c.物料编号=a.物料编号 "
             "inner join 配方明细 as d on d.序号=b.物料编号 and d.物料编号=a.物料编号 "
             "where a.生产单号=:n order by d.行号"_s,
             {{u":n"_s, Param::text(params, Doc::Number)}},
             false);
}

void ProductionModel::formulaLines(const Params &params, int &recordCount)
{
    // A number that is no whole number names no formula.
    const qint64 formula = integerParam(params, u"物料编号"_s).value_or(-1);
    // Proposes the lines for a new order: 净重 starts as the formula's 重量, and the price is that of
    // the chosen warehouse. The inner join on the stock rows limits the result to materials that
    // have a row in that warehouse.
    openList(params,
             recordCount,
             u"select a.物料编号,b.货号,b.分类,b.颜色,b.环保,b.类型,b.适用范围,b.原货号,a.重量,"
             "c.单价,a.重量 as 净重,a.方式,a.行号,a.说明 from 配方明细 as a "
             "inner join 物料仓库主表 as b on b.物料编号=a.物料编号 "
             "inner join 物料仓库明细 as c on c.物料编号=a.物料编号 and c.仓库=:w "
             "where a.序号=:f order by a.行号"_s,
             {{u":w"_s, Param::text(params, u"仓库"_s)}, {u":f"_s, formula}},
             false);
}

void ProductionModel::statistic(const Params &params, int &recordCount)
{
    // An operation that ProductionStatistics does not know yields no statement, and then no list
    // is opened and recordCount stays as it was.
    const std::optional<ProductionStatistics::Statement> statement
        = ProductionStatistics::statement(db(), Param::operation(params), params);
    if (statement)
        openList(params, recordCount, statement->sql, statement->values);
}

} // namespace Server
