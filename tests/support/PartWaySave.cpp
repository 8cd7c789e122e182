// SPDX-License-Identifier: MIT
// A save stopped part-way, for a test to kill: writes the first bytes of a replacement for the target through
// AtomicReplace, says "written" on standard output, and waits for its standard input to end, which it never
// does before the test kills it. Should the test end first, the save is abandoned as any failed save is.
//
// Usage: tessly_part_way_save <target> <bytes>

#include "export/AtomicReplace.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[])
{
    const QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool isNumber = false;
    const int bytes = arguments.size() == 3 ? arguments[2].toInt(&isNumber) : 0;
    if (!isNumber || bytes < 1) {
        std::fputs("usage: tessly_part_way_save <target> <bytes>\n", stderr);
        return 2;
    }
    tessly::AtomicReplace file(arguments[1]);
    const QByteArray part(bytes, 'x');
    if (file.open() || file.write(part.constData(), static_cast<std::size_t>(part.size()))) {
        std::fputs("tessly_part_way_save: the file could not be written\n", stderr);
        return 1;
    }
    std::fputs("written\n", stdout);
    std::fflush(stdout);
    while (std::getchar() != EOF) { }
    return 0;
}
