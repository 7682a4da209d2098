#include "formulascreens.h"

#include "formulacopyscreen.h"
#include "formulaeditor.h"
#include "formulapickers.h"
#include "formulascreen.h"
#include "quotescreen.h"
#include "screens/entryregistry.h"
#include "screens/screenregistry.h"

namespace Client {

void registerFormulaScreens()
{
    ScreenRegistry::add(ScreenRegistry::Formula, 0, [] { return new FormulaScreen; });
    ScreenRegistry::add(ScreenRegistry::Formula, 1, [] { return new FormulaCopyScreen; });
    ScreenRegistry::add(ScreenRegistry::Formula, 2, [] { return new QuoteScreen; });
    EntryRegistry::add(EntryRegistry::NewFinished, newFinished, FormulaEditor::FunctionCode);
    // The pickers other dialogs open: a formula (production orders) and a quoted price
    // (deliveries).
    EntryRegistry::add(QStringLiteral("SelectFinished"), selectFinished);
    EntryRegistry::add(QStringLiteral("SelectCustomerQuote"), selectQuote);
}

} // namespace Client
