#pragma once

#include "loggedinfixture.h"
#include "protocol.h"

// A session logged in as "system" on a new database, with helpers to seed rows and read replies.
struct PublicFixture : LoggedInFixture
{
    using LoggedInFixture::LoggedInFixture;

    static QString call(int operation, std::initializer_list<std::pair<QString, QVariant>> values)
    {
        QString text = doc({{Protocol::Element::Function, Protocol::Function::Shared},
                            {Protocol::Element::Operation, operation}});
        for (const auto &[name, value] : values)
            ParamDoc::setParam(text, name, value);
        return text;
    }
};
