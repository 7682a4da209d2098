#pragma once

#include "loggedinfixture.h"
#include "protocol.h"

// A session logged in as "system" on a new database, with helpers to seed rows and read replies.
struct PublicFixture : LoggedInFixture
{
    using LoggedInFixture::LoggedInFixture;

    static QString call(int operation, std::initializer_list<std::pair<QString, QVariant>> values)
    {
        QString text
            = doc({{Common::Protocol::Element::Function, Common::Protocol::Function::Shared},
                   {Common::Protocol::Element::Operation, operation}});
        for (const auto &[name, value] : values)
            Common::ParamDoc::setParam(text, name, value);
        return text;
    }
};
