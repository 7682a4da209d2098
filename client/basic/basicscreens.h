#pragma once

namespace Client {

// Registers the administration and basic-data screens with the main window's screen table.
void registerBasicScreens();

} // namespace Client
