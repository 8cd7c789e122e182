// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

namespace tessly::test {

/// The fonts a test run sees, as its ctest entry says in TESSLY_TEST_FONTS: the machine's own (the set-up
/// installs the IPA Gothic faces), a folder holding only a Japanese family outside the preferred list
/// ("fallback"), or one holding no Japanese family at all ("none").
enum class FontSetUp { System, Fallback, NoJapanese };

[[nodiscard]] inline FontSetUp fontSetUp()
{
    const QString value = qEnvironmentVariable("TESSLY_TEST_FONTS");
    if (value == QLatin1String("fallback"))
        return FontSetUp::Fallback;
    if (value == QLatin1String("none"))
        return FontSetUp::NoJapanese;
    return FontSetUp::System;
}

} // namespace tessly::test
