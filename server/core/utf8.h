#pragma once

#include <QString>

// Text of a UTF-8 literal: the Chinese table, column and message texts of SQL and replies.
inline QString u(const char *text)
{
    return QString::fromUtf8(text);
}
