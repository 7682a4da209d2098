/*
 * Maps names to entry routines in one process-wide table, where a later add replaces an earlier
 * one of the same name.
 */
#include "entryregistry.h"

#include <QHash>

namespace Client {

namespace EntryRegistry {

namespace {

QHash<QString, Entry> &routines()
{
    static QHash<QString, Entry> map;
    return map;
}

} // namespace

void add(const QString &name, Routine routine, int functionCode)
{
    routines().insert(name, Entry{std::move(routine), functionCode});
}

Entry find(const QString &name)
{
    // An unknown name gives a default Entry, whose routine is empty and must not be called.
    return routines().value(name);
}

} // namespace EntryRegistry

} // namespace Client
