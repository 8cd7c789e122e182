// SPDX-License-Identifier: MIT
#pragma once

#include "app/Form1.h"
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

namespace tessly::test {

/// A real Form1 on the offscreen platform, shown, with scripted answers to its dialogs.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<Form1>(prompts);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override { window.reset(); }

    /// Clicks a button with the mouse, as a user would.
    static void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

    ScriptedPrompts prompts;
    std::unique_ptr<Form1> window;
};

} // namespace tessly::test
