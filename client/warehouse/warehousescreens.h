#pragma once

namespace Client {

// Registers the warehouse, formula and quote screens with the main window's screen table.
void registerWarehouseScreens();

} // namespace Client
