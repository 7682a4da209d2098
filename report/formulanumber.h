#pragma once

#include <QString>

// A formula number without its version suffix: "P001@V003" gives "P001"; any text that does not
// end in "@V" and three digits is returned unchanged.
QString stripVersionSuffix(const QString &number);
