// SPDX-License-Identifier: MIT
// The common item dialog, shown through COM. Qt's QFileDialog is not used on Windows: it opens its settings
// store, the registry key HKCU\Software\QtProject, as soon as it is made, and the native dialog it wraps asks
// the shell to record every chosen file in the recent lists.

#include "app/SystemFileDialog.h"
#include "app/SystemFileDialogWatch.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>

#include <windows.h>

#include <shobjidl.h>

#include <string>

namespace tessly {
namespace {

/// One reference to a COM object, released when the holder goes.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() { reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    [[nodiscard]] T* get() const { return object_; }
    T* operator->() const { return object_; }
    /// Where a call that hands out a new reference puts it; any reference held before is released.
    [[nodiscard]] T** put()
    {
        reset();
        return &object_;
    }
    void reset()
    {
        if (object_ != nullptr)
            object_->Release();
        object_ = nullptr;
    }

private:
    T* object_ = nullptr;
};

/// COM for this thread for as long as the dialog is up. Qt's windows platform has initialised it already (OLE,
/// single-threaded apartment), and then this only counts once more; each success, S_FALSE included, is
/// balanced.
class ComApartment {
public:
    ComApartment()
        : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))
    {
    }
    ~ComApartment()
    {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    /// False where the thread is in a multi-threaded apartment, where the dialog cannot run.
    [[nodiscard]] bool ready() const { return SUCCEEDED(result_); }

private:
    HRESULT result_;
};

// The dialog's own memory per program (the folder it was last in, its size) is kept by the shell under this
// client's GUID, fixed so that clearing it each time leaves nothing; a fresh one per run would leave a key
// behind each time. {c63bbf09-b3cf-43a5-9bcd-8c09fb543a34}
constexpr GUID kClientGuid = {0xc63bbf09, 0xb3cf, 0x43a5, {0x9b, 0xcd, 0x8c, 0x09, 0xfb, 0x54, 0x3a, 0x34}};

/// Clears what the shell keeps for the client GUID when the dialog is done with, however it ends.
class ClientDataCleared {
public:
    explicit ClientDataCleared(IFileDialog& dialog)
        : dialog_(dialog)
    {
    }
    ~ClientDataCleared() { (void)dialog_.ClearClientData(); }
    ClientDataCleared(const ClientDataCleared&) = delete;
    ClientDataCleared& operator=(const ClientDataCleared&) = delete;

private:
    IFileDialog& dialog_;
};

/// Whether a call succeeded, or is one that Wine's dialog leaves unimplemented because it keeps no memory per
/// client at all.
[[nodiscard]] bool succeededOrKeepsNoClientData(HRESULT result) { return SUCCEEDED(result) || result == E_NOTIMPL; }

/// The options, added to the dialog's defaults (the save dialog's refusal of read-only files among them): the
/// shell adds no chosen file to the recent lists, gives only files on disk, and leaves the current folder. The open
/// dialog gives a typed name that no file has, as Qt's does: the loader refuses it as any file it cannot read,
/// and the command ends.
[[nodiscard]] HRESULT setOptions(IFileDialog& dialog, const FileDialogRequest& request)
{
    FILEOPENDIALOGOPTIONS options = 0;
    const HRESULT read = dialog.GetOptions(&options);
    if (FAILED(read))
        return read;
    options |= FOS_DONTADDTORECENT | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST;
    options &= ~FILEOPENDIALOGOPTIONS(FOS_FILEMUSTEXIST);
    if (request.kind == FileDialogRequest::Kind::Save)
        options |= FOS_OVERWRITEPROMPT;
    return dialog.SetOptions(options);
}

[[nodiscard]] HRESULT setFileTypes(IFileDialog& dialog, const FileDialogRequest& request)
{
    const std::vector<FileType> types = fileTypesFor(request.nameFilters);
    if (types.empty())
        return S_OK;
    std::vector<std::wstring> texts;
    texts.reserve(types.size() * 2);
    for (const FileType& type : types) {
        texts.push_back(type.name.toStdWString());
        texts.push_back(type.patterns.toStdWString());
    }
    std::vector<COMDLG_FILTERSPEC> specs;
    specs.reserve(types.size());
    for (std::size_t i = 0; i < texts.size(); i += 2)
        specs.push_back({texts[i].c_str(), texts[i + 1].c_str()});
    const HRESULT set = dialog.SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    if (FAILED(set))
        return set;
    const bool inList = request.selectedFilter >= 0 && static_cast<std::size_t>(request.selectedFilter) < types.size();
    return dialog.SetFileTypeIndex(inList ? static_cast<UINT>(request.selectedFilter) + 1 : 1);
}

/// The folder the dialog starts in: the one of the name the request starts from, else the current folder, as
/// Qt's dialog did; never a folder the shell remembers.
[[nodiscard]] HRESULT setStart(IFileDialog& dialog, const FileDialogRequest& request)
{
    const QFileInfo start(request.fileName);
    const QString folder = request.fileName.isEmpty() ? QDir::currentPath() : start.absolutePath();
    ComRef<IShellItem> item;
    // A folder that has gone since leaves the dialog where the system puts it; that is no reason to refuse it.
    if (SUCCEEDED(SHCreateItemFromParsingName(QDir::toNativeSeparators(folder).toStdWString().c_str(), nullptr,
                                              IID_IShellItem, reinterpret_cast<void**>(item.put())))) {
        const HRESULT set = dialog.SetFolder(item.get());
        if (FAILED(set))
            return set;
    }
    if (request.fileName.isEmpty())
        return S_OK;
    return dialog.SetFileName(start.fileName().toStdWString().c_str());
}

/// The owner of the dialog, which Show disables while the dialog is up: the window of `parent`. Only the
/// windows platform's ids are window handles; the offscreen platform's, in tests, are not.
[[nodiscard]] HWND ownerOf(QWidget* parent)
{
    if (parent == nullptr || QGuiApplication::platformName() != QLatin1String("windows"))
        return nullptr;
    const auto window = reinterpret_cast<HWND>(parent->window()->winId());
    return IsWindow(window) ? window : nullptr;
}

/// Drops the mouse moves queued while the dialog closed. The double click that picks a file closes the dialog
/// on its second press, and the moves after it still carry the held button: Qt would read them as a press on
/// whatever lies under the dialog (a corner of the selection on the working picture). The last one is sent
/// again without buttons, so that the pointer's place is still known.
void dropMouseMovesOfTheClosingClick()
{
    MSG move = {};
    bool any = false;
    while (PeekMessageW(&move, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE) != 0)
        any = true;
    if (any)
        PostMessageW(move.hwnd, WM_MOUSEMOVE, 0, move.lParam);
}

[[nodiscard]] std::optional<FileDialogAnswer> answerOf(IFileDialog& dialog, const FileDialogRequest& request)
{
    ComRef<IShellItem> item;
    if (FAILED(dialog.GetResult(item.put())))
        return std::nullopt;
    PWSTR path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr)
        return std::nullopt;
    FileDialogAnswer answer{QDir::fromNativeSeparators(QString::fromWCharArray(path)), -1};
    CoTaskMemFree(path);
    UINT type = 0;
    if (!request.nameFilters.isEmpty()) {
        if (FAILED(dialog.GetFileTypeIndex(&type)) || type == 0)
            return std::nullopt;
        answer.selectedFilter = static_cast<int>(type) - 1;
    }
    return answer;
}

} // namespace

bool usesSystemFileDialog() { return true; }

std::optional<FileDialogAnswer> chooseWithSystemFileDialog(const FileDialogRequest& request, QWidget* parent)
{
    const ComApartment apartment;
    if (!apartment.ready())
        return std::nullopt;
    const bool open = request.kind == FileDialogRequest::Kind::Open;
    ComRef<IFileDialog> dialog;
    if (FAILED(CoCreateInstance(open ? CLSID_FileOpenDialog : CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileDialog, reinterpret_cast<void**>(dialog.put()))))
        return std::nullopt;
    // Cleared before as well as after: a run that ended while its dialog was up left what it had.
    if (!succeededOrKeepsNoClientData(dialog->SetClientGuid(kClientGuid))
        || !succeededOrKeepsNoClientData(dialog->ClearClientData()))
        return std::nullopt;
    const ClientDataCleared cleared(*dialog.get());
    // No default extension: a name typed without ".jpg" is used as typed.
    if (FAILED(setOptions(*dialog.get(), request)) || FAILED(setFileTypes(*dialog.get(), request))
        || FAILED(setStart(*dialog.get(), request)))
        return std::nullopt;

    watchFileDialog(dialog.get());
    // Runs the system's modal loop, which keeps dispatching the messages of Qt's windows (their repaints, Qt's
    // timers and posted events) while the owner is disabled. The person's cancel, and any failure, end the
    // command alike.
    const HRESULT shown = dialog->Show(ownerOf(parent));
    watchFileDialog(nullptr);
    dropMouseMovesOfTheClosingClick();
    if (FAILED(shown))
        return std::nullopt;
    return answerOf(*dialog.get(), request);
}

} // namespace tessly
