#include "guid.h"

#include <QUuid>

namespace Common {

QString newGuidString(bool withBraces)
{
    return QUuid::createUuid()
        .toString(withBraces ? QUuid::WithBraces : QUuid::WithoutBraces)
        .toUpper();
}

} // namespace Common
