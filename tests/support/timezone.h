#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// Sets the process's time zone (TZ) for a test, and puts the one before back when it ends.
class TimeZoneSwitch
{
public:
    TimeZoneSwitch() = default;
    TimeZoneSwitch(const TimeZoneSwitch &) = delete;
    TimeZoneSwitch &operator=(const TimeZoneSwitch &) = delete;
    ~TimeZoneSwitch()
    {
        if (m_before.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_before);
        tzset();
    }

    // Sets TZ alone: a test of what notices the change calls tzset() itself where it must.
    void set(const QByteArray &zone) { qputenv("TZ", zone); }

private:
    const QByteArray m_before = qgetenv("TZ");
};
