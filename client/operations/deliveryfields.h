#pragma once

#include "screens/documentdialog.h"
#include "screens/lineeditor.h"

namespace Client {

// Helpers shared by the delivery, return and finance dialogs.
namespace DeliveryFields {

using LineEditor::button;
using LineEditor::numberOf;
using LineEditor::param;

} // namespace DeliveryFields

} // namespace Client
