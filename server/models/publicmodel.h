#pragma once

#include "tablemodel.h"

// Function 100012: services every session shares. Execute proposes document numbers, counts the
// stock alarms, finds a customer return of a formula and pops the synchronisation queue; Query
// serves the shared lookups (drop-down lists, pickers, price history). It checks no rights.
class PublicModel : public TableModel<PublicModel>
{
public:
    PublicModel();

    // A failing lookup is noted in the server log with the request, then reaches the session.
    void query(const Params &params, int &recordCount) override;

private:
    bool nextSerialNumber(const Params &params, QString &msg);
    bool countStockAlarms(const Params &params, QString &msg);
    bool popSynclog(const Params &params, QString &msg);
    bool findReturnForFormula(const Params &params, QString &msg);

    // Suppliers, customers, units and warehouses.
    void allSuppliers(const Params &params, int &recordCount);
    void supplierByName(const Params &params, int &recordCount);
    void searchSuppliers(const Params &params, int &recordCount);
    void allUnits(const Params &params, int &recordCount);
    void unitByName(const Params &params, int &recordCount);
    void allCustomers(const Params &params, int &recordCount);
    void customerByName(const Params &params, int &recordCount);
    void searchCustomers(const Params &params, int &recordCount);
    void warehouseNames(const Params &params, int &recordCount);
    // Every row of a register table whose 名称 is the request's, unpaged.
    void rowsNamed(const Params &params, int &recordCount, const QString &table);

    // Distinct values of a column, for typing aids.
    void materialValues(const Params &params, int &recordCount);
    void formulaValues(const Params &params, int &recordCount);
    void receiptValues(const Params &params, int &recordCount);
    void paymentValues(const Params &params, int &recordCount);
    void distinctValues(const Params &params, const QString &table);

    // Materials, stock and formulas.
    void findMaterial(const Params &params, int &recordCount);
    void findMaterialInStore(const Params &params, int &recordCount);
    void pickMaterial(const Params &params, int &recordCount);
    void largestStock(const Params &params, int &recordCount);
    void materialOfArticle(const Params &params, int &recordCount);
    void findFormula(const Params &params, int &recordCount);
    void formulaLinesOf(const Params &params, int &recordCount);
    void pickFormula(const Params &params, int &recordCount);

    // Production orders.
    void pickProduction(const Params &params, int &recordCount);
    void productionWithFormula(const Params &params, int &recordCount);
    void customerProductions(const Params &params, int &recordCount);

    // Quotes and price history.
    void quoteLines(const Params &params, int &recordCount);
    void latestQuote(const Params &params, int &recordCount);
    void supplierQuoteLines(const Params &params, int &recordCount);
    void latestSupplierQuote(const Params &params, int &recordCount);
    void latestDeliveredPrice(const Params &params, int &recordCount);
    void latestPurchasePrice(const Params &params, int &recordCount);

    // Deliveries and purchase receipts.
    void pickDeliveryLine(const Params &params, int &recordCount);
    void deliveryLines(const Params &params, int &recordCount);
    void otherCustomerReturn(const Params &params, int &recordCount);
    void pickReceiptLine(const Params &params, int &recordCount);
    void receiptLines(const Params &params, int &recordCount);
    void otherSupplierReturn(const Params &params, int &recordCount);
};
