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
    ScreenRegistry::add(ScreenRegistry::Delivery, 0, [] { return new DeliveryScreen; });
    ScreenRegistry::add(ScreenRegistry::Delivery, 1, [] { return new CustomerReturnScreen; });
    ScreenRegistry::add(ScreenRegistry::Delivery, 2, [] { return new DeliveryStatisticsScreen; });
    ScreenRegistry::add(
        ScreenRegistry::Finance, 0, [] { return new FinanceScreen(receiptSide()); });
    ScreenRegistry::add(
        ScreenRegistry::Finance, 1, [] { return new FinanceScreen(paymentSide()); });
    ScreenRegistry::add(ScreenRegistry::Finance, 2, [] { return new FinanceSummaryScreen; });
    ScreenRegistry::add(
        ScreenRegistry::Finance, 3, [] { return new FinanceStatisticsScreen(receiptSide()); });
    ScreenRegistry::add(
        ScreenRegistry::Finance, 4, [] { return new FinanceStatisticsScreen(paymentSide()); });
}

} // namespace Client
