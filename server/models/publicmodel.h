#pragma once

#include "tablemodel.h"

namespace Server {

// Function 100012: services every session shares. Execute proposes document numbers, counts the
// stock alarms, finds a customer return of a formula and pops the synchronisation queue; Query
// serves the shared lookups (drop-down lists, pickers, price history). It checks no rights.
class PublicModel : public TableModel<PublicModel>
{
public:
    PublicModel();

    // A failing lookup is noted in the server log with the request, then reaches the session.
    void query(const Common::Params &params, int &recordCount) override;

private:
    bool nextSerialNumber(const Common::Params &params, QString &msg);
    bool countStockAlarms(const Common::Params &params, QString &msg);
    bool popSynclog(const Common::Params &params, QString &msg);
    bool findReturnForFormula(const Common::Params &params, QString &msg);

    // Suppliers, customers, units and warehouses.
    void allSuppliers(const Common::Params &params, int &recordCount);
    void supplierByName(const Common::Params &params, int &recordCount);
    void searchSuppliers(const Common::Params &params, int &recordCount);
    void allUnits(const Common::Params &params, int &recordCount);
    void unitByName(const Common::Params &params, int &recordCount);
    void allCustomers(const Common::Params &params, int &recordCount);
    void customerByName(const Common::Params &params, int &recordCount);
    void searchCustomers(const Common::Params &params, int &recordCount);
    void warehouseNames(const Common::Params &params, int &recordCount);
    // Every row of a register table whose 名称 is the request's, unpaged.
    void rowsNamed(const Common::Params &params, int &recordCount, const QString &table);

    // Distinct values of a column, for typing aids.
    void materialValues(const Common::Params &params, int &recordCount);
    void formulaValues(const Common::Params &params, int &recordCount);
    void receiptValues(const Common::Params &params, int &recordCount);
    void paymentValues(const Common::Params &params, int &recordCount);
    void distinctValues(const Common::Params &params, const QString &table);

    // Materials, stock and formulas.
    void findMaterial(const Common::Params &params, int &recordCount);
    void findMaterialInStore(const Common::Params &params, int &recordCount);
    void pickMaterial(const Common::Params &params, int &recordCount);
    void largestStock(const Common::Params &params, int &recordCount);
    void materialOfArticle(const Common::Params &params, int &recordCount);
    void findFormula(const Common::Params &params, int &recordCount);
    void formulaLinesOf(const Common::Params &params, int &recordCount);
    void pickFormula(const Common::Params &params, int &recordCount);

    // Production orders.
    void pickProduction(const Common::Params &params, int &recordCount);
    void productionWithFormula(const Common::Params &params, int &recordCount);
    void customerProductions(const Common::Params &params, int &recordCount);

    // Quotes and price history.
    void quoteLines(const Common::Params &params, int &recordCount);
    void latestQuote(const Common::Params &params, int &recordCount);
    void supplierQuoteLines(const Common::Params &params, int &recordCount);
    void latestSupplierQuote(const Common::Params &params, int &recordCount);
    void latestDeliveredPrice(const Common::Params &params, int &recordCount);
    void latestPurchasePrice(const Common::Params &params, int &recordCount);

    // Deliveries and purchase receipts.
    void pickDeliveryLine(const Common::Params &params, int &recordCount);
    void deliveryLines(const Common::Params &params, int &recordCount);
    void otherCustomerReturn(const Common::Params &params, int &recordCount);
    void pickReceiptLine(const Common::Params &params, int &recordCount);
    void receiptLines(const Common::Params &params, int &recordCount);
    void otherSupplierReturn(const Common::Params &params, int &recordCount);
};

} // namespace Server
