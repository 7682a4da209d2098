#include "modelregistry.h"

#include <QHash>

namespace Server {

namespace {

QHash<int, ModelRegistry::Factory> &factories()
{
    static QHash<int, ModelRegistry::Factory> map;
    return map;
}

} // namespace

bool ModelRegistry::add(int functionCode, Factory factory)
{
    factories().insert(functionCode, factory);
    return true;
}

std::unique_ptr<Model> ModelRegistry::create(int functionCode)
{
    const Factory factory = factories().value(functionCode);
    return factory ? factory() : nullptr;
}

bool ModelRegistry::has(int functionCode)
{
    return factories().contains(functionCode);
}

} // namespace Server
