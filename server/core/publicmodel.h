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
    void query(const QString &params, int &recordCount) override;

private:
    bool nextSerialNumber(const QString &params, QString &msg);
    bool countStockAlarms(const QString &params, QString &msg);
    bool popSynclog(const QString &params, QString &msg);
    bool findReturnForFormula(const QString &params, QString &msg);

    // Suppliers, customers, units and warehouses.
    void allSuppliers(const QString &params, int &recordCount);
    void supplierByName(const QString &params, int &recordCount);
    void searchSuppliers(const QString &params, int &recordCount);
    void allUnits(const QString &params, int &recordCount);
    void unitByName(const QString &params, int &recordCount);
    void allCustomers(const QString &params, int &recordCount);
    void customerByName(const QString &params, int &recordCount);
    void searchCustomers(const QString &params, int &recordCount);
    void warehouseNames(const QString &params, int &recordCount);
    // Every row of a register table whose 名称 is the request's, unpaged.
    void rowsNamed(const QString &params, int &recordCount, const QString &table);

    // Distinct values of a column, for typing aids.
    void materialValues(const QString &params, int &recordCount);
    void formulaValues(const QString &params, int &recordCount);
    void receiptValues(const QString &params, int &recordCount);
    void paymentValues(const QString &params, int &recordCount);
    void distinctValues(const QString &params, const QString &table);

    // Materials, stock and formulas.
    void findMaterial(const QString &params, int &recordCount);
    void findMaterialInStore(const QString &params, int &recordCount);
    void pickMaterial(const QString &params, int &recordCount);
    void largestStock(const QString &params, int &recordCount);
    void materialOfArticle(const QString &params, int &recordCount);
    void findFormula(const QString &params, int &recordCount);
    void formulaLinesOf(const QString &params, int &recordCount);
    void pickFormula(const QString &params, int &recordCount);

    // Production orders.
    void pickProduction(const QString &params, int &recordCount);
    void productionWithFormula(const QString &params, int &recordCount);
    void customerProductions(const QString &params, int &recordCount);

    // Quotes and price history.
    void quoteLines(const QString &params, int &recordCount);
    void latestQuote(const QString &params, int &recordCount);
    void supplierQuoteLines(const QString &params, int &recordCount);
    void latestSupplierQuote(const QString &params, int &recordCount);
    void latestDeliveredPrice(const QString &params, int &recordCount);
    void latestPurchasePrice(const QString &params, int &recordCount);

    // Deliveries and purchase receipts.
    void pickDeliveryLine(const QString &params, int &recordCount);
    void deliveryLines(const QString &params, int &recordCount);
    void otherCustomerReturn(const QString &params, int &recordCount);
    void pickReceiptLine(const QString &params, int &recordCount);
    void receiptLines(const QString &params, int &recordCount);
    void otherSupplierReturn(const QString &params, int &recordCount);
};
