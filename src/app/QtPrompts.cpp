#include "app/QtPrompts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace tessly {

std::optional<FileDialogAnswer> QtPrompts::chooseFile(const FileDialogRequest& request)
{
    QFileDialog dialog(parent_);
    const bool open = request.kind == FileDialogRequest::Kind::Open;
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // The open dialog does not insist that the typed name exists; the loader decides. The save dialog
    // keeps Qt's confirmation before it overwrites a file.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(request.nameFilters);
    if (request.selectedFilter >= 0 && request.selectedFilter < request.nameFilters.size())
        dialog.selectNameFilter(request.nameFilters.at(request.selectedFilter));
    if (!request.fileName.isEmpty()) {
        const QFileInfo start(request.fileName);
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FileDialogAnswer{dialog.selectedFiles().constFirst(),
                            static_cast<int>(request.nameFilters.indexOf(dialog.selectedNameFilter()))};
}

MessageAnswer QtPrompts::showMessage(const QString& text, const QString& title, MessageButtons buttons,
                                     MessageIcon icon)
{
    const QMessageBox::Icon boxIcon = icon == MessageIcon::Warning ? QMessageBox::Warning
                                      : icon == MessageIcon::Critical ? QMessageBox::Critical
                                                                      : QMessageBox::NoIcon;
    const QMessageBox::StandardButtons boxButtons = buttons == MessageButtons::OkCancel
                                                        ? QMessageBox::Ok | QMessageBox::Cancel
                                                        : QMessageBox::StandardButtons(QMessageBox::Ok);
    QMessageBox box(boxIcon, title, text, boxButtons, parent_);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

} // namespace tessly
