#include "guid.h"

#include <QUuid>

QString newGuidString(bool withBraces)
{
    return QUuid::createUuid()
        .toString(withBraces ? QUuid::WithBraces : QUuid::WithoutBraces)
        .toUpper();
}
