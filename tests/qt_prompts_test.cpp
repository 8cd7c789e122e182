// SPDX-License-Identifier: MIT
#include "app/QtPrompts.h"
#include "app/SystemFileDialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>

namespace tessly {
namespace {

// Runs `look` on the modal dialog once it is up; it must close the dialog.
void whenModalShows(std::function<void(QWidget*)> look)
{
    // The timer has no parent and lives on the heap because it must outlast this call: the caller
    // goes on to chooseFile or showMessage, which blocks, and the ticks arrive in the event loop
    // that the modal window runs. One call serves one modal window, so it is made again before the
    // next one.
    auto* poll = new QTimer;
    poll->setInterval(10);
    // `look` is captured by value, since the parameter is gone by the first tick. What `look`
    // itself captures by reference must still be alive then; the tests here manage that by
    // blocking in the prompt within the same scope.
    QObject::connect(poll, &QTimer::timeout, [poll, look] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before `look` runs, because `look` may spin the event loop with key clicks
            // or waits, and another tick would find the same dialog still up and look at it twice.
            // The deletion is deferred because the timer is still emitting its own signal.
            poll->stop();
            poll->deleteLater();
            look(modal);
        }
    });
    poll->start();
}

// Qt's file dialog is shown only where the system has no dialog of its own; system_file_dialog_windows_test.cpp
// looks at the system's.
constexpr const char* kQtDialogOnly = "the system's own file dialog is used here, not Qt's";

// Reads the dialog's settings from inside the modal callback and then cancels it. The overwrite
// question is judged by the dialog's option and not by provoking it, so kept.jpg is not created.
TEST(QtPrompts, SaveDialogKeepsItsOverwriteQuestionAndOffersTheFilter)
{
    if (usesSystemFileDialog())
        GTEST_SKIP() << kQtDialogOnly;
    QTemporaryDir folder;
    QtPrompts prompts;
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Save;
    request.nameFilters = {QStringLiteral("jpg ファイル (*.jpg)")};
    // A full path, so that the request also says which folder the dialog should open in; the
    // directory check in the callback relies on it.
    request.fileName = folder.filePath(QStringLiteral("kept.jpg"));

    bool looked = false;
    whenModalShows([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // Any other modal window must be closed before the failure is reported, or chooseFile
        // would go on waiting for it. FAIL() returns from the lambda alone, so the test itself
        // runs on with `looked` still false.
        if (!dialog) {
            modal->close();
            FAIL() << "the modal window is no file dialog";
        }
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog->nameFilters(), request.nameFilters);
        // With an empty default suffix Qt appends no extension to a name typed without one.
        EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
        EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(folder.path()).absolutePath());
        looked = true;
        dialog->reject();
    });
    EXPECT_EQ(prompts.chooseFile(request), std::nullopt);
    // A chooseFile that returned nothing without showing a dialog would pass the check above, so
    // the callback must prove that it ran.
    EXPECT_TRUE(looked);
}

/// A list as one line, for readable failures.
std::string joined(const QStringList& names) { return names.join(QStringLiteral(", ")).toStdString(); }

/// The file dialog up as the modal window, or nothing (the test has then failed).
QFileDialog* fileDialogOf(QWidget* modal)
{
    // The wrong kind of window is closed here so that the blocked prompt can return. ADD_FAILURE
    // stands in for FAIL because FAIL cannot be used in a function that returns a value; the
    // caller has to test for null and leave.
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) {
        modal->close();
        ADD_FAILURE() << "the modal window is no file dialog";
    }
    return dialog;
}

// A typed name that no file has comes back to the loader, which refuses it.
TEST(QtPrompts, OpenDialogTakesANameThatNoFileHas)
{
    if (usesSystemFileDialog())
        GTEST_SKIP() << kQtDialogOnly;
    QtPrompts prompts;
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Open;
    bool looked = false;
    whenModalShows([&](QWidget* modal) {
        QFileDialog* dialog = fileDialogOf(modal);
        if (!dialog)
            return;
        EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
        looked = true;
        dialog->reject();
    });
    EXPECT_EQ(prompts.chooseFile(request), std::nullopt);
    EXPECT_TRUE(looked);
}

/// The box that the user types the file's name into.
QLineEdit* nameBoxOf(QFileDialog* dialog)
{
    // This is the object name that Qt gives the name box in its own widget dialog. The result may
    // be null, after a recorded failure, so callers check it and still have to close the dialog.
    auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!box)
        ADD_FAILURE() << "Qt's dialog has no name box";
    return box;
}

/// Clicks into the name box, types `name` and presses Enter, as a user does.
void typeNameAndPressEnter(QFileDialog* dialog, QLineEdit* box, const QString& name)
{
    // Keys go to the dialog once it is the active window, as they do for a person.
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    // The box may already hold the requested name, such as start.jpg. Without selecting and
    // deleting it first, the typed letters would be added to that text.
    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, name);
    QTest::keyClick(box, Qt::Key_Return);
    // A completion list may have taken the first Enter.
    if (dialog->isVisible())
        QTest::keyClick(box, Qt::Key_Return);
}

/// What Qt's dialogs keep in the user's settings: every key and value under Qt's own name, and the
/// file that holds them where it is a file.
struct QtSettingsSnapshot {
    // Values are kept as text, and the map orders them by key, so the order in which the settings
    // list their keys does not affect the comparison.
    std::map<QString, QString> values;
    // Existence, size and time of change are compared as well, so that a file written again with
    // the same values still counts as a change.
    bool fileExists = false;
    qint64 fileSize = 0;
    QDateTime modified;

    static QtSettingsSnapshot take()
    {
        QtSettingsSnapshot snapshot;
        const QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
        for (const QString& key : settings.allKeys())
            snapshot.values[key] = settings.value(key).toString();
        const QFileInfo file(settings.fileName());
        snapshot.fileExists = file.exists();
        // Without a file the size stays 0 and the date stays invalid, so two snapshots taken while
        // there is none compare equal.
        snapshot.fileSize = file.exists() ? file.size() : 0;
        snapshot.modified = file.exists() ? file.lastModified() : QDateTime();
        return snapshot;
    }

    // Compares the four fields member by member; a field added later joins the comparison by
    // itself.
    bool operator==(const QtSettingsSnapshot&) const = default;
};

// Runs open and save, accepted and cancelled, and after each dialog compares the settings and the
// config folder with their state before the first one.
TEST(QtPrompts, FileDialogsLeaveNoTraceInTheUsersSettings)
{
    // On Windows Qt keeps its settings in the registry, and reading them makes their key.
    if (usesSystemFileDialog())
        GTEST_SKIP() << kQtDialogOnly;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString existing = folder.filePath(QStringLiteral("picked.jpg"));
    // The temporary QFile is closed at the end of the statement and leaves an empty file behind.
    // The open case thus names a file that exists, while new.jpg does not, so that accepting the
    // save raises no overwrite question, which would be a second modal window.
    ASSERT_TRUE(QFile(existing).open(QIODevice::WriteOnly));
    // Where Qt keeps its settings in a file rather than the registry, that file belongs in the tests' own
    // config folder, which must stay empty.
    const QFileInfo settingsFile(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName());
    // An empty string switches the folder checks off: it results when the settings have no
    // existing folder or when the variable is not set.
    const QString configHome = settingsFile.dir().exists() ? qEnvironmentVariable("XDG_CONFIG_HOME") : QString();
    if (!configHome.isEmpty()) {
        // Ties the watched folder to Qt's settings file. If that file lay elsewhere, an empty
        // listing of this folder would say nothing about it.
        ASSERT_EQ(settingsFile.absolutePath(), QFileInfo(configHome).absoluteFilePath());
    }
    // Reads the folder anew at each call. Hidden and system entries are included so that dot files
    // count too.
    const auto configEntries = [&] {
        return configHome.isEmpty()
                   ? QStringList()
                   : QDir(configHome).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    // Taken once, before the first dialog, and not renewed between cases: a trace left by one case
    // also shows in those after it.
    const QtSettingsSnapshot before = QtSettingsSnapshot::take();

    struct Case {
        const char* name;
        FileDialogRequest::Kind kind;
        QString typed; // empty: cancelled with Escape
    };
    const Case cases[] = {
        {"open, accepted", FileDialogRequest::Kind::Open, QStringLiteral("picked.jpg")},
        {"open, cancelled", FileDialogRequest::Kind::Open, QString()},
        {"save, accepted", FileDialogRequest::Kind::Save, QStringLiteral("new.jpg")},
        {"save, cancelled", FileDialogRequest::Kind::Save, QString()},
    };
    QtPrompts prompts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileDialogRequest request;
        request.kind = c.kind;
        request.nameFilters = {QStringLiteral("jpg ファイル (*.jpg)")};
        // Places the dialog in the temporary folder, so that the bare names typed below resolve
        // there, which the check of the answer expects.
        request.fileName = folder.filePath(QStringLiteral("start.jpg"));
        bool shown = false;
        whenModalShows([&](QWidget* modal) {
            QFileDialog* dialog = fileDialogOf(modal);
            if (!dialog)
                return;
            shown = true;
            QLineEdit* box = nameBoxOf(dialog);
            // Without a name box nothing could be typed, and leaving the dialog open would block
            // chooseFile for good.
            if (!box) {
                dialog->reject();
                return;
            }
            if (c.typed.isEmpty()) {
                // Cancels as a user would, through the key, and not through reject(). The direct
                // reject() below is the fallback that lets chooseFile return when the key had no
                // effect.
                QTest::keyClick(dialog, Qt::Key_Escape);
                if (dialog->isVisible()) {
                    ADD_FAILURE() << "Escape did not cancel the dialog";
                    dialog->reject();
                }
                return;
            }
            typeNameAndPressEnter(dialog, box, c.typed);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "Enter did not accept the name";
                dialog->reject();
            }
        });
        const std::optional<FileDialogAnswer> answer = prompts.chooseFile(request);
        EXPECT_TRUE(shown);
        EXPECT_EQ(joined(configEntries()), "");
        EXPECT_TRUE(QtSettingsSnapshot::take() == before) << "Qt's settings changed";
        if (c.typed.isEmpty()) {
            EXPECT_EQ(answer, std::nullopt);
        } else {
            // An ASSERT, since the next line dereferences the answer.
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(QFileInfo(answer->fileName), QFileInfo(folder.filePath(c.typed)));
        }
    }
}

// Types a name into one dialog and cancels it, then opens a second from the same QtPrompts with
// the same request. The request carries no file name, so text in the second box could only be left
// over from the first.
TEST(QtPrompts, ANameTypedIntoACancelledDialogDoesNotComeBack)
{
    if (usesSystemFileDialog())
        GTEST_SKIP() << kQtDialogOnly;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    FileDialogRequest request;
    request.nameFilters = {QStringLiteral("jpg ファイル (*.jpg)")};
    QtPrompts prompts;

    whenModalShows([&](QWidget* modal) {
        if (QFileDialog* dialog = fileDialogOf(modal)) {
            if (QLineEdit* box = nameBoxOf(dialog))
                QTest::keyClicks(box, QStringLiteral("secret-name"));
            // Outside the inner `if`, so that the dialog closes even when its name box was not
            // found.
            dialog->reject();
        }
    });
    EXPECT_EQ(prompts.chooseFile(request), std::nullopt);

    // A marker that differs from the expected empty text: if the second callback does not reach
    // the box, the last check fails instead of passing by accident.
    QString shownName = QStringLiteral("(not looked at)");
    whenModalShows([&](QWidget* modal) {
        if (QFileDialog* dialog = fileDialogOf(modal)) {
            if (QLineEdit* box = nameBoxOf(dialog))
                shownName = box->text();
            dialog->reject();
        }
    });
    EXPECT_EQ(prompts.chooseFile(request), std::nullopt);
    EXPECT_EQ(shownName, QString());
}

// The one kept dialog still marks, in its list, the file chosen the last time; with nothing typed that mark
// would be the answer, and a name set into the box without the keyboard would not replace it.
TEST(QtPrompts, AFileChosenInOneDialogIsNotChosenAgainByTheNext)
{
    if (usesSystemFileDialog())
        GTEST_SKIP() << kQtDialogOnly;
    // Two folders, so that the second answer differs from the first in its folder as well as in
    // its name.
    QTemporaryDir first;
    QTemporaryDir second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    const QString earlier = first.filePath(QStringLiteral("earlier.jpg"));
    const QString later = second.filePath(QStringLiteral("later.jpg"));
    for (const QString& path : {earlier, later}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    FileDialogRequest request;
    request.nameFilters = {QStringLiteral("すべてのファイル (*.*)")};
    QtPrompts prompts;

    // The inner lambda copies `path` and the pointer because answerWith has returned before the
    // dialog shows. The list that the pointer leads to belongs to the test and must live until
    // chooseFile returns.
    const auto answerWith = [](const QString& path, QStringList* chosenWhenShown) {
        whenModalShows([path, chosenWhenShown](QWidget* modal) {
            if (QFileDialog* dialog = fileDialogOf(modal)) {
                // Read before the name goes into the box, so that it holds what the dialog brought
                // along and not what this callback put in.
                if (chosenWhenShown)
                    *chosenWhenShown = dialog->selectedFiles();
                if (QLineEdit* box = nameBoxOf(dialog))
                    box->setText(path);
                // QFileDialog makes accept() protected, while QDialog has it public. The call is
                // virtual, so the file dialog's own version still runs.
                static_cast<QDialog*>(dialog)->accept();
            }
        });
    };
    answerWith(earlier, nullptr);
    const std::optional<FileDialogAnswer> firstAnswer = prompts.chooseFile(request);
    ASSERT_TRUE(firstAnswer.has_value());
    EXPECT_EQ(firstAnswer->fileName, earlier);

    // Starts out holding the very path that must be absent, so a callback that does not overwrite
    // it makes the check below fail.
    QStringList chosenWhenShown{earlier};
    answerWith(later, &chosenWhenShown);
    const std::optional<FileDialogAnswer> secondAnswer = prompts.chooseFile(request);
    // With no file chosen, Qt answers with the folder it shows.
    EXPECT_FALSE(chosenWhenShown.contains(earlier)) << chosenWhenShown.join(u' ').toStdString();
    ASSERT_TRUE(secondAnswer.has_value());
    EXPECT_EQ(secondAnswer->fileName, later);
}

/// The enabled names that the dialog's list shows for its folder.
QStringList listedNames(QListView* view)
{
    QStringList names;
    const QAbstractItemModel* model = view->model();
    // Rows are counted under the folder on show, since the model behind the view is a tree.
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex index = model->index(row, 0, root);
        // A name that the filter rejects may be either hidden or merely disabled, so a row must
        // pass both tests to be listed.
        if (!view->isRowHidden(row) && (model->flags(index) & Qt::ItemIsEnabled))
            names << index.data().toString();
    }
    // The sort goes by character code, capitals before small letters, so IMG_0001 comes before
    // a.jpg; the expected lists have to be written in that order.
    names.sort();
    return names;
}

// Switches the type list between its entries in an open dialog and compares the names shown.
// "photo" and "IMG_0001" have no dot, so a literal reading of *.* would leave them out.
TEST(QtPrompts, AllFilesListsNamesWithoutADotAndEachEntryItsOwnFiles)
{
    if (usesSystemFileDialog())
        GTEST_SKIP() << kQtDialogOnly;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"photo", "IMG_0001", "a.jpg", "b.bmp", "notes.txt", "archive.tar.gz"})
        ASSERT_TRUE(QFile(folder.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));

    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Open;
    request.nameFilters = {QStringLiteral("すべてのファイル (*.*)"), QStringLiteral("jpg ファイル (*.jpg)"),
                           QStringLiteral("ビットマップ ファイル (*.bmp)")};
    request.selectedFilter = 1;
    request.fileName = folder.filePath(QStringLiteral("a.jpg"));

    struct Listing {
        // Serves both as the row in the type list and as the index into nameFilters. Row 0 comes
        // twice, so it is reached once from row 1 and once from row 2, after a narrower filter
        // each time.
        int entry;
        QStringList names; // sorted as listedNames() gives them
    };
    // Folders are listed under every entry, so that the user can move on.
    const Listing listings[] = {
        {1, {"a.jpg", "sub"}},
        {0, {"IMG_0001", "a.jpg", "archive.tar.gz", "b.bmp", "notes.txt", "photo", "sub"}},
        {2, {"b.bmp", "sub"}},
        {0, {"IMG_0001", "a.jpg", "archive.tar.gz", "b.bmp", "notes.txt", "photo", "sub"}},
    };
    bool looked = false;
    // A lambda of its own because a failing ASSERT returns from the function it stands in: it
    // leaves lookAt with `looked` still false, and the callback below still rejects the dialog.
    const auto lookAt = [&](QFileDialog* dialog) {
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_TRUE(view && types) << "no list or no type list in Qt's dialog";
        QStringList shownTypes;
        for (int i = 0; i < types->count(); ++i)
            shownTypes << types->itemText(i);
        EXPECT_EQ(joined(shownTypes), joined(request.nameFilters));
        for (const Listing& listing : listings) {
            SCOPED_TRACE(request.nameFilters.at(listing.entry).toStdString());
            // Picked from the keyboard, as a user does.
            types->setFocus();
            // One key press moves one row; going from 0 to 2 takes two presses of Down. If a press
            // moves nothing, the loop ends and the ASSERT after it reports the row, instead of
            // spinning without end.
            while (types->currentIndex() != listing.entry) {
                const int before = types->currentIndex();
                QTest::keyClick(types, types->currentIndex() < listing.entry ? Qt::Key_Down : Qt::Key_Up);
                if (types->currentIndex() == before)
                    break;
            }
            ASSERT_EQ(types->currentIndex(), listing.entry);
            // The dialog's model reads the folder in a thread of its own.
            (void)QTest::qWaitFor([&] { return listedNames(view) == listing.names; }, 5000);
            // The wait above drops its result on purpose: after a timeout this comparison fails
            // and prints both lists, which tells more than a bare false.
            EXPECT_EQ(joined(listedNames(view)), joined(listing.names));
        }
        looked = true;
    };
    whenModalShows([&](QWidget* modal) {
        if (QFileDialog* dialog = fileDialogOf(modal)) {
            lookAt(dialog);
            dialog->reject();
        }
    });
    QtPrompts prompts;
    EXPECT_EQ(prompts.chooseFile(request), std::nullopt);
    EXPECT_TRUE(looked);
}

// Closes the box once through each of its two buttons and checks that the answer matches, then
// repeats the look with a single button and the critical icon.
TEST(QtPrompts, MessageBoxTellsWhichButtonClosedIt)
{
    QtPrompts prompts;
    for (const auto button : {QMessageBox::Ok, QMessageBox::Cancel}) {
        // The callback also checks how the request was translated: text, title, no icon and
        // exactly the two buttons.
        whenModalShows([button](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                modal->close();
                FAIL() << "the modal window is no message box";
            }
            EXPECT_EQ(box->text(), QStringLiteral("時間かかるかも"));
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Tessly"));
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
            box->button(button)->click();
        });
        const MessageAnswer answer = prompts.showMessage(QStringLiteral("時間かかるかも"), QStringLiteral("Tessly"),
                                                         MessageButtons::OkCancel, MessageIcon::None);
        EXPECT_EQ(answer, button == QMessageBox::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel);
    }

    whenModalShows([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            modal->close();
            FAIL() << "the modal window is no message box";
        }
        // Equality and not a bit test, so a Cancel button beside Ok would fail here.
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(prompts.showMessage(QStringLiteral("保存できませんでした。"), QStringLiteral("Tessly"),
                                  MessageButtons::Ok, MessageIcon::Critical),
              MessageAnswer::Ok);
}

} // namespace
} // namespace tessly
