#pragma once

namespace Client {

// Registers the delivery and finance screens with the main window.
void registerSalesScreens();

} // namespace Client
