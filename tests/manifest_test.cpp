// SPDX-License-Identifier: MIT
// Reads the application manifest back out of tessly.exe, as the system's loader does before the program
// starts, and checks what it declares. Built for Windows only; tessly.exe lies beside this program.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Two routes lead to the same resource. One reads the raw bytes from tessly.exe, mapped as data by
// the fixture, and flattens the XML into a list of elements keyed by namespaced path, which the
// declaration test then searches. The other has Windows build an activation context from the file
// and asks it for three of the same settings, so a manifest that is well-formed XML but not
// understood by the system still fails. A separate count by name and language checks that just one
// manifest is there.
constexpr WORD kManifestType = 24;   // RT_MANIFEST
constexpr WORD kProcessManifest = 1; // CREATEPROCESS_MANIFEST_RESOURCE_ID

const QString kAssembly = QStringLiteral("urn:schemas-microsoft-com:asm.v1");
const QString kAssemblyV3 = QStringLiteral("urn:schemas-microsoft-com:asm.v3");
const QString kCompatibility = QStringLiteral("urn:schemas-microsoft-com:compatibility.v1");
// Namespace names are plain identifiers compared character by character; nothing is fetched from
// them. A setting belongs to the namespace that introduced it: dpiAware to the 2005 one,
// dpiAwareness and longPathAware to the 2016 one.
const QString kSettings2005 = QStringLiteral("http://schemas.microsoft.com/SMI/2005/WindowsSettings");
const QString kSettings2016 = QStringLiteral("http://schemas.microsoft.com/SMI/2016/WindowsSettings");

std::wstring programPath()
{
    // Built from this program's own folder, so the working directory of the test run does not
    // matter. applicationDirPath() needs a QCoreApplication to exist already.
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/tessly.exe"))
        .toStdWString();
}

/// One element of the manifest: where it stands (its ancestors' and its own local names, each with its
/// namespace), its text and its attributes.
struct Element {
    QString path;
    QString text;
    QXmlStreamAttributes attributes;
};

// "{namespace}name/{namespace}name/…", so that an element in the wrong namespace is not found.
QString step(const QXmlStreamReader& xml)
{
    return QLatin1Char('{') + xml.namespaceUri().toString() + QLatin1Char('}') + xml.name().toString();
}

// Lists the elements in document order, parents before their children. On malformed XML, error is
// set and the elements read so far are returned; on success error is left untouched, so the caller
// passes it in empty.
std::vector<Element> elementsOf(const QByteArray& manifest, QString& error)
{
    std::vector<Element> elements;
    // Indices of the elements not yet closed, innermost last. They are indices and not pointers
    // because elements may reallocate as it grows. This stack and path gain and lose an entry
    // together.
    std::vector<std::size_t> open;
    QStringList path;
    QXmlStreamReader xml(manifest);
    // atEnd() also turns true after a parse error, so malformed input ends the loop too.
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            path.append(step(xml));
            open.push_back(elements.size());
            elements.push_back({path.join(QLatin1Char('/')), QString(), xml.attributes()});
            break;
        case QXmlStreamReader::Characters:
            // Text goes to the innermost open element, and may arrive in several pieces, hence the
            // appending. Trimming reduces the indentation between child elements to nothing.
            // Outside the root there is no open element, and back() on an empty vector would be
            // undefined.
            if (!open.empty())
                elements[open.back()].text += xml.text().toString().trimmed();
            break;
        case QXmlStreamReader::EndElement:
            path.removeLast();
            open.pop_back();
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        error = xml.errorString();
    return elements;
}

BOOL CALLBACK collectLanguage(HMODULE, LPCWSTR, LPCWSTR name, WORD language, LONG_PTR found)
{
    // A resource name is either a small integer stored in the pointer itself or a real string;
    // reading the integer as a string would access an invalid address. Name 1 in language 1033 is
    // recorded as "1/1033".
    const std::wstring id = IS_INTRESOURCE(name) ? std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : name;
    reinterpret_cast<std::vector<std::wstring>*>(found)->push_back(id + L"/" + std::to_wstring(language));
    return TRUE;
}

BOOL CALLBACK collectManifest(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR found)
{
    // Called for each manifest name, this starts an inner enumeration over that name's languages
    // and hands the caller's vector through, so one name in two languages gives two entries.
    // Returning TRUE keeps an enumeration going.
    EnumResourceLanguagesW(module, type, name, collectLanguage, found);
    return TRUE;
}

class ManifestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Mapped for its resources alone: no code of tessly.exe runs and its imports are not
        // resolved. The handle serves the resource functions, not GetProcAddress.
        program
            = LoadLibraryExW(programPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(program, nullptr) << GetLastError();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, when there is no module
        // to free.
        if (program != nullptr)
            FreeLibrary(program);
    }

    HMODULE program = nullptr;
};

TEST_F(ManifestTest, TheProgramCarriesExactlyOneManifestForTheProcess)
{
    // Every manifest under every name and language: a second one from the toolchain would stand beside ours.
    std::vector<std::wstring> manifests;
    // The result needs no check of its own: if there is no manifest, the vector stays empty and
    // the size assertion fails before front() is reached.
    EnumResourceNamesW(program, MAKEINTRESOURCEW(kManifestType), collectManifest, LONG_PTR(&manifests));
    ASSERT_EQ(manifests.size(), 1u);
    // Compares the part before the slash, so "1/1033" yields "1" and the language is free to vary.
    EXPECT_EQ(manifests.front().substr(0, manifests.front().find(L'/')), std::to_wstring(kProcessManifest));
}

TEST_F(ManifestTest, DeclaresWhatWindowsReadsBeforeTheProgramStarts)
{
    HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(kProcessManifest), MAKEINTRESOURCEW(kManifestType));
    ASSERT_NE(found, nullptr) << "tessly.exe carries no manifest (error " << GetLastError() << ")";
    // The pointer leads into the mapped module and stays valid until TearDown frees it; there is
    // nothing to unlock.
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(program, found)));
    ASSERT_NE(bytes, nullptr);
    // Resource data has no terminating zero, so the length has to come from SizeofResource.
    const QByteArray manifest(bytes, qsizetype(SizeofResource(program, found)));

    QString error;
    const std::vector<Element> elements = elementsOf(manifest, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Returns the first element with exactly this path, or nullptr. The pointer leads into
    // elements, which is const and outlives its uses here.
    const auto find = [&](const QStringList& steps) -> const Element* {
        const QString path = steps.join(QLatin1Char('/'));
        for (const Element& element : elements)
            if (element.path == path)
                return &element;
        return nullptr;
    };
    // Must spell a step exactly as step() does, for example
    // "{urn:schemas-microsoft-com:asm.v1}assembly", or no lookup would match.
    const auto in = [](const QString& ns, const char* name) {
        return QLatin1Char('{') + ns + QLatin1Char('}') + QLatin1String(name);
    };
    const QString assembly = in(kAssembly, "assembly");
    ASSERT_NE(find({assembly}), nullptr) << "no assembly element in the manifest's namespace";
    EXPECT_EQ(find({assembly})->attributes.value(QStringLiteral("manifestVersion")), QStringLiteral("1.0"));

    const QStringList settings = {assembly, in(kAssemblyV3, "application"), in(kAssemblyV3, "windowsSettings")};
    const struct {
        const char* what;
        QStringList path;
        QString text;
    } texts[] = {
        {"DPI awareness per monitor, version 2", settings + QStringList{in(kSettings2016, "dpiAwareness")},
         QStringLiteral("PerMonitorV2")},
        {"DPI awareness for systems before 1607", settings + QStringList{in(kSettings2005, "dpiAware")},
         QStringLiteral("true/pm")},
        {"paths past 260 characters", settings + QStringList{in(kSettings2016, "longPathAware")},
         QStringLiteral("true")},
    };
    for (const auto& expected : texts) {
        SCOPED_TRACE(expected.what);
        const Element* element = find(expected.path);
        ASSERT_NE(element, nullptr) << expected.path.join(QLatin1Char('/')).toStdString();
        EXPECT_EQ(element->text, expected.text);
    }

    // This application element is not the one above windowsSettings: the local name is the same,
    // but the namespace differs, and so does the path.
    const QStringList os = {assembly, in(kCompatibility, "compatibility"), in(kCompatibility, "application"),
                            in(kCompatibility, "supportedOS")};
    bool windows10 = false;
    // supportedOS may be repeated, once per system, so all elements are looked through; find()
    // would stop at the first one.
    for (const Element& element : elements)
        windows10 = windows10
                    || (element.path == os.join(QLatin1Char('/'))
                        && element.attributes.value(QStringLiteral("Id"))
                               == QStringLiteral("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"));
    EXPECT_TRUE(windows10) << "Windows 10 and 11 are not among the supported systems";

    // The longer path keeps this apart from an assemblyIdentity directly under assembly, which
    // would describe the program itself.
    const Element* controls = find(
        {assembly, in(kAssembly, "dependency"), in(kAssembly, "dependentAssembly"), in(kAssembly, "assemblyIdentity")});
    ASSERT_NE(controls, nullptr) << "no dependent assembly";
    const QXmlStreamAttributes& identity = controls->attributes;
    EXPECT_EQ(identity.value(QStringLiteral("type")), QStringLiteral("win32"));
    EXPECT_EQ(identity.value(QStringLiteral("name")), QStringLiteral("Microsoft.Windows.Common-Controls"));
    EXPECT_EQ(identity.value(QStringLiteral("version")), QStringLiteral("6.0.0.0"));
    EXPECT_EQ(identity.value(QStringLiteral("publicKeyToken")), QStringLiteral("6595b64144ccf1df"));
}

// What the system's own parser makes of the manifest: an activation context made from the program's resource,
// asked for the settings by name, as the loader asks when the process starts.
TEST_F(ManifestTest, TheSystemReadsTheSettingsFromIt)
{
    // Kept in a named variable because the request stores just a pointer to its characters, which
    // must live until CreateActCtxW has read them.
    const std::wstring path = programPath();
    ACTCTXW request{};
    request.cbSize = sizeof(request);
    // lpResourceName is ignored unless this flag is set.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(kProcessManifest);
    HANDLE context = CreateActCtxW(&request);
    // Failure is reported as INVALID_HANDLE_VALUE, so a comparison with nullptr would miss it.
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << "the system refuses the manifest (error " << GetLastError() << ")";

    using QuerySettings = BOOL(WINAPI*)(DWORD, HANDLE, const wchar_t*, const wchar_t*, wchar_t*, SIZE_T, SIZE_T*);
    // Looked up at run time, so this program still starts where kernel32.dll does not export the
    // function.
    const auto query = reinterpret_cast<QuerySettings>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "QueryActCtxSettingsW")));
    if (query == nullptr) {
        // GTEST_SKIP returns from the test at once, so the context has to be released first.
        ReleaseActCtx(context);
        GTEST_SKIP() << "this system cannot be asked for a manifest's settings";
    }
    const struct {
        const wchar_t* ns;
        const wchar_t* name;
        const wchar_t* value;
    } settings[] = {
        {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness", L"PerMonitorV2"},
        {L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware", L"true/pm"},
        {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"longPathAware", L"true"},
    };
    for (const auto& setting : settings) {
        SCOPED_TRACE(QString::fromWCharArray(setting.name).toStdString());
        // Fresh and zeroed for each setting, so a value from the previous round cannot pass for
        // this one. The 64 given to the query counts characters, not bytes.
        wchar_t value[64] = {};
        SIZE_T written = 0;
        ASSERT_TRUE(query(0, context, setting.ns, setting.name, value, 64, &written)) << GetLastError();
        // Wrapped in std::wstring to compare the text; two wchar_t pointers would be compared by
        // address.
        EXPECT_EQ(std::wstring(value), std::wstring(setting.value));
    }
    ReleaseActCtx(context);
}

} // namespace
