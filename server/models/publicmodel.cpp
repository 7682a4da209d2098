/*
 * Serves the operations that sessions share from one table of SharedOp entries, where the handlers
 * that build a reply text sit in a different slot from the lookups. The reply handlers get the
 * request and a msg to fill; a false result means nothing was found or, for popSynclog, that msg
 * is to go out as it stands, while failures travel as exceptions. Lookups pass through query,
 * which adds logging around the base class. The handlers defined here keep no state between calls:
 * what they need comes from the request, the server settings and the database.
 */
#include "publicmodel.h"

#include "documentnumbers.h"
#include "globals.h"
#include "lookupreplies.h"
#include "modelregistry.h"
#include "protocol.h"
#include "sqlquery.h"
#include "transaction.h"

using namespace Common;

namespace Server {

using namespace Protocol;

TINTORA_REGISTER_MODEL(Function::Shared, PublicModel)

PublicModel::PublicModel()
    : TableModel(
        QString(),
        {
            {SharedOp::NextSerialNumber, nullptr, nullptr, &PublicModel::nextSerialNumber},
            {SharedOp::CountStockAlarms, nullptr, nullptr, &PublicModel::countStockAlarms},
            {SharedOp::PopSyncLog, nullptr, nullptr, &PublicModel::popSynclog},
            {SharedOp::FindReturnForFormula, nullptr, nullptr, &PublicModel::findReturnForFormula},

            {SharedOp::AllSuppliers, nullptr, nullptr, nullptr, &PublicModel::allSuppliers},
            {SharedOp::SupplierByName, nullptr, nullptr, nullptr, &PublicModel::supplierByName},
            {SharedOp::SearchSuppliers, nullptr, nullptr, nullptr, &PublicModel::searchSuppliers},
            {SharedOp::AllUnits, nullptr, nullptr, nullptr, &PublicModel::allUnits},
            {SharedOp::UnitByName, nullptr, nullptr, nullptr, &PublicModel::unitByName},
            {SharedOp::MaterialValues, nullptr, nullptr, nullptr, &PublicModel::materialValues},
            {SharedOp::FindMaterial, nullptr, nullptr, nullptr, &PublicModel::findMaterial},
            {SharedOp::FindMaterialInStore,
             nullptr,
             nullptr,
             nullptr,
             &PublicModel::findMaterialInStore},
            {SharedOp::PickMaterial, nullptr, nullptr, nullptr, &PublicModel::pickMaterial},
            {SharedOp::FormulaValues, nullptr, nullptr, nullptr, &PublicModel::formulaValues},
            {SharedOp::FindFormula, nullptr, nullptr, nullptr, &PublicModel::findFormula},
            {SharedOp::FormulaLinesOf, nullptr, nullptr, nullptr, &PublicModel::formulaLinesOf},
            {SharedOp::PickFormula, nullptr, nullptr, nullptr, &PublicModel::pickFormula},
            {SharedOp::LargestStock, nullptr, nullptr, nullptr, &PublicModel::largestStock},
            {SharedOp::MaterialOfArticle,
             nullptr,
             nullptr,
             nullptr,
             &PublicModel::materialOfArticle},
            {SharedOp::AllCustomers, nullptr, nullptr, nullptr, &PublicModel::allCustomers},
            {SharedOp::CustomerByName, nullptr, nullptr, nullptr, &PublicModel::customerByName},
            {SharedOp::SearchCustomers, nullptr, nullptr, nullptr, &PublicModel::searchCustomers},
            {SharedOp::PickProduction, nullptr, nullptr, nullptr, &PublicModel::pickProduction},
            {SharedOp::ProductionWithFormula,
             nullptr,
             nullptr,
             nullptr,
             &PublicModel::productionWithFormula},
            {SharedOp::CustomerProductions,
             nullptr,
             nullptr,
             nullptr,
             &PublicModel::customerProductions},
            {SharedOp::QuoteLines, nullptr, nullptr, nullptr, &PublicModel::quoteLines},
            {SharedOp::LatestQuote, nullptr, nullptr, nullptr, &PublicModel::latestQuote},
            {SharedOp::PickDeliveryLine, nullptr, nullptr, nullptr, &PublicModel::pickDeliveryLine},
            {SharedOp::DeliveryLines, nullptr, nullptr, nullptr, &PublicModel::deliveryLines},
            {SharedOp::OtherCustomerReturn,
             nullptr,
             nullptr,
             nullptr,
             &PublicModel::otherCustomerReturn},
            {SharedOp::PickReceiptLine, nullptr, nullptr, nullptr, &PublicModel::pickReceiptLine},
            {SharedOp::ReceiptLines, nullptr, nullptr, nullptr, &PublicModel::receiptLines},
            {SharedOp::OtherSupplierReturn,
             nullptr,
             nullptr,
             nullptr,
             &PublicModel::otherSupplierReturn},
            {SharedOp::SupplierQuoteLines,
             nullptr,
             nullptr,
             nullptr,
             &PublicModel::supplierQuoteLines},
            {SharedOp::LatestSupplierQuote,
             nullptr,
             nullptr,
             nullptr,
             &PublicModel::latestSupplierQuote},
            {SharedOp::WarehouseNames, nullptr, nullptr, nullptr, &PublicModel::warehouseNames},
            {SharedOp::LatestDeliveredPrice,
             nullptr,
             nullptr,
             nullptr,
             &PublicModel::latestDeliveredPrice},
            {SharedOp::LatestPurchasePrice,
             nullptr,
             nullptr,
             nullptr,
             &PublicModel::latestPurchasePrice},
            {SharedOp::ReceiptValues, nullptr, nullptr, nullptr, &PublicModel::receiptValues},
            {SharedOp::PaymentValues, nullptr, nullptr, nullptr, &PublicModel::paymentValues},
        })
{}

void PublicModel::query(const Params &params, int &recordCount)
{
    try {
        TableModel::query(params, recordCount);
    } catch (const std::exception &) {
        appendLog(QStringLiteral("查询错误:") + params.text());
        // A bare throw passes on the same exception object, so its concrete type survives for the
        // caller; throwing the caught reference would slice it down to std::exception. Exceptions
        // not derived from std::exception pass through unlogged.
        throw;
    }
}

// The server setting autoNumber decides first: when it is on, the Server style stands and the
// request's flag is not even read. Otherwise the flag picks Dated or Running, and a flag that
// can't be read as a Boolean ends the request with a DbError before a number is proposed.
bool PublicModel::nextSerialNumber(const Params &params, QString &msg)
{
    const int function = NumberText::toIntDef(Param::text(params, QStringLiteral("ifunction")), 0);
    DocumentNumbers::Style style = DocumentNumbers::Style::Server;
    if (!Globals::instance().settings().autoNumber) {
        // The kind's flag of the system option AutoNumber, as the client sends it.
        const QString checked = Param::text(params, QStringLiteral("checked"));
        // The text is parsed twice with opposite defaults to tell a real value from a fallback. A
        // readable text gives the same answer both times; an unreadable one such as "abc" gives
        // true here and false in the next test, and that difference raises the error.
        const bool dated = NumberText::toBool(checked, true);
        if (dated != NumberText::toBool(checked, false))
            throw DbError(QStringLiteral("'%1' is not a valid Boolean value").arg(checked));
        style = dated ? DocumentNumbers::Style::Dated : DocumentNumbers::Style::Running;
    }
    // The date comes from the server's clock, so a client with a wrong date does not influence the
    // number.
    const QString number = DocumentNumbers::propose(db(),
                                                    function,
                                                    style,
                                                    QDate::currentDate(),
                                                    Param::text(params, QStringLiteral("Custmer")));
    msg.clear();
    ParamDoc::setParam(msg, Lookups::NextNumber::Number, number);
    return true;
}

// The comparison is strict: with a minimum of 5, a stock of 5 raises no alarm and 4.9 does. A row
// whose stock or minimum is null drops out, because the comparison is then not true. Rows are
// counted, so one material short in two warehouses adds 2.
bool PublicModel::countStockAlarms(const Params &, QString &msg)
{
    // One row per material and warehouse whose stock is below the material's minimum.
    const QVariant count
        = SqlQuery(db(),
                   QStringLiteral("select count(*) from 物料仓库明细 as a "
                                  "inner join 物料仓库主表 as b on a.物料编号=b.物料编号 "
                                  "where a.仓存量<b.最小库存 and (b.类型=:raw or b.类型=:premix)"))
              .bind(":raw", QStringLiteral("原材料"))
              .bind(":premix", QStringLiteral("配粉"))
              .scalar();
    // Without alarms msg keeps whatever the caller passed in; it is written only together with a
    // true result.
    if (count.isNull() || count.toInt() <= 0)
        return false;
    msg = QString::number(count.toInt()) + QStringLiteral(" 种物料报警");
    return true;
}

// Both outcomes return false, so the caller tells them apart by msg: empty when the queue has no
// entry, otherwise the text of the row with the smallest AutoID.
bool PublicModel::popSynclog(const Params &, QString &msg)
{
    // Read and delete under the write lock, so two pops never hand out the same entry.
    Transaction transaction(db());
    SqlQuery oldest(db(),
                    QStringLiteral("select AutoID,dlog from Synclog order by AutoID limit 1"));
    oldest.exec();
    if (!oldest.next()) {
        // The empty queue also ends its transaction explicitly, so the write lock is not kept
        // longer than the look-up needs.
        transaction.commit();
        msg.clear();
        return false;
    }
    const QVariant id = oldest.value(0);
    const QString entry = oldest.value(1).toString();
    SqlQuery(db(), QStringLiteral("delete from Synclog where AutoID=:id")).bind(":id", id).exec();
    // The commit comes before msg is filled: if the delete or the commit throws, msg has not
    // received an entry that may still be in the queue.
    transaction.commit();
    // False on purpose: the session then sends the stored envelope back as it is, and records
    // nothing in the queue.
    msg = entry;
    return false;
}

// Looks for returned goods whose formula could be covered by the given one, comparing ingredient
// materials only, not their amounts. An absent or non-numeric formula number counts as "nothing
// found", not as an error, and leaves msg empty.
bool PublicModel::findReturnForFormula(const Params &params, QString &msg)
{
    msg.clear();
    bool ok = false;
    const qint64 formula = NumberText::toInt64(
        Param::text(params, Lookups::ReturnForFormula::Formula).trimmed(), &ok);
    if (!ok)
        return false;
    // Pairs (return, returned formula) whose every ingredient line finds its material among the
    // ingredients of the given formula.
    SqlQuery query(
        db(),
        QStringLiteral("select 退货单号,序号 from "
                       "(select 退货单号,序号,count(序号) as a1,count(d.物料编号) as a2 "
                       "from (select a.退货单号,b.序号,b.物料编号 "
                       "from 退货明细 as a inner join 配方明细 as b on a.物料编号=b.序号) as c "
                       "left join (select 物料编号 from 配方明细 where 序号=:formula) as d "
                       "on c.物料编号=d.物料编号 "
                       "group by 退货单号,序号) as e where e.a1=e.a2"));
    // The left join leaves d.物料编号 null for an ingredient the given formula lacks, and count skips
    // nulls, so a1=a2 means none is missing. If a returned formula uses materials 1 and 2, a given
    // formula with 1, 2 and 3 yields 2=2 and matches, while one with 1 and 3 yields 2 against 1
    // and does not. A material listed twice in the given formula doubles both counts alike.
    query.bind(":formula", formula).exec();
    // Only the first pair is reported; the statement has no order, so the database decides which
    // one that is when several match.
    if (!query.next())
        return false;
    ParamDoc::setParam(msg, Lookups::ReturnForFormula::Return, query.value(0));
    ParamDoc::setParam(msg, Lookups::ReturnForFormula::Formula, query.value(1));
    return true;
}

} // namespace Server
