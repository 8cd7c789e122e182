// SPDX-License-Identifier: MIT
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

namespace tessly::test {

// Answers wait in two first-in, first-out queues, one for file dialogs and one for message boxes,
// and are used up as the code under test asks. Each question is recorded before its queue is read,
// so unscripted ones are recorded too.
void ScriptedPrompts::answerFile(const QString& fileName, int selectedFilter)
{
    fileAnswers_.push_back({false, FileDialogAnswer{fileName, selectedFilter}});
}

void ScriptedPrompts::cancelFile() { fileAnswers_.push_back({true, {}}); }

void ScriptedPrompts::answerMessage(MessageAnswer answer) { messageAnswers_.push_back(answer); }

void ScriptedPrompts::onNextMessage(std::function<void()> look) { lookAtNextMessage_ = std::move(look); }

std::optional<FileDialogAnswer> ScriptedPrompts::chooseFile(const FileDialogRequest& request)
{
    fileRequests.push_back(request);
    // An unscripted dialog fails the test without stopping it: the caller sees a cancelled dialog
    // and carries on.
    if (fileAnswers_.empty()) {
        ADD_FAILURE() << "a file dialog opened that the test did not script";
        return std::nullopt;
    }
    const ScriptedFile next = fileAnswers_.front();
    fileAnswers_.pop_front();
    if (next.cancelled)
        return std::nullopt;
    return next.answer;
}

MessageAnswer ScriptedPrompts::showMessage(const QString& text, const QString& title, MessageButtons buttons,
                                           MessageIcon icon)
{
    messages.push_back({text, title, buttons, icon});
    // The member is emptied before the call, so the callback runs once and may itself set one for
    // a later message.
    if (lookAtNextMessage_)
        std::exchange(lookAtNextMessage_, nullptr)();
    if (messageAnswers_.empty())
        return MessageAnswer::Ok;
    const MessageAnswer answer = messageAnswers_.front();
    messageAnswers_.pop_front();
    return answer;
}

} // namespace tessly::test
