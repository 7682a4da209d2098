#include "storagelookups.h"

#include "clientstate.h"
#include "clientutil.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "protocol.h"

using namespace Common;

namespace Client {

using namespace Protocol;

namespace {

QString cacheKey(const QString &prefix, const QString &field)
{
    return prefix + field;
}

} // namespace

QString StorageLookups::materielTypeCondition(Kinds kinds)
{
    switch (kinds) {
    case Kinds::RawMaterials:
        return QStringLiteral("类型='原材料'");
    case Kinds::Premixes:
        return QStringLiteral("类型='配粉'");
    case Kinds::Formulas:
        return QStringLiteral("类型='配方'");
    case Kinds::RawMaterialsAndPremixes:
        return QStringLiteral("(类型='原材料' or 类型='配粉')");
    case Kinds::All:
        break;
    }
    return QStringLiteral("1=1");
}

bool StorageLookups::listLookup(int operation,
                                const QString &column,
                                QStringList &list,
                                const QList<Element> &elements)
{
    QString doc;
    setOperation(doc, Function::Shared, operation);
    for (const Element &element : elements)
        ParamDoc::setParam(doc, element.name, element.value);
    return getFieldValues(doc, column, list);
}

bool StorageLookups::cachedLookup(int operation,
                                  const QString &prefix,
                                  const QString &field,
                                  QStringList &list)
{
    QString &cache = clientState().lookupCache;
    const QString key = cacheKey(prefix, field);
    if (ParamDoc::hasParamValue(cache, key)) {
        list = ParamDoc::getParam(cache, key).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return true;
    }
    // Only a successful answer is kept: a failed one would leave the list empty for the run.
    if (!listLookup(operation, field, list, {{QStringLiteral("字段"), field}}))
        return false;
    ParamDoc::setParam(cache, key, list.join(QLatin1Char('\n')));
    return true;
}

bool StorageLookups::rowLookup(int operation, const QList<Element> &elements, QString &row)
{
    QString doc;
    setOperation(doc, Function::Shared, operation);
    for (const Element &element : elements)
        ParamDoc::setParam(doc, element.name, element.value);
    return getRecordParams(doc, row);
}

bool StorageLookups::customerLookup(const QString &column, QStringList &list)
{
    return listLookup(SharedOp::AllCustomers,
                      column,
                      list,
                      {{QStringLiteral("order"), clientState().customOrder}});
}

bool StorageLookups::getStoreHouseNames(QStringList &list)
{
    return listLookup(SharedOp::WarehouseNames, QStringLiteral("仓库名"), list);
}

bool StorageLookups::getUnitNames(QStringList &list)
{
    return listLookup(SharedOp::AllUnits, QStringLiteral("名称"), list);
}

bool StorageLookups::getMaterielFieldValues(QStringList &list, const QString &field)
{
    return cachedLookup(SharedOp::MaterialValues, QStringLiteral("物料"), field, list);
}

bool StorageLookups::getFinishedFieldValues(QStringList &list, const QString &field)
{
    return cachedLookup(SharedOp::FormulaValues, QStringLiteral("配方"), field, list);
}

bool StorageLookups::getFinanceFieldValues(QStringList &list, const QString &field)
{
    return cachedLookup(SharedOp::ReceiptValues, QStringLiteral("收款"), field, list);
}

bool StorageLookups::getPaymentFieldValues(QStringList &list, const QString &field)
{
    return cachedLookup(SharedOp::PaymentValues, QStringLiteral("付款"), field, list);
}

bool StorageLookups::getSupplierNames(QStringList &list)
{
    return listLookup(SharedOp::AllSuppliers, QStringLiteral("名称"), list);
}

bool StorageLookups::getSupplierPaymentValues(QStringList &list)
{
    return listLookup(SharedOp::AllSuppliers, QStringLiteral("付款"), list);
}

bool StorageLookups::getSupplierInvoiceValues(QStringList &list)
{
    return listLookup(SharedOp::AllSuppliers, QStringLiteral("发票"), list);
}

bool StorageLookups::getCustomerNames(QStringList &list)
{
    return customerLookup(QStringLiteral("名称"), list);
}

bool StorageLookups::getCustomerSalesmen(QStringList &list)
{
    return customerLookup(QStringLiteral("业务员"), list);
}

bool StorageLookups::getCustomerCheckDays(QStringList &list)
{
    return customerLookup(QStringLiteral("对帐日"), list);
}

bool StorageLookups::getCustomerPaymentValues(QStringList &list)
{
    return customerLookup(QStringLiteral("付款"), list);
}

bool StorageLookups::getCustomerInvoiceValues(QStringList &list)
{
    return customerLookup(QStringLiteral("发票"), list);
}

bool StorageLookups::findUnit(const QString &name, QString &row)
{
    return rowLookup(SharedOp::UnitByName, {{QStringLiteral("名称"), name}}, row);
}

bool StorageLookups::findSupplier(const QString &name, QString &row)
{
    return rowLookup(SharedOp::SupplierByName, {{QStringLiteral("名称"), name}}, row);
}

bool StorageLookups::findCustomer(const QString &name, QString &row)
{
    return rowLookup(SharedOp::CustomerByName, {{QStringLiteral("名称"), name}}, row);
}

bool StorageLookups::supplierExists(const QString &name)
{
    QString scratch;
    return findSupplier(name, scratch);
}

bool StorageLookups::customerExists(const QString &name)
{
    QString scratch;
    return findCustomer(name, scratch);
}

bool StorageLookups::findMateriel(const QString &key, Kinds kinds, bool byArticleNo, QString &row)
{
    return rowLookup(SharedOp::FindMaterial,
                     {{Protocol::Element::SearchKey, key},
                      {QStringLiteral("condition"), materielTypeCondition(kinds)},
                      {QStringLiteral("sField"),
                       byArticleNo ? QStringLiteral("货号") : QStringLiteral("物料编号")}},
                     row);
}

bool StorageLookups::findMaterielInStore(
    const QString &key, const QString &warehouse, Kinds kinds, bool byArticleNo, QString &row)
{
    return rowLookup(SharedOp::FindMaterialInStore,
                     {{Protocol::Element::SearchKey, key},
                      {QStringLiteral("condition"), materielTypeCondition(kinds)},
                      {QStringLiteral("sField"),
                       byArticleNo ? QStringLiteral("货号") : QStringLiteral("a.物料编号")},
                      {QStringLiteral("仓库"), warehouse}},
                     row);
}

bool StorageLookups::findFinished(const QString &key, bool byColourNo, QString &row)
{
    return rowLookup(SharedOp::FindFormula,
                     {{Protocol::Element::SearchKey, key},
                      {QStringLiteral("sField"),
                       byColourNo ? QStringLiteral("色粉编号") : QStringLiteral("物料编号")}},
                     row);
}

bool StorageLookups::findProduction(const QString &orderNo, QString &row)
{
    return rowLookup(
        SharedOp::ProductionWithFormula, {{Protocol::Element::SearchKey, orderNo}}, row);
}

bool StorageLookups::findDeliveryLine(const QString &deliveryNo,
                                      const QString &articleNo,
                                      QString &row)
{
    return rowLookup(
        SharedOp::DeliveryLines,
        {{QStringLiteral("送货单号"), deliveryNo}, {QStringLiteral("货号"), articleNo}},
        row);
}

bool StorageLookups::findPurchaseLine(const QString &receiptNo,
                                      const QString &articleNo,
                                      QString &row)
{
    return rowLookup(SharedOp::ReceiptLines,
                     {{QStringLiteral("进仓单号"), receiptNo}, {QStringLiteral("货号"), articleNo}},
                     row);
}

bool StorageLookups::nextNumber(QString &doc, int functionCode, QString &number)
{
    ParamDoc::setParam(doc, QStringLiteral("ifunction"), functionCode);
    ParamDoc::setParam(doc, QStringLiteral("Checked"), ClientUtil::autoNumberChecked(functionCode));
    QString reply;
    if (!processOperation(Function::Shared, SharedOp::NextSerialNumber, doc, reply))
        return false;
    number = ParamDoc::getParam(reply, QStringLiteral("SerialNumber"));
    return true;
}

bool StorageLookups::getAutoNumber(int functionCode, QString &number)
{
    QString doc;
    return nextNumber(doc, functionCode, number);
}

bool StorageLookups::getCustomerAutoNumber(int functionCode,
                                           const QString &customer,
                                           QString &number)
{
    QString doc;
    ParamDoc::setParam(doc, QStringLiteral("Custmer"), customer);
    return nextNumber(doc, functionCode, number);
}

bool StorageLookups::findQuotePrice(const QString &articleNo, const QString &customer, QString &row)
{
    return rowLookup(SharedOp::LatestQuote,
                     {{QStringLiteral("客户"), customer}, {QStringLiteral("货号"), articleNo}},
                     row);
}

bool StorageLookups::findLastDeliveryPrice(const QString &articleNo,
                                           const QString &customer,
                                           const QString &warehouse,
                                           QString &row)
{
    return rowLookup(SharedOp::LatestDeliveredPrice,
                     {{Protocol::Element::SearchKey, ClientUtil::makeLikePattern(QString())},
                      {QStringLiteral("货号"), articleNo},
                      {QStringLiteral("客户"), customer},
                      {QStringLiteral("仓库"), warehouse}},
                     row);
}

bool StorageLookups::findSupplierQuotePrice(const QString &articleNo,
                                            const QString &supplier,
                                            QString &row)
{
    return rowLookup(SharedOp::LatestSupplierQuote,
                     {{QStringLiteral("供应商"), supplier}, {QStringLiteral("货号"), articleNo}},
                     row);
}

bool StorageLookups::findLastPurchasePrice(const QString &articleNo,
                                           const QString &supplier,
                                           QString &row)
{
    return rowLookup(SharedOp::LatestPurchasePrice,
                     {{Protocol::Element::SearchKey, ClientUtil::makeLikePattern(QString())},
                      {QStringLiteral("货号"), articleNo},
                      {QStringLiteral("供应商"), supplier}},
                     row);
}

bool StorageLookups::finishedNumberExists(const QString &formulaNo)
{
    QString scratch;
    return rowLookup(
        SharedOp::MaterialOfArticle, {{QStringLiteral("配方编号"), formulaNo}}, scratch);
}

bool StorageLookups::findReturnedPurchaseLine(const QString &line, const QString &returnNo)
{
    QString scratch;
    return rowLookup(
        SharedOp::OtherSupplierReturn,
        {{QStringLiteral("退货单号"), returnNo},
         {QStringLiteral("进仓单号"), ParamDoc::getParam(line, QStringLiteral("进仓单号"))},
         {QStringLiteral("物料编号"), ParamDoc::getParam(line, QStringLiteral("物料编号"))}},
        scratch);
}

bool StorageLookups::findReturnedDeliveryLine(const QString &line, const QString &returnNo)
{
    QString scratch;
    return rowLookup(
        SharedOp::OtherCustomerReturn,
        {{QStringLiteral("退货单号"), returnNo},
         {QStringLiteral("送货单号"), ParamDoc::getParam(line, QStringLiteral("送货单号"))},
         {QStringLiteral("物料编号"), ParamDoc::getParam(line, QStringLiteral("物料编号"))}},
        scratch);
}

bool StorageLookups::getFinishedStock(const QString &materialNo, double &stock)
{
    QString row;
    if (!rowLookup(SharedOp::LargestStock, {{QStringLiteral("物料编号"), materialNo}}, row))
        return false;
    bool ok = false;
    const double value
        = NumberText::toDouble(ParamDoc::getParam(row, QStringLiteral("仓存量")), &ok);
    if (ok)
        stock = value;
    return true;
}

bool StorageLookups::getFinishedReturnHint(const QString &materialNo, QString &hint)
{
    QString doc;
    ParamDoc::setParam(doc, QStringLiteral("物料编号"), materialNo);
    QString reply;
    if (!processOperation(Function::Shared, SharedOp::FindReturnForFormula, doc, reply))
        return false;
    QString formula;
    if (findFinished(ParamDoc::getParam(reply, QStringLiteral("物料编号")), false, formula)) {
        hint = QStringLiteral("退货单号:%1 色粉编号:%2")
                   .arg(ParamDoc::getParam(reply, QStringLiteral("退货单号")),
                        ParamDoc::getParam(formula, QStringLiteral("色粉编号")));
    }
    return true;
}

} // namespace Client
