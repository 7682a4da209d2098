/*
 * Looks up lists, single records and next numbers through the shared function of the server. Most
 * public methods only choose an operation and its elements and leave the rest to a helper:
 * listLookup reads one column into a list, cachedLookup does the same but keeps the answer in
 * clientState().lookupCache, and rowLookup fetches a record as parameter text, to be read with
 * ParamDoc::getParam. The document numbers and the return hint call processOperation themselves,
 * because they read their values straight from the reply.
 */
#include "storagelookups.h"

#include "clientstate.h"
#include "clientutil.h"
#include "lookupreplies.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "protocol.h"

using namespace Common;

namespace Client {

using namespace Protocol;
namespace Doc = Common::Docs;

namespace {

// The prefix keeps equal field names of different sources apart in the one cache: 类型 becomes 物料类型
// for materials and 配方类型 for formulas.
QString cacheKey(const QString &prefix, const QString &field)
{
    return prefix + field;
}

} // namespace

// Turns the kinds into the condition text that the material searches send. The texts compare with
// the stored type names, so they must match these exactly. All leaves the switch and gets a
// condition that holds for every row.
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

// Sends the operation with the given elements and collects the values of one column. The same
// operation can serve several lists, as with the suppliers, where only the column differs.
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
    // A reference, so that setParam below writes into the shared state and not into a copy.
    QString &cache = clientState().lookupCache;
    const QString key = cacheKey(prefix, field);
    if (ParamDoc::hasParamValue(cache, key)) {
        // A hit replaces the caller's list and sends no request. SkipEmptyParts makes an empty
        // stored text an empty list; without it the list would hold one empty entry.
        list = ParamDoc::getParam(cache, key).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return true;
    }
    // Only a successful answer is kept: a failed one would leave the list empty for the run.
    if (!listLookup(operation, field, list, {{QStringLiteral("字段"), field}}))
        return false;
    // The separator must be the one that the split above uses, and no value may contain it: "A"
    // and "B" are stored as two lines and come back as two entries. The stored list is served
    // until lookupCache itself changes.
    ParamDoc::setParam(cache, key, list.join(QLatin1Char('\n')));
    return true;
}

// Fetches one record. The row holds its columns as parameter text, and callers take single values
// from it by column name.
bool StorageLookups::rowLookup(int operation, const QList<Element> &elements, QString &row)
{
    QString doc;
    setOperation(doc, Function::Shared, operation);
    for (const Element &element : elements)
        ParamDoc::setParam(doc, element.name, element.value);
    return getRecordParams(doc, row);
}

// The one place where customer lists are asked for, so that names, salesmen, check days, payment
// and invoice values are all requested with the same order setting.
bool StorageLookups::customerLookup(const QString &column, QStringList &list)
{
    return listLookup(SharedOp::AllCustomers,
                      column,
                      list,
                      {{QStringLiteral("order"), clientState().customOrder}});
}

bool StorageLookups::getStoreHouseNames(QStringList &list)
{
    return listLookup(SharedOp::WarehouseNames, Lookups::Warehouse::Name, list);
}

bool StorageLookups::getUnitNames(QStringList &list)
{
    return listLookup(SharedOp::AllUnits, Lookups::Unit::Name, list);
}

bool StorageLookups::getMaterielFieldValues(QStringList &list, const QString &field)
{
    // The field has three uses here: it is sent as 字段, names the column to read and forms the
    // cache key together with the prefix. The three methods below work the same way, each with its
    // own operation and prefix.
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
    return listLookup(SharedOp::AllSuppliers, Lookups::Supplier::Name, list);
}

bool StorageLookups::getSupplierPaymentValues(QStringList &list)
{
    // Asks for the suppliers again and reads another column; these lists are not cached, so each
    // call is a request.
    return listLookup(SharedOp::AllSuppliers, Lookups::Supplier::Payment, list);
}

bool StorageLookups::getSupplierInvoiceValues(QStringList &list)
{
    return listLookup(SharedOp::AllSuppliers, Lookups::Supplier::Invoice, list);
}

bool StorageLookups::getCustomerNames(QStringList &list)
{
    return customerLookup(Lookups::Customer::Name, list);
}

bool StorageLookups::getCustomerSalesmen(QStringList &list)
{
    return customerLookup(Lookups::Customer::Salesman, list);
}

bool StorageLookups::getCustomerCheckDays(QStringList &list)
{
    return customerLookup(Lookups::Customer::CheckDay, list);
}

bool StorageLookups::getCustomerPaymentValues(QStringList &list)
{
    return customerLookup(Lookups::Customer::Payment, list);
}

bool StorageLookups::getCustomerInvoiceValues(QStringList &list)
{
    return customerLookup(Lookups::Customer::Invoice, list);
}

bool StorageLookups::findUnit(const QString &name, QString &row)
{
    return rowLookup(SharedOp::UnitByName, {{Lookups::Unit::Name, name}}, row);
}

bool StorageLookups::findSupplier(const QString &name, QString &row)
{
    return rowLookup(SharedOp::SupplierByName, {{Lookups::Supplier::Name, name}}, row);
}

bool StorageLookups::findCustomer(const QString &name, QString &row)
{
    return rowLookup(SharedOp::CustomerByName, {{Lookups::Customer::Name, name}}, row);
}

bool StorageLookups::supplierExists(const QString &name)
{
    // Only the success of the lookup matters here; the record itself is dropped.
    QString scratch;
    return findSupplier(name, scratch);
}

bool StorageLookups::customerExists(const QString &name)
{
    QString scratch;
    return findCustomer(name, scratch);
}

// Searches by article number or by material number. The chosen column's name travels as the value
// of sField, the key separately. With kinds Premixes and byArticleNo true, the condition is
// 类型='配粉' and sField names the Code column.
bool StorageLookups::findMateriel(const QString &key, Kinds kinds, bool byArticleNo, QString &row)
{
    return rowLookup(SharedOp::FindMaterial,
                     {{Protocol::Element::SearchKey, key},
                      {QStringLiteral("condition"), materielTypeCondition(kinds)},
                      {QStringLiteral("sField"),
                       byArticleNo ? Lookups::Material::Code.name : Lookups::Material::Id.name}},
                     row);
}

bool StorageLookups::findMaterielInStore(
    const QString &key, const QString &warehouse, Kinds kinds, bool byArticleNo, QString &row)
{
    // Like findMateriel, but limited to one warehouse. The material number is qualified with "a."
    // in this search, so the two methods cannot share their sField text.
    return rowLookup(SharedOp::FindMaterialInStore,
                     {{Protocol::Element::SearchKey, key},
                      {QStringLiteral("condition"), materielTypeCondition(kinds)},
                      {QStringLiteral("sField"),
                       byArticleNo ? Lookups::Material::Code.name : QStringLiteral("a.物料编号")},
                      {Lookups::Material::Warehouse, warehouse}},
                     row);
}

// Chooses the column as findMateriel does, but sends no condition on the kind.
bool StorageLookups::findFinished(const QString &key, bool byColourNo, QString &row)
{
    return rowLookup(SharedOp::FindFormula,
                     {{Protocol::Element::SearchKey, key},
                      {QStringLiteral("sField"),
                       byColourNo ? Lookups::Formula::Code.name : Lookups::Formula::Id.name}},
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
    // The delivery number and the article number together pick the line; the article goes under
    // the material's Code column.
    return rowLookup(SharedOp::DeliveryLines,
                     {{Doc::Delivery::Number, deliveryNo}, {Lookups::Material::Code, articleNo}},
                     row);
}

bool StorageLookups::findPurchaseLine(const QString &receiptNo,
                                      const QString &articleNo,
                                      QString &row)
{
    return rowLookup(
        SharedOp::ReceiptLines,
        {{Doc::PurchaseReceipt::Number, receiptNo}, {Lookups::Material::Code, articleNo}},
        row);
}

// Completes the caller's document and asks for the next number. The document comes in by reference
// so that a caller can put further elements into it first, as getCustomerAutoNumber does. The
// number is written only on success; after a failure it keeps its old value.
bool StorageLookups::nextNumber(QString &doc, int functionCode, QString &number)
{
    ParamDoc::setParam(doc, QStringLiteral("ifunction"), functionCode);
    // The automatic numbering setting is looked up for the same function code that the request
    // names.
    ParamDoc::setParam(doc, QStringLiteral("Checked"), ClientUtil::autoNumberChecked(functionCode));
    QString reply;
    if (!processOperation(Function::Shared, SharedOp::NextSerialNumber, doc, reply))
        return false;
    number = ParamDoc::getParam(reply, Lookups::NextNumber::Number);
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
    // Has to be in the document before nextNumber sends it.
    ParamDoc::setParam(doc, QStringLiteral("Custmer"), customer);
    return nextNumber(doc, functionCode, number);
}

bool StorageLookups::findQuotePrice(const QString &articleNo, const QString &customer, QString &row)
{
    return rowLookup(SharedOp::LatestQuote,
                     {{Doc::Quote::Customer, customer}, {Lookups::Material::Code, articleNo}},
                     row);
}

// Narrows the search by article, customer and warehouse; findLastPurchasePrice, its counterpart
// for suppliers, takes no warehouse.
bool StorageLookups::findLastDeliveryPrice(const QString &articleNo,
                                           const QString &customer,
                                           const QString &warehouse,
                                           QString &row)
{
    return rowLookup(SharedOp::LatestDeliveredPrice,
                     {{Protocol::Element::SearchKey, ClientUtil::makeLikePattern(QString())},
                      {Lookups::Material::Code, articleNo},
                      {Doc::Delivery::Customer, customer},
                      {Doc::Delivery::Warehouse, warehouse}},
                     row);
}

bool StorageLookups::findSupplierQuotePrice(const QString &articleNo,
                                            const QString &supplier,
                                            QString &row)
{
    return rowLookup(
        SharedOp::LatestSupplierQuote,
        {{Doc::SupplierQuote::Supplier, supplier}, {Lookups::Material::Code, articleNo}},
        row);
}

bool StorageLookups::findLastPurchasePrice(const QString &articleNo,
                                           const QString &supplier,
                                           QString &row)
{
    return rowLookup(SharedOp::LatestPurchasePrice,
                     {{Protocol::Element::SearchKey, ClientUtil::makeLikePattern(QString())},
                      {Lookups::Material::Code, articleNo},
                      {Doc::PurchaseReceipt::Supplier, supplier}},
                     row);
}

bool StorageLookups::finishedNumberExists(const QString &formulaNo)
{
    // The answer lies in whether a record is found, so its content is not passed on.
    QString scratch;
    return rowLookup(
        SharedOp::MaterialOfArticle, {{QStringLiteral("配方编号"), formulaNo}}, scratch);
}

// The line is parameter text and must carry the receipt number and the item, which are read from
// it here; the number of the return is not taken from the line but given by the caller. True when
// a record is found.
bool StorageLookups::findReturnedPurchaseLine(const QString &line, const QString &returnNo)
{
    QString scratch;
    return rowLookup(
        SharedOp::OtherSupplierReturn,
        {{Doc::SupplierReturn::Number, returnNo},
         {Doc::SupplierReturn::Receipt, ParamDoc::getParam(line, Doc::SupplierReturn::Receipt)},
         {Doc::StockLine::Item, ParamDoc::getParam(line, Doc::StockLine::Item)}},
        scratch);
}

// The counterpart for customer returns: the line must carry the delivery number in place of the
// receipt number.
bool StorageLookups::findReturnedDeliveryLine(const QString &line, const QString &returnNo)
{
    QString scratch;
    return rowLookup(
        SharedOp::OtherCustomerReturn,
        {{Doc::CustomerReturn::Number, returnNo},
         {Doc::CustomerReturn::Delivery, ParamDoc::getParam(line, Doc::CustomerReturn::Delivery)},
         {Doc::StockLine::Item, ParamDoc::getParam(line, Doc::StockLine::Item)}},
        scratch);
}

// True means that a record was found, not that stock was set: a stock text that is no number
// leaves the variable as it was. Callers should therefore give it a value beforehand.
bool StorageLookups::getFinishedStock(const QString &materialNo, double &stock)
{
    QString row;
    if (!rowLookup(SharedOp::LargestStock, {{Doc::StockLine::Item, materialNo}}, row))
        return false;
    bool ok = false;
    const double value
        = NumberText::toDouble(ParamDoc::getParam(row, Lookups::LargestStock::Stock), &ok);
    if (ok)
        stock = value;
    return true;
}

// Works in two steps: the first request finds a return for the material number, the second reads
// the formula that this return names, to get its code. The hint is written only when both succeed,
// but the result is true as soon as the first has, so an unchanged hint is possible with true.
bool StorageLookups::getFinishedReturnHint(const QString &materialNo, QString &hint)
{
    QString doc;
    // Request and reply use the same element name: here it carries the number asked for, in the
    // reply the formula to look up.
    ParamDoc::setParam(doc, Lookups::ReturnForFormula::Formula, materialNo);
    QString reply;
    if (!processOperation(Function::Shared, SharedOp::FindReturnForFormula, doc, reply))
        return false;
    QString formula;
    // False searches by the formula's Id column and not by its colour number.
    if (findFinished(
            ParamDoc::getParam(reply, Lookups::ReturnForFormula::Formula), false, formula)) {
        // Both values go into one arg call, so a "%2" inside the return number is not taken for a
        // placeholder. Return TH5 with code R12 gives "退货单号:TH5 色粉编号:R12".
        hint = QStringLiteral("退货单号:%1 色粉编号:%2")
                   .arg(ParamDoc::getParam(reply, Lookups::ReturnForFormula::Return),
                        ParamDoc::getParam(formula, Lookups::Formula::Code));
    }
    return true;
}

} // namespace Client
