// SPDX-License-Identifier: MIT
// The system's own file dialog as the program shows it on Windows, looked at while it is up through the
// dialog's own interface, and answered through its buttons.

#include "app/QtPrompts.h"
#include "support/NativeDialog.h"
#include "support/NativeDialogWindows.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>

namespace tessly {
namespace {

/// Runs `look` on each tick while the system's file dialog is up, until it returns true: it has closed the
/// dialog, or pressed a button that should. Fails, and cancels whatever dialog is up, when the dialog is not
/// shown, answered and gone within ten seconds. Watches for as long as the caller keeps the timer.
[[nodiscard]] std::unique_ptr<QTimer> whileDialogShows(std::function<bool(IFileDialog*, HWND)> look)
{
    struct State {
        QDeadlineTimer deadline{10000};
        bool answered = false;
        bool failed = false;
    };
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(20);
    QObject::connect(poll.get(), &QTimer::timeout, [look, state = std::make_shared<State>()] {
        IFileDialog* dialog = test::shownFileDialog();
        HWND window = test::shownDialogWindow();
        if (state->deadline.hasExpired() && !state->failed && (!state->answered || dialog != nullptr)) {
            ADD_FAILURE() << (state->answered ? "the system's file dialog stayed up after its answer"
                                              : "the system's file dialog was not shown, or not answered");
            state->failed = true;
        }
        if (state->failed)
            test::cancelNativeDialog();
        else if (!state->answered && dialog != nullptr && window != nullptr)
            state->answered = look(dialog, window);
    });
    poll->start();
    return poll;
}

QString folderOf(IFileDialog* dialog)
{
    IShellItem* folder = nullptr;
    if (FAILED(dialog->GetFolder(&folder)) || folder == nullptr)
        return QStringLiteral("(none)");
    PWSTR path = nullptr;
    QString text = QStringLiteral("(not on disk)");
    if (SUCCEEDED(folder->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        text = QString::fromWCharArray(path);
        CoTaskMemFree(path);
    }
    folder->Release();
    return text;
}

QString fileNameOf(IFileDialog* dialog)
{
    PWSTR name = nullptr;
    if (FAILED(dialog->GetFileName(&name)) || name == nullptr)
        return QStringLiteral("(none)");
    const QString text = QString::fromWCharArray(name);
    CoTaskMemFree(name);
    return text;
}

bool implements(IFileDialog* dialog, REFIID interfaceId)
{
    IUnknown* other = nullptr;
    if (FAILED(dialog->QueryInterface(interfaceId, reinterpret_cast<void**>(&other))))
        return false;
    other->Release();
    return true;
}

/// A window that counts its paints, as the owner of the dialog.
class CountingWidget : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

const QStringList kOpenTypes = {QStringLiteral("すべてのファイル (*.*)"), QStringLiteral("jpg ファイル (*.jpg)"),
                                QStringLiteral("ビットマップ ファイル (*.bmp)")};
const QStringList kSaveTypes = {QStringLiteral("jpg ファイル (*.jpg)")};

TEST(SystemFileDialog, IsShownWithItsOptionsTypesAndStartNameModalToTheWindow)
{
    struct Option {
        const char* name;
        FILEOPENDIALOGOPTIONS bit;
    };
    // The first keeps the chosen files out of the shell's recent lists.
    const std::vector<Option> always = {{"FOS_DONTADDTORECENT", FOS_DONTADDTORECENT},
                                        {"FOS_FORCEFILESYSTEM", FOS_FORCEFILESYSTEM},
                                        {"FOS_NOCHANGEDIR", FOS_NOCHANGEDIR},
                                        {"FOS_PATHMUSTEXIST", FOS_PATHMUSTEXIST}};
    struct Case {
        const char* name;
        FileDialogRequest::Kind kind;
        QStringList types;
        int selected; // 0-based
        Option own;
        bool ownIsSet;
        const IID& interfaceId;
    };
    // The open dialog leaves a typed name that no file has to the loader; the save dialog asks before it
    // replaces a file.
    const Case cases[] = {
        {"open",
         FileDialogRequest::Kind::Open,
         kOpenTypes,
         1,
         {"FOS_FILEMUSTEXIST", FOS_FILEMUSTEXIST},
         false,
         IID_IFileOpenDialog},
        {"save",
         FileDialogRequest::Kind::Save,
         kSaveTypes,
         0,
         {"FOS_OVERWRITEPROMPT", FOS_OVERWRITEPROMPT},
         true,
         IID_IFileSaveDialog},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const bool windowsPlatform = QGuiApplication::platformName() == QLatin1String("windows");
    CountingWidget window;
    window.resize(200, 100);
    window.show();
    const auto owner = windowsPlatform ? reinterpret_cast<HWND>(window.winId()) : nullptr;
    QtPrompts prompts(&window);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileDialogRequest request;
        request.kind = c.kind;
        request.nameFilters = c.types;
        request.selectedFilter = c.selected;
        request.fileName = folder.filePath(QStringLiteral("写真.jpg"));
        bool looked = false;
        int paintsBefore = 0;
        const auto poll = whileDialogShows([&](IFileDialog* dialog, HWND shown) {
            if (!looked) {
                looked = true;
                FILEOPENDIALOGOPTIONS options = 0;
                EXPECT_TRUE(SUCCEEDED(dialog->GetOptions(&options)));
                for (const Option& option : always)
                    EXPECT_TRUE((options & option.bit) != 0) << option.name << " is not set";
                EXPECT_EQ((options & c.own.bit) != 0, c.ownIsSet) << c.own.name;
                EXPECT_TRUE(implements(dialog, c.interfaceId));
                UINT type = 0;
                EXPECT_TRUE(SUCCEEDED(dialog->GetFileTypeIndex(&type)));
                EXPECT_EQ(type, static_cast<UINT>(c.selected) + 1);
                EXPECT_EQ(QDir::fromNativeSeparators(folderOf(dialog)).toStdString(),
                          QDir(folder.path()).absolutePath().toStdString());
                EXPECT_EQ(fileNameOf(dialog).toStdString(), "写真.jpg");
                // Owner and paints are the windows platform's; the offscreen one, in tests, has no window handles
                // and delivers its own exposures only from Qt's event loop.
                if (!windowsPlatform)
                    return test::cancelNativeDialog();
                EXPECT_EQ(GetWindow(shown, GW_OWNER), owner);
                EXPECT_FALSE(IsWindowEnabled(owner)) << "the window takes input while its dialog is up";
                // As when the dialog is moved over it: the system asks the window to paint.
                paintsBefore = window.paints;
                InvalidateRect(owner, nullptr, FALSE);
                return false;
            }
            // The window is painted while the system's loop runs, on a later tick.
            return window.paints > paintsBefore && test::cancelNativeDialog();
        });
        EXPECT_EQ(prompts.chooseFile(request), std::nullopt);
        EXPECT_TRUE(looked);
        if (windowsPlatform) {
            EXPECT_GT(window.paints, paintsBefore) << "the window was not painted while the dialog was up";
            EXPECT_TRUE(IsWindowEnabled(owner));
        }
    }
}

TEST(SystemFileDialog, GivesTheNameAsTypedAndTheTypeChosen)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString existing = folder.filePath(QStringLiteral("写真.jpg"));
    ASSERT_TRUE(QFile(existing).open(QIODevice::WriteOnly));
    struct Case {
        const char* name;
        FileDialogRequest::Kind kind;
        QStringList types;
        UINT typeChosen; // 1-based, as the dialog counts
        QString typed;
    };
    const Case cases[] = {
        {"open, a file picked by its whole path", FileDialogRequest::Kind::Open, kOpenTypes, 3, existing},
        {"open, a name in the folder it starts in", FileDialogRequest::Kind::Open, kOpenTypes, 1,
         QStringLiteral("写真.jpg")},
        {"open, a name that no file has", FileDialogRequest::Kind::Open, kOpenTypes, 2, QStringLiteral("ない写真.jpg")},
        {"save, a new name", FileDialogRequest::Kind::Save, kSaveTypes, 1, QStringLiteral("モザイク済み.jpg")},
    };
    QtPrompts prompts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileDialogRequest request;
        request.kind = c.kind;
        request.nameFilters = c.types;
        request.fileName = existing;
        const auto poll = whileDialogShows([&](IFileDialog* dialog, HWND) {
            EXPECT_TRUE(SUCCEEDED(dialog->SetFileTypeIndex(c.typeChosen)));
            return test::acceptNativeDialog(c.typed);
        });
        const std::optional<FileDialogAnswer> answer = prompts.chooseFile(request);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->fileName.toStdString(),
                  QDir(folder.path()).absoluteFilePath(QFileInfo(c.typed).fileName()).toStdString());
        EXPECT_EQ(answer->selectedFilter, static_cast<int>(c.typeChosen) - 1);
    }
}

TEST(SystemFileDialog, AFailureEndsTheCommandAsACancelDoes)
{
    // Show returns what the dialog is closed with: the person's cancel, or any failure.
    for (const HRESULT closedWith : {HRESULT_FROM_WIN32(ERROR_CANCELLED), E_FAIL, E_OUTOFMEMORY}) {
        SCOPED_TRACE(closedWith);
        FileDialogRequest request;
        request.kind = FileDialogRequest::Kind::Save;
        request.nameFilters = kSaveTypes;
        request.fileName = QDir::temp().filePath(QStringLiteral("typed-but-not-taken.jpg"));
        const auto poll
            = whileDialogShows([&](IFileDialog* dialog, HWND) { return SUCCEEDED(dialog->Close(closedWith)); });
        QtPrompts prompts;
        EXPECT_EQ(prompts.chooseFile(request), std::nullopt);
    }
}

TEST(SystemFileDialog, OpenAndSaveLeaveNoTraceInTheUsersRegistry)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picture = folder.filePath(QStringLiteral("写真.jpg"));
    ASSERT_TRUE(QFile(picture).open(QIODevice::WriteOnly));
    const QStringList before = test::userRegistry();
    ASSERT_FALSE(before.isEmpty());

    struct Case {
        const char* name;
        FileDialogRequest::Kind kind;
        QString typed; // empty: cancelled
    };
    const Case cases[] = {
        {"open, cancelled", FileDialogRequest::Kind::Open, QString()},
        {"open, accepted", FileDialogRequest::Kind::Open, picture},
        {"save, accepted", FileDialogRequest::Kind::Save, folder.filePath(QStringLiteral("モザイク済み.jpg"))},
        {"save, cancelled", FileDialogRequest::Kind::Save, QString()},
    };
    QWidget window;
    window.show();
    QtPrompts prompts(&window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileDialogRequest request;
        request.kind = c.kind;
        request.nameFilters = c.kind == FileDialogRequest::Kind::Open ? kOpenTypes : kSaveTypes;
        request.fileName = picture;
        const auto poll = whileDialogShows([&](IFileDialog*, HWND) {
            return c.typed.isEmpty() ? test::cancelNativeDialog() : test::acceptNativeDialog(c.typed);
        });
        EXPECT_EQ(prompts.chooseFile(request).has_value(), !c.typed.isEmpty());
    }
    const QStringList after = test::userRegistry();
    const auto missingFrom = [](const QStringList& lines, const QStringList& others) {
        QStringList missing;
        std::set_difference(others.begin(), others.end(), lines.begin(), lines.end(), std::back_inserter(missing));
        return missing.join(u'\n').toStdString();
    };
    EXPECT_EQ(missingFrom(before, after), "") << "added to the user's registry";
    EXPECT_EQ(missingFrom(after, before), "") << "removed from the user's registry";
}

} // namespace
} // namespace tessly
