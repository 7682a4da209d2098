#pragma once

// Registers the production screens with the main window.
void registerOperationsScreens();
