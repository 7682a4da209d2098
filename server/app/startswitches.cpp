/*
 * Turns the command line into flags; unknown arguments are passed over, and a flag once set stays
 * set.
 */
#include "startswitches.h"

namespace Server {

namespace {

bool isSwitch(const QString &argument, const char *name, const QString &leads)
{
    // The whole rest must match: "/RegServer" counts, "--regserver" does not.
    return argument.size() > 1 && leads.contains(argument.at(0))
           && argument.mid(1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

StartSwitches StartSwitches::parse(const QStringList &arguments)
{
    const QString leads = QStringLiteral("-/");
    StartSwitches switches;
    // The first argument is the program's own path.
    for (const QString &argument : arguments.mid(1)) {
        switches.console |= isSwitch(argument, "CONSOLE", QStringLiteral("-/\\"));
        switches.embedding
            |= isSwitch(argument, "EMBEDDING", leads) || isSwitch(argument, "AUTOMATION", leads);
        switches.regServer |= isSwitch(argument, "REGSERVER", leads);
        switches.unregServer |= isSwitch(argument, "UNREGSERVER", leads);
    }
    return switches;
}

} // namespace Server
