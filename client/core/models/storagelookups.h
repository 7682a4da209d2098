#pragma once

#include "clientmodel.h"

#include <QList>
#include <QVariant>

namespace Client {

// The shared lookups: names and distinct values for combo boxes, one record by its key as a
// parameter document (a row document: one element per non-null column), proposed prices from
// earlier documents, and the next document number. A client model of its own, held by the
// screens and dialogs that look things up beside the model of their data kind. List lookups
// append to the caller's list and answer whether the column came back with rows; row lookups
// answer whether a row came back. Nothing here shows a message but a refused query (which the
// transport shows).
class StorageLookups : public ClientModel
{
public:
    // The kinds of material that a material lookup finds.
    enum class Kinds { RawMaterials, Premixes, Formulas, RawMaterialsAndPremixes, All };
    // The type condition of material lookups of those kinds.
    static QString materielTypeCondition(Kinds kinds);

    bool getStoreHouseNames(QStringList &list); // default warehouse first
    bool getUnitNames(QStringList &list);       // default unit first

    // Distinct values of a column, asked once per run: later calls replace list by the values
    // kept from the first successful answer.
    bool getMaterielFieldValues(QStringList &list, const QString &field);
    bool getFinishedFieldValues(QStringList &list, const QString &field);
    bool getFinanceFieldValues(QStringList &list, const QString &field);
    bool getPaymentFieldValues(QStringList &list, const QString &field);

    bool getSupplierNames(QStringList &list);
    bool getSupplierPaymentValues(QStringList &list);
    bool getSupplierInvoiceValues(QStringList &list);
    // Customers by name, or the most recently changed first with the CustomOrder setting.
    bool getCustomerNames(QStringList &list);
    bool getCustomerSalesmen(QStringList &list);
    bool getCustomerCheckDays(QStringList &list);
    bool getCustomerPaymentValues(QStringList &list);
    bool getCustomerInvoiceValues(QStringList &list);

    bool findUnit(const QString &name, QString &row);
    bool findSupplier(const QString &name, QString &row);
    bool findCustomer(const QString &name, QString &row);
    bool supplierExists(const QString &name);
    bool customerExists(const QString &name);
    bool findMateriel(const QString &key, Kinds kinds, bool byArticleNo, QString &row);
    bool findMaterielInStore(
        const QString &key, const QString &warehouse, Kinds kinds, bool byArticleNo, QString &row);
    bool findFinished(const QString &key, bool byColourNo, QString &row);
    bool findProduction(const QString &orderNo, QString &row);
    bool findDeliveryLine(const QString &deliveryNo, const QString &articleNo, QString &row);
    bool findPurchaseLine(const QString &receiptNo, const QString &articleNo, QString &row);

    // The next document number of the kind; number is unchanged on refusal.
    bool getAutoNumber(int functionCode, QString &number);
    bool getCustomerAutoNumber(int functionCode, const QString &customer, QString &number);

    bool findQuotePrice(const QString &articleNo, const QString &customer, QString &row);
    bool findLastDeliveryPrice(const QString &articleNo,
                               const QString &customer,
                               const QString &warehouse,
                               QString &row);
    bool findSupplierQuotePrice(const QString &articleNo, const QString &supplier, QString &row);
    bool findLastPurchasePrice(const QString &articleNo, const QString &supplier, QString &row);

    bool finishedNumberExists(const QString &formulaNo);
    // Whether another return already holds the receipt (delivery) line named in the line document.
    bool findReturnedPurchaseLine(const QString &line, const QString &returnNo);
    bool findReturnedDeliveryLine(const QString &line, const QString &returnNo);
    // The largest positive stock of the article in any warehouse.
    bool getFinishedStock(const QString &materialNo, double &stock);
    // "退货单号:<return> 色粉编号:<formula number>" of a customer return whose product uses only
    // materials of this formula; answers the server's flag.
    bool getFinishedReturnHint(const QString &materialNo, QString &hint);

private:
    struct Element
    {
        QString name;
        QVariant value;
    };
    bool listLookup(int operation,
                    const QString &column,
                    QStringList &list,
                    const QList<Element> &elements = {});
    bool
    cachedLookup(int operation, const QString &prefix, const QString &field, QStringList &list);
    bool rowLookup(int operation, const QList<Element> &elements, QString &row);
    bool customerLookup(const QString &column, QStringList &list);
    // Sends the numbering request doc (kind and flag added here); on true number is the reply's.
    bool nextNumber(QString &doc, int functionCode, QString &number);
};

} // namespace Client
