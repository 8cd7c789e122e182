// SPDX-License-Identifier: MIT
#pragma once

#include "app/Prompts.h"

#include <deque>
#include <functional>
#include <vector>

namespace tessly::test {

/// Answers the file dialog and the message boxes from a script and records every question asked.
class ScriptedPrompts final : public Prompts {
public:
    struct Message {
        QString text;
        QString title;
        MessageButtons buttons;
        MessageIcon icon;
    };

    /// The next file dialog returns `fileName` (filter entry `selectedFilter`, 0-based).
    void answerFile(const QString& fileName, int selectedFilter = 0);
    /// The next file dialog is cancelled.
    void cancelFile();
    /// The next message box is closed with `answer`; unscripted boxes are closed with OK.
    void answerMessage(MessageAnswer answer);
    /// Runs while the next message box is up (for example to look at the cursor), before it is answered.
    void onNextMessage(std::function<void()> look);

    std::vector<FileDialogRequest> fileRequests;
    std::vector<Message> messages;

    [[nodiscard]] std::optional<FileDialogAnswer> chooseFile(const FileDialogRequest& request) override;
    MessageAnswer showMessage(const QString& text, const QString& title, MessageButtons buttons,
                              MessageIcon icon) override;

private:
    struct ScriptedFile {
        bool cancelled;
        FileDialogAnswer answer;
    };
    std::deque<ScriptedFile> fileAnswers_;
    std::deque<MessageAnswer> messageAnswers_;
    std::function<void()> lookAtNextMessage_;
};

} // namespace tessly::test
