/*
 * Sends every list, query and lookup of the server's models to the test databases and checks that
 * the replies hold the columns the client declares. One table of requests, built in replies(),
 * serves both tests. The first compares the table with the operations that the model registry
 * reports, so that a query without a row is noticed. The second runs each row on each kind of
 * database, logs in through a fixture, sends the request and looks up every declared column in the
 * reply by name. A new query therefore needs a row in the table before this test passes again.
 */
#include "fields.h"
#include "loggedinfixture.h"
#include "lookupreplies.h"
#include "modelregistry.h"
#include "queryreplies.h"
#include "registerreplies.h"
#include "testdatabase.h"

#include <QSet>
#include <QTest>

using namespace Common;
using namespace Common::Protocol;

using namespace Qt::Literals::StringLiterals;

// Both types are cells of the data table further down, and QTest::addColumn and QFETCH handle only
// types known to Qt's meta-type system.
Q_DECLARE_METATYPE(ClientRequest::Values)
Q_DECLARE_METATYPE(Common::FieldList)

namespace {

// One list, query or lookup of a model: its request and the reply columns the client reads.
struct Reply
{
    // Becomes part of the row's tag in the test output, together with the kind of database, so it
    // should tell the row apart from the others.
    const char *name;
    // The code under which the model registry knows the model. It has to equal a value of
    // functionCodes() for the row to count as a listing.
    int function;
    // The operation within that model. Numbers are compared only together with the function, so
    // two models may use the same one.
    int operation;
    // What this request needs beyond the search key and record offset, which the test puts in
    // front of every row's values. Empty when those two are enough.
    ClientRequest::Values values;
    // The columns that must be present. An empty list asks only that the call succeeds and answers
    // at least one field, for replies where no fixed declaration is checked.
    FieldList columns;
};

// Hands out a reference to one list that both tests walk, so the completeness check and the column
// check cannot work from different rows.
const QList<Reply> &replies()
{
    // Filled by the lambda at the first call, when main is already running. The column lists taken
    // from the headers are thus read after static initialisation, whatever the order in which the
    // files were initialised.
    static const QList<Reply> all = [] {
        namespace F = Function;
        namespace S = SharedOp;
        const int Sh = Function::Shared;
        // The filter shared by the quote, price and document line lookups. The checks look at the
        // reply's fields and do not count its rows, so no record with the value A has to exist for
        // them.
        const ClientRequest::Values article{{u"货号"_s, u"A"_s}};
        // A pair of function and operation may stand here more than once with other values:
        // AllCustomers is asked with and without its order value, since a different value can lead
        // to a different statement. Where a declared list lacks the key column, the row adds it in
        // front with FieldList + so that the key is checked as well.
        return QList<Reply>{
            {"units", Sh, S::AllUnits, {}, Lookups::Unit::Columns},
            {"unit by name", Sh, S::UnitByName, {{u"名称"_s, u"克"_s}}, Lookups::Unit::Columns},
            {"warehouse names", Sh, S::WarehouseNames, {}, Lookups::Warehouse::Columns},
            {"suppliers", Sh, S::AllSuppliers, {}, Lookups::Supplier::Columns},
            {"supplier by name", Sh, S::SupplierByName, {}, Lookups::Supplier::Columns},
            {"search suppliers", Sh, S::SearchSuppliers, {}, Lookups::SupplierSearch::Columns},
            {"customers", Sh, S::AllCustomers, {}, Lookups::Customer::Columns},
            {"customers by use",
             Sh,
             S::AllCustomers,
             {{u"order"_s, true}},
             Lookups::Customer::Columns},
            {"customer by name", Sh, S::CustomerByName, {}, Lookups::Customer::Columns},
            {"search customers", Sh, S::SearchCustomers, {}, Lookups::CustomerSearch::Columns},
            {"material values", Sh, S::MaterialValues, {{u"字段"_s, u"分类"_s}}, {}},
            {"formula values", Sh, S::FormulaValues, {{u"字段"_s, u"分类"_s}}, {}},
            {"receipt values", Sh, S::ReceiptValues, {{u"字段"_s, u"收款人"_s}}, {}},
            {"payment values", Sh, S::PaymentValues, {{u"字段"_s, u"付款人"_s}}, {}},
            {"find material",
             Sh,
             S::FindMaterial,
             {{u"condition"_s, u"1=1"_s}, {u"sField"_s, u"货号"_s}},
             Lookups::Material::Columns},
            {"find material in store",
             Sh,
             S::FindMaterialInStore,
             {{u"condition"_s, u"1=1"_s}, {u"sField"_s, u"物料编号"_s}},
             Lookups::Material::InStore},
            {"material of article", Sh, S::MaterialOfArticle, {}, Lookups::Material::Columns},
            {"pick material", Sh, S::PickMaterial, {}, Lookups::MaterialPick::Columns},
            {"largest stock", Sh, S::LargestStock, {}, Lookups::LargestStock::Columns},
            {"find formula",
             Sh,
             S::FindFormula,
             {{u"sField"_s, u"色粉编号"_s}},
             Lookups::Formula::Columns},
            {"formula lines of", Sh, S::FormulaLinesOf, {{u"sField"_s, u"货号"_s}}, {}},
            {"pick formula", Sh, S::PickFormula, {}, Lookups::Formula::Columns},
            {"pick production", Sh, S::PickProduction, {}, Lookups::ProductionPick::Columns},
            {"production with formula",
             Sh,
             S::ProductionWithFormula,
             {},
             Lookups::Production::Columns},
            {"customer productions",
             Sh,
             S::CustomerProductions,
             {},
             Lookups::CustomerProduction::Columns},
            {"quote lines", Sh, S::QuoteLines, article, Lookups::QuotePick::Columns},
            {"latest quote", Sh, S::LatestQuote, article, Lookups::LatestPrice::Columns},
            {"supplier quote lines",
             Sh,
             S::SupplierQuoteLines,
             article,
             Lookups::QuotePick::Columns},
            {"latest supplier quote",
             Sh,
             S::LatestSupplierQuote,
             article,
             Lookups::LatestPrice::Columns},
            {"latest delivered price",
             Sh,
             S::LatestDeliveredPrice,
             article,
             Lookups::LatestPrice::Columns},
            {"latest purchase price",
             Sh,
             S::LatestPurchasePrice,
             article,
             Lookups::LatestPrice::Columns},
            {"pick delivery line", Sh, S::PickDeliveryLine, {}, Lookups::LinePick::Columns},
            {"delivery lines", Sh, S::DeliveryLines, article, Lookups::DocumentLine::Columns},
            {"other customer return", Sh, S::OtherCustomerReturn, {}, {}},
            {"pick receipt line", Sh, S::PickReceiptLine, {}, Lookups::LinePick::Columns},
            {"receipt lines", Sh, S::ReceiptLines, article, Lookups::ReceiptLine::Columns},
            {"other supplier return", Sh, S::OtherSupplierReturn, {}, {}},
            {"user log", F::System, SystemOp::SearchUserLog, {}, Registers::UserLog::Columns},
            {"company", F::System, SystemOp::ListCompany, {}, {}},
            {"rights catalogue",
             F::Accounts,
             AccountsOp::RightsCatalogue,
             {},
             Registers::RightsCatalogue::Columns},
            {"account names",
             F::Accounts,
             AccountsOp::AccountNames,
             {},
             Registers::AccountNames::Columns},
            {"account rights",
             F::Accounts,
             AccountsOp::AccountRights,
             {{Registers::Account::Name, u"system"_s}},
             Registers::AccountRights::Columns},
            {"units list", F::Units, Op::List, {}, Registers::Unit::All},
            {"warehouses list", F::Warehouses, Op::List, {}, Registers::Warehouse::All},
            {"customers list", F::Customers, Op::List, {}, Lookups::Customer::Columns},
            {"suppliers list", F::Suppliers, Op::List, {}, Lookups::Supplier::Columns},
            {"raw materials list",
             F::RawMaterials,
             Op::List,
             {},
             FieldList{Registers::Materiel::Id} + Registers::Materiel::All},
            {"premixes list",
             F::Premixes,
             Op::List,
             {},
             FieldList{Registers::Premix::Id} + Registers::Premix::All},
            {"premix making list", F::PremixMaking, Op::List, {}, Docs::PremixMaking::ListColumns},
            {"stock on hand", F::StockReports, StockReportOp::StockOnHand, {}, {}},
            {"stock receipts", F::StockReports, StockReportOp::Receipts, {}, {}},
            {"stock transfers", F::StockReports, StockReportOp::Transfers, {}, {}},
            {"stock write-offs", F::StockReports, StockReportOp::WriteOffs, {}, {}},
            {"premix use", F::StockReports, StockReportOp::PremixUse, {}, {}},
            {"stock movements", F::StockReports, StockReportOp::Movements, {}, {}},
            {"stock alarm",
             F::StockReports,
             StockReportOp::Alarm,
             {},
             Queries::StockAlarm::Columns},
            {"supplier statement", F::StockReports, StockReportOp::SupplierStatement, {}, {}},
            {"purchase receipts list",
             F::PurchaseReceipts,
             Op::List,
             {},
             Docs::PurchaseReceipt::ListColumns},
            {"purchase receipt lines",
             F::PurchaseReceipts,
             Op::Lines,
             {},
             Docs::PurchaseReceipt::LineColumns},
            {"stock transfers list",
             F::StockTransfers,
             Op::List,
             {},
             Docs::StockTransfer::ListColumns},
            {"stock transfer lines",
             F::StockTransfers,
             Op::Lines,
             {},
             Docs::StockTransfer::LineColumns},
            {"stocktakes list", F::Stocktakes, Op::List, {}, Docs::Stocktake::ListColumns},
            {"stock losses list", F::StockWriteOffs, Op::List, {}, Docs::StockLoss::ListColumns},
            {"stock loss lines", F::StockWriteOffs, Op::Lines, {}, Docs::StockLoss::LineColumns},
            {"formulas list", F::Formulas, Op::List, {}, {}},
            {"formula lines", F::Formulas, Op::Lines, {}, {}},
            {"formula history", F::Formulas, FormulaOp::History, {}, {}},
            {"formula copies list", F::FormulaCopies, Op::List, {}, {}},
            {"formula copy lines", F::FormulaCopies, Op::Lines, {}, {}},
            {"quotes list", F::CustomerQuotes, Op::List, {}, Docs::Quote::ListColumns},
            {"quote lines list", F::CustomerQuotes, Op::Lines, {}, Docs::Quote::LineColumns},
            {"quote statistics", F::CustomerQuotes, QuoteOp::Statistics, {}, {}},
            {"production list",
             F::Production,
             Op::List,
             {},
             Docs::ProductionOrder::ListColumns + Docs::ProductionOrder::BoardColumns},
            {"production lines", F::Production, Op::Lines, {}, Docs::ProductionOrder::LineColumns},
            {"production formula lines", F::Production, ProductionOp::FormulaLines, {}, {}},
            {"material use", F::Production, ProductionOp::MaterialUse, {}, {}},
            {"products", F::Production, ProductionOp::Products, {}, {}},
            {"finished stock", F::Production, ProductionOp::FinishedStock, {}, {}},
            {"production write-offs", F::Production, ProductionOp::WriteOffs, {}, {}},
            {"production cost", F::Production, ProductionOp::Cost, {}, {}},
            {"material use total", F::Production, ProductionOp::MaterialUseTotal, {}, {}},
            {"production losses list",
             F::ProductionWriteOffs,
             Op::List,
             {},
             Docs::ProductionLoss::ListColumns},
            {"production loss lines",
             F::ProductionWriteOffs,
             Op::Lines,
             {},
             Docs::ProductionLoss::LineColumns},
            {"deliveries list", F::Deliveries, Op::List, {}, Docs::Delivery::ListColumns},
            {"delivery lines list", F::Deliveries, Op::Lines, {}, Docs::Delivery::LineColumns},
            {"delivery statement", F::Deliveries, DeliveryOp::Statement, {}, {}},
            {"delivery profit", F::Deliveries, DeliveryOp::Profit, {}, {}},
            {"returned at cost", F::Deliveries, DeliveryOp::ReturnedAtCost, {}, {}},
            {"delivery summary", F::Deliveries, DeliveryOp::Summary, {}, {}},
            {"customer returns list",
             F::CustomerReturns,
             Op::List,
             {},
             Docs::CustomerReturn::ListColumns},
            {"customer return lines",
             F::CustomerReturns,
             Op::Lines,
             {},
             Docs::CustomerReturn::LineColumns},
            {"supplier returns list",
             F::SupplierReturns,
             Op::List,
             {},
             Docs::SupplierReturn::ListColumns},
            {"supplier return lines",
             F::SupplierReturns,
             Op::Lines,
             {},
             Docs::SupplierReturn::LineColumns},
            {"report headers list",
             F::ReportHeaders,
             Op::List,
             {},
             {Registers::ReportHeader::Id,
              Registers::ReportHeader::Title,
              Registers::ReportHeader::Content}},
            {"supplier quotes list",
             F::SupplierQuotes,
             Op::List,
             {},
             Docs::SupplierQuote::ListColumns},
            {"supplier quote lines list",
             F::SupplierQuotes,
             Op::Lines,
             {},
             Docs::SupplierQuote::LineColumns},
            {"supplier quote statistics", F::SupplierQuotes, QuoteOp::Statistics, {}, {}},
            {"invoice data list",
             F::InvoiceData,
             Op::List,
             {},
             FieldList{Registers::InvoiceData::Number} + Registers::InvoiceData::All},
            {"customer receipts list", F::CustomerReceipts, Op::List, {}, {}},
            {"customer receipt shares", F::CustomerReceipts, SettlementOp::Shares, {}, {}},
            {"open delivery lines", F::CustomerReceipts, SettlementOp::OpenLines, {}, {}},
            {"open deliveries",
             F::CustomerReceipts,
             SettlementOp::OpenDocuments,
             {},
             Queries::Settlements::OpenDeliveries},
            {"receivables",
             F::CustomerReceipts,
             SettlementOp::Balances,
             {},
             Queries::Settlements::Receivables},
            {"supplier payments list", F::SupplierPayments, Op::List, {}, {}},
            {"supplier payment shares", F::SupplierPayments, SettlementOp::Shares, {}, {}},
            {"open receipt lines", F::SupplierPayments, SettlementOp::OpenLines, {}, {}},
            {"open receipts",
             F::SupplierPayments,
             SettlementOp::OpenDocuments,
             {},
             Queries::Settlements::Payables},
            {"payables",
             F::SupplierPayments,
             SettlementOp::Balances,
             {},
             Queries::Settlements::Payables},
        };
    }();
    return all;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. columnsAnswered_data is no
// test by itself: it fills the table, and columnsAnswered then runs once for each row of it. A
// failure in everyQueryListed does not keep the column checks from running.
class ReplyColumnsTest : public QObject
{
    Q_OBJECT

private slots:
    // Every list, query and lookup of every model has its row below, so a new one is not left
    // out of the check of its columns.
    void everyQueryListed()
    {
        // The key is the pair alone, without values or columns. Rows that ask the same operation
        // twice fall together here, and a row with an empty column list counts as listed too.
        QSet<std::pair<int, int>> listed;
        for (const Reply &reply : replies())
            listed.insert({reply.function, reply.operation});
        // Gathered instead of failing at the first gap, so that one run names everything that has
        // no row.
        QStringList missing;
        // The comparison goes one way: what a model reports must have a row, but a row whose
        // operation no model reports passes unnoticed here. If model 5 reported operations 1 and 2
        // and only 5 with 1 had a row, the failure text would read 5/2.
        for (const int function : Server::ModelRegistry::functionCodes()) {
            for (const int operation : Server::ModelRegistry::create(function)->queryOperations()) {
                if (!listed.contains({function, operation}))
                    missing << u"%1/%2"_s.arg(function).arg(operation);
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", "_s)));
    }

    // Each reply that the client reads by name answers, on either database, every column that
    // the client's declaration of it names, so a column renamed in a statement fails here.
    void columnsAnswered_data()
    {
        // Adds the column that the test fetches as "connection". It has to come first, because
        // cells are streamed in the order of the columns and the rows below begin streaming at the
        // function.
        TestDatabases::addColumn();
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("operation");
        QTest::addColumn<ClientRequest::Values>("values");
        QTest::addColumn<FieldList>("columns");
        // Each kind of database gets the whole table, so the number of rows is the product of
        // both: two kinds and 100 replies would make 200 rows, each with its own result.
        for (const QString &kind : TestDatabases::kinds()) {
            for (const Reply &reply : replies()) {
                // The cells must follow in exactly the order and with exactly the types of the
                // addColumn calls above; a mismatch stops the run when the row is filled, not at
                // compile time.
                TestDatabases::newRow(kind, reply.name)
                    << reply.function << reply.operation << reply.values << reply.columns;
            }
        }
    }
    // Runs one row: log in on the row's database, complete the request's values, send it, then
    // compare the fields of the reply with the declaration. Only fields are looked at, which makes
    // the test independent of the data in the tables.
    void columnsAnswered()
    {
        // The names and types in these lines must match the columns added by the data slot, since
        // QTest looks them up at run time.
        QFETCH(QString, connection);
        QFETCH(int, function);
        QFETCH(int, operation);
        QFETCH(ClientRequest::Values, values);
        QFETCH(FieldList, columns);
        // Made anew for each row and destroyed at the end of the function, so one row does not go
        // on with the session object of the row before it.
        LoggedInFixture f(connection);
        // A paged list answers its first page; the others ignore the offset.
        values.prepend({Element::RecordOffset, 0});
        // Prepending puts the search key first, then the offset, then the row's own values. The
        // percent sign is the SQL LIKE pattern for any text. The fetched list is a copy, so the
        // table keeps its values for other rows.
        values.prepend({Element::SearchKey, u"%"_s});
        bool ok = false;
        // Success comes back through ok, which starts as false: a call that returns without
        // setting it is taken as failed.
        const DataPacket reply
            = f.list(ClientRequest::document(function, operation, values), nullptr, &ok);
        // Tested before the fields, so that a refused or failed request is reported as such and
        // not as a list of missing columns.
        QVERIFY(ok);
        // For rows without declared columns this is the only check of the reply's shape.
        QVERIFY(!reply.fields().isEmpty());
        QStringList missing;
        // Looks for each declared column by name, so neither the order of the reply's columns nor
        // extra ones matter. With three columns declared and five answered the row passes as long
        // as the three are among them.
        for (const Field &column : columns) {
            if (reply.fieldIndex(column) < 0)
                missing << column.name;
        }
        // The message lists all missing names of the row at once, so a statement with several
        // renamed columns can be corrected in one go.
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", "_s)));
    }
};

// Supplies a main with a QCoreApplication and no GUI, which lets the test run without a display.
// The moc output is included after it because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ReplyColumnsTest)
#include "tst_replycolumns.moc"
