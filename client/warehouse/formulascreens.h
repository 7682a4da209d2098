#pragma once

namespace Client {

// Registers the formula and quote screens with the main window's screen table, and the new
// formula entry with the entry table (the all-material picker's add button).
void registerFormulaScreens();

} // namespace Client
