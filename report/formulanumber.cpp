#include "formulanumber.h"

QString stripVersionSuffix(const QString &number)
{
    const qsizetype n = number.size();
    if (n < 5 || number.at(n - 5) != QLatin1Char('@') || number.at(n - 4) != QLatin1Char('V'))
        return number;
    for (qsizetype i = n - 3; i < n; ++i) {
        const char16_t c = number.at(i).unicode();
        if (c < u'0' || c > u'9')
            return number;
    }
    return number.left(n - 5);
}
