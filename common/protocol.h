#pragma once

#include <QString>

namespace Common {

// The codes and element names that the client, the web service and the server speak in a
// parameter document. A request names the model in "function" and what it asks of it in
// "operation"; codes 2xxxxx change or compute something (Execute), codes 3xxxxx and 4xxxxx answer
// rows (Query). A new operation is declared here first and then used on both sides.
namespace Protocol {

// What a function or operation element that is not a number reads as; no model answers it.
inline constexpr int NoCode = 100000;

// Element names of the parameter document that every side writes and reads.
namespace Element {
inline const QString Function = QStringLiteral("function");
inline const QString Operation = QStringLiteral("operation");
// Paging: the offset of the first row of the page a list asks for.
inline const QString RecordOffset = QStringLiteral("RecNo");
// The search pattern of lists and pickers (already made a LIKE pattern by the client).
inline const QString SearchKey = QStringLiteral("sKey");
// Login and accounts.
inline const QString UserId = QStringLiteral("uid");
inline const QString Password = QStringLiteral("pwd");
inline const QString Version = QStringLiteral("Ver");
inline const QString Token = QStringLiteral("sToken");
// The answer to a paged list: the row count and the page's data packet.
inline const QString RecordCount = QStringLiteral("RecordCount");
inline const QString PageRows = QStringLiteral("RecordDetia");
// In the login's answer when the account "system" logged in with the initial password ("True").
inline const QString InitialPassword = QStringLiteral("InitialPassword");
// "False" when RecordCount is only a lower bound: the database cut a full page and the list goes
// on beyond it (absent when the count is exact).
inline const QString RecordCountExact = QStringLiteral("RecordCountExact");
} // namespace Element

// The answer to a call whose session or token the server no longer knows (the account's password
// changed, the database was restored, the token expired): the client logs in again and sends the
// call once more. The same words as the client's own notice of a lost session.
inline const QString SessionLostText = QStringLiteral("与服务端的连接已中断，请重新登录！");

// The largest attachment file that SendAttachment stores, over either transport (larger ones are
// answered false). The web host's default request limit takes the Base64 of such a file in its
// SOAP call.
inline constexpr qint64 MaxAttachmentBytes = 32LL * 1024 * 1024;

// The function codes: one per server model.
namespace Function {
inline constexpr int System = 100001; // login, password, server date, options, user log
inline constexpr int Accounts = 100002;
inline constexpr int Units = 100003;
inline constexpr int Warehouses = 100004;
inline constexpr int Customers = 100005;
inline constexpr int Suppliers = 100006;
inline constexpr int RawMaterials = 100007;
inline constexpr int Premixes = 100008;
inline constexpr int PremixMaking = 100009;
inline constexpr int StockReports = 100010;
inline constexpr int PurchaseReceipts = 100011;
inline constexpr int Shared = 100012; // lookups, document numbers, stock alarms, sync queue
inline constexpr int StockTransfers = 100013;
inline constexpr int Stocktakes = 100014;
inline constexpr int StockWriteOffs = 100015;
inline constexpr int Formulas = 100016;
inline constexpr int FormulaCopies = 100017;
inline constexpr int CustomerQuotes = 100018;
inline constexpr int Production = 100019;
inline constexpr int ProductionWriteOffs = 100020;
inline constexpr int Deliveries = 100021;
inline constexpr int CustomerReturns = 100022;
inline constexpr int SupplierReturns = 100023;
inline constexpr int ReportHeaders = 100024;
inline constexpr int SupplierQuotes = 100025;
inline constexpr int InvoiceData = 100026;
inline constexpr int CustomerReceipts = 100027;
inline constexpr int SupplierPayments = 100028;
} // namespace Function

// Operations that every register and document model answers alike.
namespace Op {
inline constexpr int Add = 200401;
inline constexpr int Modify = 200402;
inline constexpr int Remove = 200403;
inline constexpr int SetPaidState = 200404; // deliveries and purchase receipts
inline constexpr int List = 300001;
inline constexpr int Lines = 300002; // the lines of one document
} // namespace Op

// Function System.
namespace SystemOp {
inline constexpr int ChangePassword = 200102;
inline constexpr int Login = 200103;
inline constexpr int ServerDate = 200201;
inline constexpr int ReadCompany = 200202;
inline constexpr int SaveCompany = 200203;
inline constexpr int SaveAutoNumberFlags = 200204;
inline constexpr int SaveReportHead = 200207;
inline constexpr int SaveOtherOptions = 200208;
inline constexpr int DeleteUserLog = 200301;
inline constexpr int ClearUserLogs = 200302;
inline constexpr int SearchUserLog = 200303;
inline constexpr int ListCompany = 300002;
} // namespace SystemOp

// Function Accounts.
namespace AccountsOp {
inline constexpr int RightsCatalogue = 200101;
inline constexpr int ResetPassword = 200104;
inline constexpr int AddAccount = 200401;
inline constexpr int SaveRights = 200402;
inline constexpr int DeleteAccount = 200403;
inline constexpr int AccountNames = 300001;
inline constexpr int AccountRights = 300002;
} // namespace AccountsOp

// Function Shared: services of every session and the lookups of drop-down lists and pickers.
namespace SharedOp {
inline constexpr int NextSerialNumber = 200205;
inline constexpr int CountStockAlarms = 200206;
inline constexpr int PopSyncLog = 200401;
inline constexpr int FindReturnForFormula = 400327;

inline constexpr int AllSuppliers = 400002;
inline constexpr int SupplierByName = 400003;
inline constexpr int SearchSuppliers = 400004;
inline constexpr int AllUnits = 400104;
inline constexpr int UnitByName = 400105;
inline constexpr int MaterialValues = 400206;
inline constexpr int FindMaterial = 400207;
inline constexpr int FindMaterialInStore = 400208;
inline constexpr int PickMaterial = 400209;
inline constexpr int FormulaValues = 400310;
inline constexpr int FindFormula = 400313;
inline constexpr int FormulaLinesOf = 400314;
inline constexpr int PickFormula = 400315;
inline constexpr int LargestStock = 400326;
inline constexpr int MaterialOfArticle = 400328;
inline constexpr int AllCustomers = 400411;
inline constexpr int CustomerByName = 400412;
inline constexpr int SearchCustomers = 400413;
inline constexpr int PickProduction = 400516;
inline constexpr int ProductionWithFormula = 400517;
inline constexpr int CustomerProductions = 400518;
inline constexpr int QuoteLines = 400618;
inline constexpr int LatestQuote = 400619;
inline constexpr int PickDeliveryLine = 400720;
inline constexpr int DeliveryLines = 400721;
inline constexpr int OtherCustomerReturn = 400725;
inline constexpr int PickReceiptLine = 400822;
inline constexpr int ReceiptLines = 400823;
inline constexpr int OtherSupplierReturn = 400824;
inline constexpr int SupplierQuoteLines = 400927;
inline constexpr int LatestSupplierQuote = 400928;
inline constexpr int WarehouseNames = 401001;
inline constexpr int LatestDeliveredPrice = 401129;
inline constexpr int LatestPurchasePrice = 401130;
inline constexpr int ReceiptValues = 401200;
inline constexpr int PaymentValues = 401201;
} // namespace SharedOp

// Function StockReports.
namespace StockReportOp {
inline constexpr int StockOnHand = 300101;
inline constexpr int Receipts = 300102;
inline constexpr int Transfers = 300103;
inline constexpr int WriteOffs = 300104;
inline constexpr int PremixUse = 300105;
inline constexpr int Movements = 300106;
inline constexpr int Alarm = 300107;
inline constexpr int SupplierStatement = 300201;
} // namespace StockReportOp

// Function Stocktakes (besides Op::Add, Op::Remove and Op::List of the counts).
namespace StocktakeOp {
inline constexpr int SetOpeningStock = 200402;
} // namespace StocktakeOp

// Function RawMaterials.
namespace RawMaterialOp {
inline constexpr int RefreshPrices = 200405;
} // namespace RawMaterialOp

// Function Formulas.
namespace FormulaOp {
inline constexpr int ChangeRight = 200404; // asks only for the right to change formulas
inline constexpr int History = 300003;
} // namespace FormulaOp

// Function FormulaCopies.
namespace FormulaCopyOp {
inline constexpr int Restore = 200402;
} // namespace FormulaCopyOp

// Function CustomerQuotes and SupplierQuotes.
namespace QuoteOp {
inline constexpr int Statistics = 300401;
} // namespace QuoteOp

// Function Production: weighing, the formula lines of an order and the production queries.
namespace ProductionOp {
inline constexpr int RecordWeighing = 200406;
inline constexpr int FormulaLines = 300003;
inline constexpr int MaterialUse = 300301;
inline constexpr int Products = 300302;
inline constexpr int FinishedStock = 300303;
inline constexpr int WriteOffs = 300304;
inline constexpr int Cost = 300305;
inline constexpr int MaterialUseTotal = 300306;
} // namespace ProductionOp

// Function Deliveries: the check day and the delivery statistics.
namespace DeliveryOp {
inline constexpr int SetCheckDay = 200407;
inline constexpr int Statement = 300201;
inline constexpr int Profit = 300202;
inline constexpr int ReturnedAtCost = 300203;
inline constexpr int Summary = 300204;
} // namespace DeliveryOp

// Function CustomerReceipts and SupplierPayments: money and its shares over document lines.
namespace SettlementOp {
inline constexpr int UpdatePaidState = 200406;
inline constexpr int Shares = 300002;
inline constexpr int OpenLines = 300003;
inline constexpr int OpenDocuments = 300004; // deliveries or purchase receipts not fully paid
inline constexpr int Balances = 300402;      // receivables or payables
} // namespace SettlementOp

} // namespace Protocol

} // namespace Common
