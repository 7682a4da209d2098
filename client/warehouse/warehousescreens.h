#pragma once

// Registers the warehouse, formula and quote screens with the main window's screen table.
void registerWarehouseScreens();
