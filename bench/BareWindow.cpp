// SPDX-License-Identifier: MIT
// The least a Qt Widgets program can be: one window holding one label. The bench sets Tessly's start-up
// and memory against it. Its text is Japanese, as Tessly's first window is, so both look for a face that
// draws it, and its window has Tessly's client size, so both fill a first frame of the same size.

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("モザイク"));
    label.resize(698, 464);
    label.show();
    return QApplication::exec();
}
