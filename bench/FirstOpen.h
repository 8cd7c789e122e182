// SPDX-License-Identifier: MIT
#pragma once

#include "app/Prompts.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace tessly::bench {

/// What the benches of a first 開く share: prompts that answer the open dialog with `file` and count the
/// messages the window shows.
class OpenPrompts final : public Prompts {
public:
    QString file;
    int messages = 0;
    std::optional<FileDialogAnswer> chooseFile(const FileDialogRequest&) override { return FileDialogAnswer{file, 0}; }
    MessageAnswer showMessage(const QString&, const QString&, MessageButtons, MessageIcon) override
    {
        ++messages;
        return MessageAnswer::Ok;
    }
};

/// The median of `values`; 0 for none.
[[nodiscard]] inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace tessly::bench
