/*
 * Creates, changes, archives and lists formulas, and on request carries their price into a
 * customer's quote. Each writing operation gives runWrite a check that throws a refusal and a
 * write that relies on what the check established, such as a present id. The main fork is in
 * modify: a request with unchanged lines updates the rows in place, while changed lines rename the
 * old formula and build a second one under a new number. Current formulas and history versions
 * live in the same tables and are told apart by 历史 alone.
 */
#include "finishedmodel.h"

#include "costrollup.h"
#include "datetext.h"
#include "formulafields.h"
#include "formularows.h"
#include "itemrows.h"
#include "linerules.h"
#include "linespacket.h"
#include "modelregistry.h"
#include "protocol.h"
#include "registerhelpers.h"
#include "sqlquery.h"

using namespace Common;
using namespace Common::Formulas;

namespace Server {

using namespace Protocol;

TINTORA_REGISTER_MODEL(Function::Formulas, FinishedModel)

using namespace RegisterHelpers;

namespace {

const QString Missing = QStringLiteral("记录不存在!");
const QString NoLines = QStringLiteral("没有明细记录!");
// An ingredient of any kind, by its weight in one portion.
const LineRules FormulaLines{
    .numbers = {{FormulaLine::Weight, NumberSign::NotNegative}},
    .table = QStringLiteral("配方明细"),
    .stored = {FormulaLine::Item, FormulaLine::Weight, FormulaLine::Mode, FormulaLine::Note}};
// Quotes hold at most this many lines; a fuller one gets no automatic price line.
constexpr int QuoteLines = 24;

// The fallback is false, so a request that says nothing about a quote leaves the quotes untouched.
bool wantsQuote(const Params &params)
{
    return NumberText::toBool(Param::text(params, Formula::CreateQuote), false);
}

// The lookup is in 配方主表 and not in the item table, so the number of an item that has no formula
// header is not accepted.
bool formulaExists(Database &db, const std::optional<qint64> &id)
{
    return id
           && count(db,
                    QStringLiteral("select count(*) from 配方主表 where 物料编号=:id"),
                    {{":id", *id}})
                  == 1;
}

} // namespace

// The fourth place of an entry holds a writing handler and the fifth a listing one, hence the
// nullptr in the list entries. ChangeRight has neither; its entry only ties the operation to the
// 修改 right.
FinishedModel::FinishedModel()
    : TableModel(NoPermission,
                 {
                     {Op::Add, "配方管理", "新增", &FinishedModel::add},
                     {Op::Modify, "配方管理", "修改", &FinishedModel::modify},
                     {Op::Remove, "配方管理", "删除", &FinishedModel::remove},
                     {FormulaOp::ChangeRight, "配方管理", "修改"},
                     {Op::List, "配方管理", "查看", nullptr, &FinishedModel::list},
                     {Op::Lines, "配方管理", "查看", nullptr, &FinishedModel::lines},
                     {FormulaOp::History, "配方管理", "查看", nullptr, &FinishedModel::history},
                 })
{}

// Three digits are a minimum width and not a limit: 12 gives "@V012" and 1000 gives "@V1000".
QString FinishedModel::versionCode(const QString &code, int n)
{
    return code + QStringLiteral("@V") + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

bool FinishedModel::add(const Params &params, QString &msg)
{
    const LinesPacket packet(params, Formula::Lines);
    const QString code = textParam(params, Formula::Code);
    const auto check = [&] {
        Refusal::raiseIf(checkLines(db(), packet, FormulaLines, true));
        // A formula needs at least one line; an empty packet would otherwise pass on and store a
        // header with no recipe.
        if (packet.isEmpty())
            throw Refusal(NoLines);
        Refusal::raiseIf(FormulaRows::checkHeader(db(), params, true));
        if (ItemRows::codeCount(db(), code) != 0)
            throw Refusal(QStringLiteral("记录已经存在!"));
    };
    const auto write = [&] {
        // The number is drawn from the item table because a formula and its item row share one
        // 物料编号; the header, the stock rows and the lines are then all written under it.
        const qint64 id
            = nextNumber(db(), QStringLiteral("物料仓库主表"), QStringLiteral("物料编号"));
        FormulaRows::insertFormula(
            db(), id, params, DateText::toDateOrToday(Param::text(params, Formula::Date)));
        // The quoted price comes from the request and not from the cost, so this step need not
        // wait for the roll-up below.
        if (wantsQuote(params))
            addQuoteLine(params, id);
        FormulaRows::insertLines(db(), id, packet);
        // The roll-up follows insertLines because the cost depends on the ingredients, and
        // insertFormula has only set it to 0.
        CostRollup(db()).rollUpFormulaCost({id});
    };
    return runWrite(
        msg,
        {QStringLiteral("配方建立时更新错误!"), QStringLiteral("添加配方:") + code, check},
        write);
}

bool FinishedModel::modify(const Params &params, QString &msg)
{
    const LinesPacket packet(params, Formula::Lines);
    const QString code = textParam(params, Formula::Code);
    const std::optional<qint64> id = integerParam(params, Formula::Id);
    const auto check = [&] {
        // The last failed check names the refusal.
        Refusal::raiseIf(checkLines(db(), packet, FormulaLines, false));
        if (packet.isEmpty())
            throw Refusal(NoLines);
        Refusal::raiseIf(FormulaRows::checkHeader(db(), params, true));
        // The formula's own number is left out of the count, so keeping the code is no clash.
        // Without an id, -1 stands in here and the existence test below refuses the request.
        if (ItemRows::codeCount(db(), code, id ? QVariant(*id) : QVariant(-1)) != 0)
            throw Refusal(QStringLiteral("已经有相同的货号存在!"));
        if (!formulaExists(db(), id))
            throw Refusal(Missing);
    };
    const auto write = [&] {
        // Holds the number of the formula that bears the plain code when the write ends: the old
        // number after an update in place, the new one after a split. The quote step below has to
        // use this and not *id.
        qint64 current = *id;
        // With no changed line only the header and item rows are written, so the number stays and
        // documents that name it go on pointing at the current formula.
        if (packet.changeCount() == 0) {
            FormulaRows::updateFormula(
                db(), current, params, DateText::toDateOrToday(Param::text(params, Formula::Date)));
        } else {
            // The old recipe becomes the first free history version of the (new) code.
            int n = 1;
            // Counts up from 1 and stops at the first gap: with "A101@V001" and "A101@V003" taken,
            // n ends at 2, so the number of a deleted version is used again and the numbers need
            // not follow age.
            while (ItemRows::codeCount(db(), versionCode(code, n)) != 0)
                ++n;
            const QString history = versionCode(code, n);
            // The code is stored twice, as 色粉编号 in the header and as 货号 in the item row, and both
            // have to change together. This also comes before the insert below, which would
            // otherwise put a second item under the same code.
            execSql(db(),
                    QStringLiteral("update 配方主表 set 色粉编号=:code,历史=:hist "
                                   "where 物料编号=:id"),
                    {{":code", history}, {":hist", QStringLiteral("是")}, {":id", current}});
            execSql(db(),
                    QStringLiteral("update 物料仓库主表 set 货号=:code where 物料编号=:id"),
                    {{":code", history}, {":id", current}});
            // The old number keeps its lines, so documents that already name it still lead to the
            // recipe they were made with. The new formula is dated today, whatever date the
            // request carries, unlike the update in place.
            current = nextNumber(db(), QStringLiteral("物料仓库主表"), QStringLiteral("物料编号"));
            FormulaRows::insertFormula(db(), current, params, QDate::currentDate());
            FormulaRows::insertLines(db(), current, packet);
            CostRollup(db()).rollUpFormulaCost({current});
        }
        // After a split the new number has no quote line yet, so updateQuoteLine goes on to add
        // one, and the line of the old version keeps its price.
        if (wantsQuote(params))
            updateQuoteLine(params, current);
    };
    return runWrite(
        msg,
        {QStringLiteral("配方修改时更新错误!"), QStringLiteral("修改配方:") + code, check},
        write);
}

bool FinishedModel::remove(const Params &params, QString &msg)
{
    const std::optional<qint64> id = integerParam(params, Formula::Id);
    const auto check = [&] {
        if (!id)
            throw Refusal(Missing);
        const QVariantMap key{{":id", *id}};
        int uses = 0;
        // The uses are summed over the tables and a single one is enough to refuse: two quote
        // lines and one delivery line give 3. 副本明细 is among them because an archived formula may
        // hold this one as an ingredient and needs it when restored.
        for (const char *table : {"生产主表", "报价明细", "送货明细", "退货明细", "副本明细"}) {
            uses += count(db(),
                          QStringLiteral("select count(*) from %1 where 物料编号=:id")
                              .arg(QString::fromUtf8(table)),
                          key);
        }
        // An ingredient of another formula stays, or that formula would lose a line unseen.
        uses += count(
            db(),
            QStringLiteral("select count(*) from 配方明细 where 物料编号=:id and 序号<>:self"),
            {{":id", *id}, {":self", *id}});
        if (uses != 0)
            throw Refusal(QStringLiteral("该配方已经在使用中不能删除!"));
        if (!formulaExists(db(), id))
            throw Refusal(Missing);
    };
    const auto write = [&] {
        // Copies are numbered on their own by 序号. The old item number is not archived, which is
        // why a restore has to draw a new one.
        const qint64 copy = nextNumber(db(), QStringLiteral("副本主表"), QStringLiteral("序号"));
        // One list serves both the insert and the select, as arg replaces every %1, so the two
        // tables must name these columns alike. 历史 is not among them: an archived history version
        // comes back as a current formula.
        const QString header = QStringLiteral(
            "色粉编号,颜色,用料,客户,份重,实际称重,配方日期,类别,分类,环保,多媒体,备注,产品编号,"
            "产品名称,国际色号,配料比例,配色师傅,配色场地");
        execSql(db(),
                QStringLiteral("insert into 副本主表(序号,%1) select :copy,%1 from 配方主表 "
                               "where 物料编号=:id")
                    .arg(header),
                {{":copy", copy}, {":id", *id}});
        // The supply mode goes with the lines, so a restored formula adds its ingredients alike.
        execSql(db(),
                QStringLiteral("insert into 副本明细(序号,物料编号,重量,说明,行号,方式) "
                               "select :copy,物料编号,重量,说明,行号,方式 from 配方明细 "
                               "where 序号=:id"),
                {{":copy", copy}, {":id", *id}});
        const QVariantMap key{{":id", *id}};
        // In 配方明细 序号 is the formula and 物料编号 the ingredient, so this delete goes by 序号 while the
        // others go by 物料编号. The deletes stand after the two archive inserts because those read
        // the rows removed here.
        execSql(db(), QStringLiteral("delete from 配方明细 where 序号=:id"), key);
        execSql(db(), QStringLiteral("delete from 配方主表 where 物料编号=:id"), key);
        execSql(db(), QStringLiteral("delete from 物料仓库明细 where 物料编号=:id"), key);
        execSql(db(), QStringLiteral("delete from 物料仓库主表 where 物料编号=:id"), key);
        execSql(db(), QStringLiteral("delete from 库存变动 where 物料编号=:id"), key);
    };
    return runWrite(msg,
                    {QStringLiteral("配方删除时更新错误!"),
                     QStringLiteral("删除配方:") + Param::text(params, Formula::Code),
                     check},
                    write);
}

void FinishedModel::addQuoteLine(const Params &params, qint64 id)
{
    // An empty customer becomes null, which equals no 客户 in SQL, so the search below finds nothing
    // and a new quote is opened.
    const QVariant customer = FormulaRows::optionalInteger(params, Formula::Customer);
    // Takes the lowest numbered quote of the customer that still has room: one with 23 lines gets
    // its 24th, one with 24 is passed over. The inner join also leaves out a quote that has no
    // lines at all.
    SqlQuery open(db(),
                  QStringLiteral("select a.报价单号 from 报价主表 as a inner join 报价明细 as b "
                                 "on b.报价单号=a.报价单号 where a.客户=:c group by a.报价单号 "
                                 "having count(b.报价单号)<:most order by a.报价单号"));
    open.bind(":c", customer).bind(":most", QuoteLines).exec();
    QString quote;
    if (open.next()) {
        quote = open.value(0).toString();
        execSql(db(),
                QStringLiteral("update 报价主表 set 报价日期=:today where 报价单号=:q"),
                {{":today", QDate::currentDate()}, {":q", quote}});
    } else {
        // The quote number in the request is used only here, when no quote has room. A new quote
        // takes the request's date, while a reused one is dated today.
        quote = textParam(params, Formula::QuoteNumber);
        execSql(db(),
                QStringLiteral("insert into 报价主表(报价单号,客户,attn,fm,报价日期,备注) "
                               "values(:q,:c,:attn,:fm,:day,:remark)"),
                {{":q", quote},
                 {":c", customer},
                 {":attn", QStringLiteral("-")},
                 {":fm", QStringLiteral("-")},
                 {":day", DateText::toDateOrToday(Param::text(params, Formula::Date))},
                 {":remark", QStringLiteral("系统自动生成")}});
    }
    execSql(db(),
            QStringLiteral("update 客户资料 set 更新日期=:now where 编号=:c"),
            {{":now", QDateTime::currentDateTime()}, {":c", customer}});
    // A request without a price stores 0, not null.
    execSql(db(),
            QStringLiteral("insert into 报价明细(报价单号,物料编号,单价,单位,备注) "
                           "values(:q,:id,:price,:unit,:remark)"),
            {{":q", quote},
             {":id", id},
             {":price", Param::numberOr(params, Formula::QuotePrice, 0)},
             {":unit", textParam(params, Formula::QuoteUnit)},
             {":remark", QStringLiteral("-")}});
}

void FinishedModel::updateQuoteLine(const Params &params, qint64 id)
{
    const QVariant customer = FormulaRows::optionalInteger(params, Formula::Customer);
    // The latest quote is the one with the newest 报价日期. Undated quotes rank behind dated ones, and
    // between equal dates the higher quote number wins.
    SqlQuery latest(db(),
                    QStringLiteral("select a.报价单号 from 报价主表 as a inner join 报价明细 as b "
                                   "on b.报价单号=a.报价单号 where a.客户=:c and b.物料编号=:id "
                                   "order by a.报价日期 desc nulls last, a.报价单号 desc"));
    latest.bind(":c", customer).bind(":id", id).exec();
    // The line may then land in another quote of the customer or in a new one, as addQuoteLine
    // decides.
    if (!latest.next()) {
        addQuoteLine(params, id);
        return;
    }
    const QString quote = latest.value(0).toString();
    // Dating the quote today also keeps it ahead in the ordering above when the same formula is
    // next priced.
    execSql(db(),
            QStringLiteral("update 报价主表 set 报价日期=:today where 报价单号=:q"),
            {{":today", QDate::currentDate()}, {":q", quote}});
    // Both keys are needed: the quote alone would reprice its other formulas, and the item alone
    // would reprice older quotes.
    execSql(db(),
            QStringLiteral("update 报价明细 set 单价=:price,单位=:unit where 报价单号=:q and "
                           "物料编号=:id"),
            {{":price", Param::numberOr(params, Formula::QuotePrice, 0)},
             {":unit", textParam(params, Formula::QuoteUnit)},
             {":q", quote},
             {":id", id}});
}

void FinishedModel::list(const Params &params, int &recordCount)
{
    openFormulas(params, recordCount, QStringLiteral("否"));
}

void FinishedModel::history(const Params &params, int &recordCount)
{
    openFormulas(params, recordCount, QStringLiteral("是"));
}

// Serves both list and history, which differ only in the value bound to :hist. That value goes
// into the map first and listStatement adds its own beside it; the condition ends in "and "
// because listStatement puts its filters straight after it.
void FinishedModel::openFormulas(const Params &params, int &recordCount, const QString &history)
{
    QVariantMap values{{":hist", history}};
    const QString sql = FormulaRows::listStatement(db(),
                                                   params,
                                                   QStringLiteral("配方主表"),
                                                   QStringLiteral("物料编号"),
                                                   {QStringLiteral("色粉编号"),
                                                    QStringLiteral("颜色"),
                                                    QStringLiteral("用料"),
                                                    QStringLiteral("备注"),
                                                    QStringLiteral("配料比例"),
                                                    QStringLiteral("类别"),
                                                    QStringLiteral("国际色号"),
                                                    QStringLiteral("产品编号"),
                                                    QStringLiteral("产品名称"),
                                                    QStringLiteral("环保")},
                                                   values,
                                                   QStringLiteral("a.历史=:hist and "));
    openList(params, recordCount, sql, values);
}

// Works for current and history formulas alike, since each has its lines under its own number. 货价
// is read from the ingredient's item row, so an old version shows the price of today and not that
// of its date.
void FinishedModel::lines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             QStringLiteral("select a.物料编号,b.货号,b.原货号,b.分类,b.颜色,b.环保,b.类型,"
                            "b.适用范围,a.重量,b.货价,a.方式,a.说明,a.行号 from 配方明细 as a "
                            "inner join 物料仓库主表 as b on b.物料编号=a.物料编号 "
                            "where a.序号=:id order by a.行号"),
             {{":id", integerParam(params, Formula::Id).value_or(-1)}},
             false);
}

} // namespace Server
