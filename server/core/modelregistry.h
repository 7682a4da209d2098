#pragma once

#include "model.h"

#include <memory>

namespace Server {

// Function codes and the models that serve them. Each model registers itself in its own source
// file with TINTORA_REGISTER_MODEL, so adding a model needs no central list.
class ModelRegistry
{
public:
    using Factory = std::unique_ptr<Model> (*)();

    static bool add(int functionCode, Factory factory);
    static std::unique_ptr<Model> create(int functionCode); // null for an unknown code
    static bool has(int functionCode);
    static QList<int> functionCodes(); // every registered code, ascending
};

#define TINTORA_REGISTER_MODEL(code, Class)                                                        \
    namespace {                                                                                    \
    const bool registered##Class = ::Server::ModelRegistry::add(                                   \
        code, []() -> std::unique_ptr<::Server::Model> { return std::make_unique<Class>(); });     \
    }

} // namespace Server
