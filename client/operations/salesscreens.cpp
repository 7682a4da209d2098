/*
 * Ties each sales and finance screen id to a factory that builds a new, parentless screen whenever
 * it is called. Registering passes on the factories and constructs no screen here.
 */
#include "salesscreens.h"

#include "customerreturnscreen.h"
#include "deliveryscreen.h"
#include "deliverystatisticsscreen.h"
#include "financescreen.h"
#include "financestatisticsscreen.h"
#include "financesummaryscreen.h"
#include "screens/screenregistry.h"

namespace Client {

void registerSalesScreens()
{
    ScreenRegistry::add(ScreenRegistry::Deliveries, [] { return new DeliveryScreen; });
    ScreenRegistry::add(ScreenRegistry::CustomerReturns, [] { return new CustomerReturnScreen; });
    ScreenRegistry::add(ScreenRegistry::DeliveryStatistics,
                        [] { return new DeliveryStatisticsScreen; });
    // One class serves both directions of money, told apart by the side it is given. Receivables
    // and their statistics take receiptSide, payables and theirs paymentSide, so the pairs must
    // stay matched.
    ScreenRegistry::add(ScreenRegistry::Receivables,
                        [] { return new FinanceScreen(receiptSide()); });
    ScreenRegistry::add(ScreenRegistry::Payables, [] { return new FinanceScreen(paymentSide()); });
    ScreenRegistry::add(ScreenRegistry::FinanceSummary, [] { return new FinanceSummaryScreen; });
    ScreenRegistry::add(ScreenRegistry::ReceivableStatistics,
                        [] { return new FinanceStatisticsScreen(receiptSide()); });
    ScreenRegistry::add(ScreenRegistry::PayableStatistics,
                        [] { return new FinanceStatisticsScreen(paymentSide()); });
}

} // namespace Client
