#pragma once

#include <QByteArray>
#include <QString>
#include <QTest>

// Something a test needs that the machine may lack: a built program, a tool, PostgreSQL. Outside
// CI the test skips, and ctest lists the program as not run (its skip pattern matches "not
// available:"); under CI (CI=true) the test fails, so a CI run never passes with tests unrun.
//
//   TINTORA_REQUIRE(Fixture::serverBuilt(), "corvesta");
namespace TestRequirement {

inline bool underCi()
{
    const QByteArray ci = qgetenv("CI").trimmed().toLower();
    return !ci.isEmpty() && ci != "false" && ci != "0";
}

} // namespace TestRequirement

#define TINTORA_REQUIRE(condition, what)                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            const QString missing = QString::fromUtf8(what);                                       \
            if (TestRequirement::underCi())                                                        \
                QFAIL(qPrintable(QStringLiteral("not available under CI: ") + missing));           \
            QSKIP(qPrintable(QStringLiteral("not available: ") + missing));                        \
        }                                                                                          \
    } while (false)
