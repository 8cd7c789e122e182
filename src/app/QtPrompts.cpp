// SPDX-License-Identifier: MIT
#include "app/QtPrompts.h"

#include "app/SystemFileDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>

namespace tessly {
namespace {

/// Lets the all-files pattern "*.*" match every name, as it does in Windows' own dialog, once Qt's dialog has
/// applied an entry's patterns: Qt reads it literally and would hide every name without a dot ("photo",
/// "IMG_0001"). The entry's text stays as it is. The system's dialog has no such model and reads the pattern
/// itself.
void letAllFilesMatchEveryName(QFileDialog& dialog)
{
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (model == nullptr)
        return;
    // The one dialog is used again: a list without entries must not keep the patterns of the last one.
    if (dialog.nameFilters().isEmpty()) {
        model->setNameFilters({});
        return;
    }
    QStringList patterns = model->nameFilters();
    const QString allFiles = QStringLiteral("*.*");
    if (!patterns.contains(allFiles))
        return;
    std::replace(patterns.begin(), patterns.end(), allFiles, QStringLiteral("*"));
    model->setNameFilters(patterns);
}

/// The program's one file dialog. Qt's QFileDialog writes the folders it visited and its history into the
/// user's settings (QtProject.conf, or the registry on Windows) from its destructor, and from nowhere else;
/// the program keeps no settings and writes no other file, so this dialog is never destroyed. It lives as
/// long as the process and is lent to each caller in turn.
QFileDialog& theFileDialog()
{
    static QFileDialog* const dialog = [] {
        auto* made = new QFileDialog;
        // Qt's own widgets: where the system's dialog is wanted, chooseFile() shows it without Qt's.
        made->setOption(QFileDialog::DontUseNativeDialog);
        // Emitted after Qt has applied the entry the user picked.
        QObject::connect(made, &QFileDialog::filterSelected, made, [made] { letAllFilesMatchEveryName(*made); });
        return made;
    }();
    return *dialog;
}

/// Whether `window` hangs under the dialog: a tooltip, a context menu or a drop-down list of its widgets.
bool belongsTo(const QWidget* window, const QWidget& dialog)
{
    for (const QWidget* up = window->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (up == &dialog)
            return true;
    }
    return false;
}

/// Hides every window of the dialog that is still shown once it has closed; closing hides the dialog alone.
/// Enter accepts a typed name while the name box's list of completions is open, and that list, a popup
/// without a parent, stayed over the program's window and took the next click there to close itself.
void hideWhatTheDialogLeftShown(QFileDialog& dialog)
{
    QWidgetList left;
    for (const QCompleter* completer : dialog.findChildren<QCompleter*>()) {
        if (QAbstractItemView* list = completer->popup())
            left << list;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != &dialog && belongsTo(window, dialog))
            left << window;
    }
    for (QWidget* window : left) {
        if (window->isVisible())
            window->hide();
    }
}

/// Hangs the dialog under `parent` while it is in use, so that it is modal to the window and placed over
/// it, and takes it back afterwards: a child would be destroyed with its parent.
class LentDialog {
public:
    LentDialog(QFileDialog& dialog, QWidget* parent)
        : dialog_(dialog)
    {
        dialog_.setParent(parent, dialog_.windowFlags());
    }
    ~LentDialog() { dialog_.setParent(nullptr, dialog_.windowFlags()); }
    LentDialog(const LentDialog&) = delete;
    LentDialog& operator=(const LentDialog&) = delete;

private:
    QFileDialog& dialog_;
};

} // namespace

std::optional<FileDialogAnswer> QtPrompts::chooseFile(const FileDialogRequest& request)
{
    if (usesSystemFileDialog())
        return chooseWithSystemFileDialog(request, parent_);
    QFileDialog& dialog = theFileDialog();
    const LentDialog lent(dialog, parent_);
    const bool open = request.kind == FileDialogRequest::Kind::Open;
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // The open dialog does not insist that the typed name exists; the loader decides. The save dialog keeps
    // Qt's confirmation before it overwrites a file.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(request.nameFilters);
    if (request.selectedFilter >= 0 && request.selectedFilter < request.nameFilters.size())
        dialog.selectNameFilter(request.nameFilters.at(request.selectedFilter));
    letAllFilesMatchEveryName(dialog);
    if (!request.fileName.isEmpty()) {
        const QFileInfo start(request.fileName);
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    } else {
        // Nothing of the last use may be the next answer: neither a name typed and then cancelled, nor
        // the file the list still marks as chosen, which Qt answers with when no name is typed.
        if (auto* typed = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            typed->clear();
        for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
            if (QItemSelectionModel* chosen = view->selectionModel())
                chosen->clear();
        }
    }
    const int result = dialog.exec();
    hideWhatTheDialogLeftShown(dialog);
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FileDialogAnswer{dialog.selectedFiles().constFirst(),
                            static_cast<int>(request.nameFilters.indexOf(dialog.selectedNameFilter()))};
}

MessageAnswer QtPrompts::showMessage(const QString& text, const QString& title, MessageButtons buttons,
                                     MessageIcon icon)
{
    const QMessageBox::Icon boxIcon = icon == MessageIcon::Critical ? QMessageBox::Critical : QMessageBox::NoIcon;
    const QMessageBox::StandardButtons boxButtons = buttons == MessageButtons::OkCancel
                                                        ? QMessageBox::Ok | QMessageBox::Cancel
                                                        : QMessageBox::StandardButtons(QMessageBox::Ok);
    QMessageBox box(boxIcon, title, text, boxButtons, parent_);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

} // namespace tessly
