#pragma once

namespace Client {

// Registers the production screens with the main window.
void registerOperationsScreens();

} // namespace Client
