#include "storagelookups.h"

#include "clientstate.h"
#include "clientutil.h"
#include "numbertext.h"
#include "paramdoc.h"

namespace {

constexpr int PublicFunction = 100012;

QString cacheKey(const QString &prefix, const QString &field)
{
    return prefix + field;
}

} // namespace

QString StorageLookups::materielTypeCondition(int typeCode)
{
    switch (typeCode) {
    case 1002:
        return QStringLiteral("类型='原材料'");
    case 1003:
        return QStringLiteral("类型='配粉'");
    case 1004:
        return QStringLiteral("类型='配方'");
    case 1005:
        return QStringLiteral("(类型='原材料' or 类型='配粉')");
    default:
        return QStringLiteral("1=1");
    }
}

bool StorageLookups::listLookup(int operation,
                                const QString &column,
                                QStringList &list,
                                const QList<Element> &elements)
{
    QString doc;
    setOperation(doc, PublicFunction, operation);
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
    setOperation(doc, PublicFunction, operation);
    for (const Element &element : elements)
        ParamDoc::setParam(doc, element.name, element.value);
    return getRecordParams(doc, row);
}

bool StorageLookups::customerLookup(const QString &column, QStringList &list)
{
    return listLookup(400411, column, list, {{QStringLiteral("order"), clientState().customOrder}});
}

bool StorageLookups::getStoreHouseNames(QStringList &list)
{
    return listLookup(401001, QStringLiteral("仓库名"), list);
}

bool StorageLookups::getUnitNames(QStringList &list)
{
    return listLookup(400104, QStringLiteral("名称"), list);
}

bool StorageLookups::getMaterielFieldValues(QStringList &list, const QString &field)
{
    return cachedLookup(400206, QStringLiteral("物料"), field, list);
}

bool StorageLookups::getFinishedFieldValues(QStringList &list, const QString &field)
{
    return cachedLookup(400310, QStringLiteral("配方"), field, list);
}

bool StorageLookups::getFinanceFieldValues(QStringList &list, const QString &field)
{
    return cachedLookup(401200, QStringLiteral("收款"), field, list);
}

bool StorageLookups::getPaymentFieldValues(QStringList &list, const QString &field)
{
    return cachedLookup(401201, QStringLiteral("付款"), field, list);
}

bool StorageLookups::getSupplierNames(QStringList &list)
{
    return listLookup(400002, QStringLiteral("名称"), list);
}

bool StorageLookups::getSupplierPaymentValues(QStringList &list)
{
    return listLookup(400002, QStringLiteral("付款"), list);
}

bool StorageLookups::getSupplierInvoiceValues(QStringList &list)
{
    return listLookup(400002, QStringLiteral("发票"), list);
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
    return rowLookup(400105, {{QStringLiteral("名称"), name}}, row);
}

bool StorageLookups::findSupplier(const QString &name, QString &row)
{
    return rowLookup(400003, {{QStringLiteral("名称"), name}}, row);
}

bool StorageLookups::findCustomer(const QString &name, QString &row)
{
    return rowLookup(400412, {{QStringLiteral("名称"), name}}, row);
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

bool StorageLookups::findMateriel(const QString &key, int typeCode, bool byArticleNo, QString &row)
{
    return rowLookup(400207,
                     {{QStringLiteral("sKey"), key},
                      {QStringLiteral("condition"), materielTypeCondition(typeCode)},
                      {QStringLiteral("sField"),
                       byArticleNo ? QStringLiteral("货号") : QStringLiteral("物料编号")}},
                     row);
}

bool StorageLookups::findMaterielInStore(
    const QString &key, const QString &warehouse, int typeCode, bool byArticleNo, QString &row)
{
    return rowLookup(400208,
                     {{QStringLiteral("sKey"), key},
                      {QStringLiteral("condition"), materielTypeCondition(typeCode)},
                      {QStringLiteral("sField"),
                       byArticleNo ? QStringLiteral("货号") : QStringLiteral("a.物料编号")},
                      {QStringLiteral("仓库"), warehouse}},
                     row);
}

bool StorageLookups::findFinished(const QString &key, bool byColourNo, QString &row)
{
    return rowLookup(400313,
                     {{QStringLiteral("sKey"), key},
                      {QStringLiteral("sField"),
                       byColourNo ? QStringLiteral("色粉编号") : QStringLiteral("物料编号")}},
                     row);
}

bool StorageLookups::findProduction(const QString &orderNo, QString &row)
{
    return rowLookup(400517, {{QStringLiteral("sKey"), orderNo}}, row);
}

bool StorageLookups::findDeliveryLine(const QString &deliveryNo,
                                      const QString &articleNo,
                                      QString &row)
{
    return rowLookup(
        400721,
        {{QStringLiteral("送货单号"), deliveryNo}, {QStringLiteral("货号"), articleNo}},
        row);
}

bool StorageLookups::findPurchaseLine(const QString &receiptNo,
                                      const QString &articleNo,
                                      QString &row)
{
    return rowLookup(400823,
                     {{QStringLiteral("进仓单号"), receiptNo}, {QStringLiteral("货号"), articleNo}},
                     row);
}

bool StorageLookups::nextNumber(QString &doc, int functionCode, QString &number)
{
    ParamDoc::setParam(doc, QStringLiteral("ifunction"), functionCode);
    ParamDoc::setParam(doc, QStringLiteral("Checked"), ClientUtil::autoNumberChecked(functionCode));
    QString reply;
    if (!processOperation(PublicFunction, 200205, doc, reply))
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
    return rowLookup(
        400619, {{QStringLiteral("客户"), customer}, {QStringLiteral("货号"), articleNo}}, row);
}

bool StorageLookups::findLastDeliveryPrice(const QString &articleNo,
                                           const QString &customer,
                                           const QString &warehouse,
                                           QString &row)
{
    return rowLookup(401129,
                     {{QStringLiteral("sKey"), ClientUtil::makeLikePattern(QString())},
                      {QStringLiteral("货号"), articleNo},
                      {QStringLiteral("客户"), customer},
                      {QStringLiteral("仓库"), warehouse}},
                     row);
}

bool StorageLookups::findSupplierQuotePrice(const QString &articleNo,
                                            const QString &supplier,
                                            QString &row)
{
    return rowLookup(
        400928, {{QStringLiteral("供应商"), supplier}, {QStringLiteral("货号"), articleNo}}, row);
}

bool StorageLookups::findLastPurchasePrice(const QString &articleNo,
                                           const QString &supplier,
                                           QString &row)
{
    return rowLookup(401130,
                     {{QStringLiteral("sKey"), ClientUtil::makeLikePattern(QString())},
                      {QStringLiteral("货号"), articleNo},
                      {QStringLiteral("供应商"), supplier}},
                     row);
}

bool StorageLookups::finishedNumberExists(const QString &formulaNo)
{
    QString scratch;
    return rowLookup(400328, {{QStringLiteral("配方编号"), formulaNo}}, scratch);
}

bool StorageLookups::findReturnedPurchaseLine(const QString &line, const QString &returnNo)
{
    QString scratch;
    return rowLookup(
        400824,
        {{QStringLiteral("退货单号"), returnNo},
         {QStringLiteral("进仓单号"), ParamDoc::getParam(line, QStringLiteral("进仓单号"))},
         {QStringLiteral("物料编号"), ParamDoc::getParam(line, QStringLiteral("物料编号"))}},
        scratch);
}

bool StorageLookups::findReturnedDeliveryLine(const QString &line, const QString &returnNo)
{
    QString scratch;
    return rowLookup(
        400725,
        {{QStringLiteral("退货单号"), returnNo},
         {QStringLiteral("送货单号"), ParamDoc::getParam(line, QStringLiteral("送货单号"))},
         {QStringLiteral("物料编号"), ParamDoc::getParam(line, QStringLiteral("物料编号"))}},
        scratch);
}

bool StorageLookups::getFinishedStock(const QString &materialNo, double &stock)
{
    QString row;
    if (!rowLookup(400326, {{QStringLiteral("物料编号"), materialNo}}, row))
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
    if (!processOperation(PublicFunction, 400327, doc, reply))
        return false;
    QString formula;
    if (findFinished(ParamDoc::getParam(reply, QStringLiteral("物料编号")), false, formula)) {
        hint = QStringLiteral("退货单号:%1 色粉编号:%2")
                   .arg(ParamDoc::getParam(reply, QStringLiteral("退货单号")),
                        ParamDoc::getParam(formula, QStringLiteral("色粉编号")));
    }
    return true;
}
