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
    ScreenRegistry::add(ScreenRegistry::Formulas, [] { return new FormulaScreen; });
    ScreenRegistry::add(ScreenRegistry::FormulaCopies, [] { return new FormulaCopyScreen; });
    ScreenRegistry::add(ScreenRegistry::Quotes, [] { return new QuoteScreen; });
    EntryRegistry::add(EntryRegistry::NewFinished, newFinished, FormulaEditor::FunctionCode);
    // The pickers other dialogs open: a formula (production orders) and a quoted price
    // (deliveries).
    // A picker saves nothing.
    EntryRegistry::add(QStringLiteral("SelectFinished"),
                       [](QString &row, DocumentSave *) { return selectFinished(row); });
    EntryRegistry::add(QStringLiteral("SelectCustomerQuote"),
                       [](QString &row, DocumentSave *) { return selectQuote(row); });
}

} // namespace Client
