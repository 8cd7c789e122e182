// SPDX-License-Identifier: MIT
#include "app/Form1.h"
#include "app/JapaneseFont.h"
#include "app/Messages.h"
#include "app/QtPrompts.h"
#include "app/Version.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

namespace {

// The display the toolkit was told to use, Wayland's first as Qt tries it first; empty when none is named.
QString namedDisplay()
{
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        QString display = qEnvironmentVariable(variable);
        if (!display.isEmpty())
            return display;
    }
    return {};
}

// The language of messages, as gettext picks it: LANGUAGE's list, unless the locale is C, else LC_ALL,
// LC_MESSAGES and LANG in turn. No toolkit is running yet to ask.
bool userReadsJapanese()
{
    QByteArray locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = qgetenv(variable);
        if (!locale.isEmpty())
            break;
    }
    if (locale.isEmpty() || locale == "C" || locale.startsWith("C.") || locale == "POSIX")
        return false;
    const QByteArray languages = qgetenv("LANGUAGE");
    if (!languages.isEmpty())
        return languages.startsWith("ja");
    return locale.startsWith("ja");
}

// While the toolkit starts, its complaints about a missing display are held back and a fatal one becomes
// a single plain line instead of a plugin report and an abort.
void startupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString&)
{
    if (type != QtFatalMsg)
        return;
    const QByteArray line = tessly::messages::noDisplay(namedDisplay(), userReadsJapanese()).toLocal8Bit() + '\n';
    std::fputs(line.constData(), stderr);
    std::_Exit(1);
}

} // namespace

int main(int argc, char* argv[])
{
    const QtMessageHandler previousHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);

    QApplication::setApplicationName(QString::fromLatin1(tessly::kApplicationName));
    QApplication::setApplicationVersion(QString::fromLatin1(tessly::kApplicationVersion));
    // Lets the desktop match the window with its menu entry and icon.
    QApplication::setDesktopFileName(QStringLiteral(TESSLY_APP_ID));

    // The window still opens, its texts drawn as empty boxes; say once what would mend it.
    if (!tessly::japaneseFontInstalled())
        std::fputs("tessly: no installed font covers Japanese, so the window's texts cannot be drawn; "
                   "install the package fonts-ipafont-gothic\n",
                   stderr);

    // The dialogs' own buttons and texts in Japanese, where Qt's translations are installed.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    tessly::QtPrompts prompts;
    tessly::Form1 window(prompts);
    prompts.setParent(&window);
    window.show();
    return QApplication::exec();
}
