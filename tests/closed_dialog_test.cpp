// SPDX-License-Identifier: MIT
// The real window with the real file dialog, answered from the keyboard: once the dialog has closed, no
// window of it is left on screen, and the next click on the window does what it does. On the xcb platform
// (tests/run_on_xvfb.sh starts an X server of its own for these tests) the X server is asked which windows
// it shows, and the click goes through it, as a person's does; elsewhere the click comes in through Qt's
// window-system input, which is where a left-over popup takes it.

#include "app/Form1.h"
#include "app/QtPrompts.h"
#include "support/DialogDriving.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tessly {
namespace {

using test::answerTheDialogWith;
using test::giveTheKeyboardTo;
using test::pressKey;
using test::typeText;
using test::whenTheDialogShows;

/// The user's answer to the file dialog: in `folder`, the name box emptied, `name` typed and Enter pressed.
/// The name must match a file there, so that the box's list of completions is open when Enter comes.
void typeNameAndPressEnter(QFileDialog* dialog, const QString& folder, const QString& name, bool* answered)
{
    if (!giveTheKeyboardTo(dialog)) {
        ADD_FAILURE() << "the file dialog did not become the active window";
        dialog->reject();
        return;
    }
    auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!box) {
        ADD_FAILURE() << "Qt's dialog has no name box";
        dialog->reject();
        return;
    }
    // Where the dialog starts elsewhere, the user goes to the folder first, and types once it is listed: the
    // dialog's model reads the folder in a thread of its own.
    if (QFileInfo(dialog->directory().absolutePath()) != QFileInfo(folder))
        dialog->setDirectory(folder);
    auto* files = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    EXPECT_TRUE(files && QTest::qWaitFor([files] { return files->model()->rowCount(files->rootIndex()) > 0; }))
        << "the dialog listed nothing in the folder";
    // The user clicks into the name box where the dialog put the keyboard focus elsewhere.
    if (!box->hasFocus())
        QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), box);
    pressKey(Qt::Key_A, Qt::ControlModifier);
    typeText(name);
    QWidget* completions = box->completer() ? box->completer()->popup() : nullptr;
    EXPECT_TRUE(completions && QTest::qWaitFor([&] { return completions->isVisible(); }))
        << "typing a name of the folder opened no list of completions";
    pressKey(Qt::Key_Return);
    *answered = !dialog->isVisible();
}

/// The X server's connection that Qt's xcb platform talks through, or none on another platform.
xcb_connection_t* xConnection()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

/// Every window of this program that the X server shows (mapped, as its parents are), named for a failure.
QStringList windowsTheXServerShows(xcb_connection_t* connection, xcb_window_t except)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // Windows that this connection made carry its resource base in their ids.
    const auto ours
        = [setup](xcb_window_t window) { return (window & ~setup->resource_id_mask) == setup->resource_id_base; };
    const auto describe = [](xcb_window_t window) {
        for (const QWindow* shown : QGuiApplication::allWindows()) {
            if (shown->winId() == window)
                return QStringLiteral("%1 \"%2\"").arg(shown->objectName(), shown->title());
        }
        return QStringLiteral("X window %1").arg(window);
    };
    QStringList shown;
    std::vector<xcb_window_t> pending;
    for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup); screen.rem > 0; xcb_screen_next(&screen))
        pending.push_back(screen.data->root);
    while (!pending.empty()) {
        const xcb_window_t parent = pending.back();
        pending.pop_back();
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr), &std::free);
        if (!tree)
            continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t child = children[i];
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, child), nullptr),
                &std::free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            if (ours(child) && child != except)
                shown << describe(child);
            // A window manager's frame holds the program's window one level down.
            pending.push_back(child);
        }
    }
    return shown;
}

/// The program's top-level widgets that are shown, other than `window`.
QStringList shownWindowsBesides(const QWidget* window)
{
    QStringList shown;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != window && widget->isVisible())
            shown << QStringLiteral("%1 \"%2\"")
                         .arg(QString::fromLatin1(widget->metaObject()->className()), widget->windowTitle());
    }
    return shown;
}

/// One press and release of the left button in the middle of `target`, at its place on the screen: through
/// the X server where there is one, which gives it to whatever holds the pointer or lies at that place.
void clickOnTheScreen(QWidget* target)
{
    const QPoint local = target->rect().center();
    if (xcb_connection_t* connection = xConnection()) {
        const QPoint global = target->mapToGlobal(local) * target->devicePixelRatio();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
                            static_cast<std::int16_t>(global.x()), static_cast<std::int16_t>(global.y()), 0);
        xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection);
        return;
    }
    QWidget* window = target->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, target->mapTo(window, local));
}

struct DialogCase {
    const char* name;
    FileDialogRequest::Kind kind;
    const char* typed; // begins the name of the picture in the folder
};

void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.name; }

class ClosedFileDialog : public ::testing::TestWithParam<DialogCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        picture = folder.filePath(QStringLiteral("photo.jpg"));
        test::writeImage(test::patternImage(120, 80), picture, "JPG");
        window = std::make_unique<Form1>(prompts);
        prompts.setParent(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(giveTheKeyboardTo(window.get()));
    }

    void TearDown() override
    {
        // What one case left open must not take the next case's keys and clicks.
        for (QWidget* popup : QApplication::topLevelWidgets()) {
            if (popup->isVisible() && popup->windowType() == Qt::Popup)
                popup->close();
        }
        window.reset();
    }

    /// The picture opened with its path set into the name box, which opens no list of completions as typing
    /// does, then 処理 and 決定.
    void makeTheWorkingPicture()
    {
        answerTheDialogWith(picture);
        QTest::mouseClick(window->Command1, Qt::LeftButton);
        ASSERT_NE(window->Image1->control().Picture().Handle(), 0);
        QTest::mouseClick(window->Command4, Qt::LeftButton);
        QTest::mouseClick(window->Command5, Qt::LeftButton);
        ASSERT_TRUE(window->Picture2->isVisible());
        ASSERT_FALSE(window->Picture1->isVisible());
    }

    QTemporaryDir folder;
    QString picture;
    QtPrompts prompts;
    std::unique_ptr<Form1> window;
};

TEST_P(ClosedFileDialog, LeavesNoWindowShownAndTheNextClickReachesTheWindow)
{
    const DialogCase& c = GetParam();
    const bool open = c.kind == FileDialogRequest::Kind::Open;
    if (!open)
        makeTheWorkingPicture();
    const QString typed = QString::fromLatin1(c.typed);

    bool answered = false;
    whenTheDialogShows([&](QFileDialog* dialog) { typeNameAndPressEnter(dialog, folder.path(), typed, &answered); });
    QTest::mouseClick(open ? window->Command1 : window->Command2, Qt::LeftButton);
    ASSERT_TRUE(answered);
    if (open) {
        EXPECT_NE(window->Image1->control().Picture().Handle(), 0) << "開く did not open the picture";
    } else {
        EXPECT_TRUE(QFileInfo(folder.filePath(typed)).isFile()) << "保存 wrote no file under the typed name";
    }

    EXPECT_EQ(shownWindowsBesides(window.get()).join(QStringLiteral(", ")).toStdString(), "");
    if (xcb_connection_t* connection = xConnection()) {
        const auto shown = windowsTheXServerShows(connection, static_cast<xcb_window_t>(window->winId()));
        EXPECT_EQ(shown.join(QStringLiteral(", ")).toStdString(), "") << "windows that the X server shows";
    }

    // 処理 shows the copy of the picture, which neither the preview nor the working picture shows.
    ASSERT_FALSE(window->Picture1->isVisible());
    clickOnTheScreen(window->Command4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Picture1->isVisible(); }))
        << "the click on 処理 did not reach the window";
}

INSTANTIATE_TEST_SUITE_P(OpenAndSave, ClosedFileDialog,
                         ::testing::Values(DialogCase{"open", FileDialogRequest::Kind::Open, "photo.jpg"},
                                           DialogCase{"save", FileDialogRequest::Kind::Save, "photo"}),
                         [](const ::testing::TestParamInfo<DialogCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace tessly
