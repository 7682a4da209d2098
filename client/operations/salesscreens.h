#pragma once

// Registers the delivery and finance screens with the main window.
void registerSalesScreens();
