/*
 * Maps function codes to model factories in one table, filled by add() during static
 * initialisation and read by the other methods.
 */
#include "modelregistry.h"

#include <QHash>

#include <algorithm>

namespace Server {

namespace {

QHash<int, ModelRegistry::Factory> &factories()
{
    // Built on first use, because registrations run from static initialisers whose order across
    // source files is unspecified.
    static QHash<int, ModelRegistry::Factory> map;
    return map;
}

} // namespace

bool ModelRegistry::add(int functionCode, Factory factory)
{
    // A second registration of a code replaces the first.
    factories().insert(functionCode, factory);
    return true;
}

std::unique_ptr<Model> ModelRegistry::create(int functionCode)
{
    // An unknown code yields a null pointer and adds no entry.
    const Factory factory = factories().value(functionCode);
    return factory ? factory() : nullptr;
}

bool ModelRegistry::has(int functionCode)
{
    return factories().contains(functionCode);
}

QList<int> ModelRegistry::functionCodes()
{
    QList<int> codes = factories().keys();
    std::sort(codes.begin(), codes.end());
    return codes;
}

} // namespace Server
