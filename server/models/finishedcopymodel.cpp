/*
 * Restores archived formulas as current ones, erases them, and serves the archive and its lines
 * for reading. Both writing operations hand runWrite a check that refuses by throwing and a write
 * that changes the tables; the write dereferences the copy number, so it relies on the check
 * having found it. A restore does not revive the old item number: it draws a new one, copies the
 * lines by SQL and drops the copy at the end, so one copy gives one formula.
 */
#include "finishedcopymodel.h"

#include "costrollup.h"
#include "formulafields.h"
#include "formularows.h"
#include "itemrows.h"
#include "linerules.h"
#include "modelregistry.h"
#include "protocol.h"
#include "registerhelpers.h"
#include "sqlquery.h"

using namespace Common;
using namespace Common::Formulas;

namespace Server {

using namespace Protocol;

TINTORA_REGISTER_MODEL(Function::FormulaCopies, FinishedCopyModel)

using namespace RegisterHelpers;

namespace {

const QString Missing = QStringLiteral("记录不存在!");

// An absent number counts as no copy, and the && keeps *copy from being read in that case.
bool copyExists(Database &db, const std::optional<qint64> &copy)
{
    return copy
           && count(db,
                    QStringLiteral("select count(*) from 副本主表 where 序号=:copy"),
                    {{":copy", *copy}})
                  == 1;
}

// Must come last in a restore, because the insert into 配方明细 still reads these lines.
void deleteCopy(Database &db, qint64 copy)
{
    execSql(db, QStringLiteral("delete from 副本明细 where 序号=:copy"), {{":copy", copy}});
    execSql(db, QStringLiteral("delete from 副本主表 where 序号=:copy"), {{":copy", copy}});
}

} // namespace

FinishedCopyModel::FinishedCopyModel()
    : TableModel(NoPermission,
                 {
                     {FormulaCopyOp::Restore, "副本管理", "恢复", &FinishedCopyModel::restore},
                     {Op::Remove, "副本管理", "删除", &FinishedCopyModel::remove},
                     {Op::List, "副本管理", "查看", nullptr, &FinishedCopyModel::list},
                     {Op::Lines, "副本管理", "查看", nullptr, &FinishedCopyModel::lines},
                 })
{}

// The header is taken from the request and only the lines from the archive, so the caller may
// restore a copy under another code, colour or customer than it was archived with.
bool FinishedCopyModel::restore(const Params &params, QString &msg)
{
    const std::optional<qint64> copy = integerParam(params, FormulaCopy::Id);
    const QString code = textParam(params, FormulaCopy::Code);
    const auto check = [&] {
        // Without its copy a restore would only make an empty formula.
        if (!copyExists(db(), copy))
            throw Refusal(Missing);
        // The false leaves the date out of the check, since the restored formula is dated today
        // and not by the request.
        Refusal::raiseIf(FormulaRows::checkHeader(db(), params, false));
        // The code may have been given out again since the formula was deleted, so it is tested
        // afresh here.
        if (ItemRows::codeCount(db(), code) != 0)
            throw Refusal(QStringLiteral("记录已经存在!"));
    };
    const auto write = [&] {
        const qint64 id
            = nextNumber(db(), QStringLiteral("物料仓库主表"), QStringLiteral("物料编号"));
        FormulaRows::insertFormula(db(), id, params, QDate::currentDate());
        execSql(db(),
                QStringLiteral("insert into 配方明细(序号,物料编号,重量,说明,行号,方式) "
                               "select :id,物料编号,重量,说明,行号,方式 from 副本明细 "
                               "where 序号=:copy"),
                {{":id", id}, {":copy", *copy}});
        // insertFormula stores a 货价 of 0, so the cost is rolled up after the lines have been
        // copied.
        CostRollup(db()).rollUpFormulaCost({id});
        deleteCopy(db(), *copy);
    };
    return runWrite(msg,
                    {QStringLiteral("配方副本恢复时更新错误!"),
                     QStringLiteral("恢复配方副本:") + Param::text(params, FormulaCopy::Id),
                     check},
                    write);
}

bool FinishedCopyModel::remove(const Params &params, QString &msg)
{
    const std::optional<qint64> copy = integerParam(params, FormulaCopy::Id);
    const auto check = [&] {
        if (!copyExists(db(), copy))
            throw Refusal(Missing);
    };
    const auto write = [&] {
        deleteCopy(db(), *copy);
    };
    return runWrite(msg,
                    {QStringLiteral("配方副本删除时更新错误!"),
                     QStringLiteral("删除配方副本:") + Param::text(params, FormulaCopy::Id),
                     check},
                    write);
}

void FinishedCopyModel::list(const Params &params, int &recordCount)
{
    // listStatement fills this map with the bindings its conditions name, so the map and the
    // statement have to be passed on together.
    QVariantMap values;
    const QString sql = FormulaRows::listStatement(db(),
                                                   params,
                                                   QStringLiteral("副本主表"),
                                                   QStringLiteral("序号"),
                                                   {QStringLiteral("色粉编号"),
                                                    QStringLiteral("颜色"),
                                                    QStringLiteral("用料"),
                                                    QStringLiteral("备注"),
                                                    QStringLiteral("类别"),
                                                    QStringLiteral("国际色号"),
                                                    QStringLiteral("产品编号"),
                                                    QStringLiteral("产品名称")},
                                                   values);
    openList(params, recordCount, sql, values);
}

// A request without a number binds -1 instead of failing. The join leaves out a line whose
// ingredient has no row in 物料仓库主表; FinishedModel::remove guards against that by counting 副本明细
// among the uses of a formula.
void FinishedCopyModel::lines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             QStringLiteral("select a.物料编号,b.货号,b.原货号,b.分类,b.颜色,b.环保,b.类型,"
                            "b.适用范围,a.重量,a.方式,a.说明 from 副本明细 as a "
                            "inner join 物料仓库主表 as b on b.物料编号=a.物料编号 "
                            "where a.序号=:copy order by a.行号"),
             {{":copy", integerParam(params, FormulaCopy::Id).value_or(-1)}},
             false);
}

} // namespace Server
