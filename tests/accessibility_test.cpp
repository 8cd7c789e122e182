// SPDX-License-Identifier: MIT
#include "app/ControlTable.h"
#include "app/QtPrompts.h"
#include "support/WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <set>

namespace tessly {
namespace {

using test::WindowTest;

QAccessibleInterface* accessible(QObject* object)
{
    QAccessibleInterface* found = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(found, nullptr);
    return found;
}

QString nameOf(QObject* object) { return accessible(object)->text(QAccessible::Name); }

// The names that a screen reader says for the boxes and the pictures.
TEST_F(WindowTest, EveryBoxAndPictureHasAScreenReaderName)
{
    const std::pair<QWidget*, const char16_t*> named[] = {
        {window->Text1, u"左上の座標 X"},        {window->Text2, u"左上の座標 Y"},  {window->Text3, u"右下の座標 X"},
        {window->Text4, u"右下の座標 Y"},        {window->Text5, u"横の分割"},      {window->Text6, u"縦の分割"},
        {window->Combo1->lineEdit(), u"サイズ"}, {window->Image3, u"Tessly"},       {window->Image1, u"プレビュー"},
        {window->Picture1, u"作業用のコピー"},   {window->Picture2, u"作業用画像"}, {window->Image2, u"ドラッグの向き"},
    };
    std::set<QString> boxNames;
    for (const auto& [widget, name] : named) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_EQ(nameOf(widget), QString::fromUtf16(name));
        if (qobject_cast<QLineEdit*>(widget) != nullptr)
            boxNames.insert(nameOf(widget));
    }
    EXPECT_EQ(boxNames.size(), 7u);
    for (QWidget* picture : {static_cast<QWidget*>(window->Image1), static_cast<QWidget*>(window->Image2),
                             static_cast<QWidget*>(window->Image3), static_cast<QWidget*>(window->Picture1),
                             static_cast<QWidget*>(window->Picture2)})
        EXPECT_EQ(accessible(picture)->role(), QAccessible::Graphic) << picture->objectName().toStdString();
    EXPECT_TRUE(accessible(window->Image2)->text(QAccessible::Description).contains(QStringLiteral("左上")));
    EXPECT_TRUE(accessible(window->Image2)->text(QAccessible::Description).contains(QStringLiteral("右下")));
}

// Every control of the window says something, in every layout, once the pictures and texts are in place.
TEST_F(WindowTest, NoControlIsNameless)
{
    for (const ControlPlace& place : kControlTable) {
        QWidget* control
            = window->findChild<QWidget*>(QString::fromLatin1(place.name.data(), qsizetype(place.name.size())));
        ASSERT_NE(control, nullptr) << place.name;
        EXPECT_FALSE(nameOf(control).isEmpty()) << place.name;
    }
    EXPECT_EQ(nameOf(window.get()), QStringLiteral("Tessly"));
}

TEST_F(WindowTest, EachCaptionLeadsToItsBox)
{
    const std::pair<QLabel*, QWidget*> captions[] = {
        {window->Label1, window->Text1}, {window->Label2, window->Text3},  {window->Label3, window->Text5},
        {window->Label4, window->Text6}, {window->Label5, window->Combo1},
    };
    for (const auto& [label, box] : captions) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(label->buddy(), box);
        // The relation a screen reader follows from the box to the caption that labels it.
        bool labelled = false;
        for (const auto& [other, relation] : accessible(box)->relations(QAccessible::Label))
            labelled = labelled || (other->object() == label && other->text(QAccessible::Name) == label->text());
        EXPECT_TRUE(labelled);
    }
}

// The size box keeps its value as its value; its name is サイズ where Qt names a combo box by its
// accessible name (Windows' UI Automation), and its caption and edit field say サイズ everywhere.
TEST_F(WindowTest, TheSizeBoxIsCalledSizeAndKeepsItsValue)
{
    EXPECT_EQ(window->Combo1->accessibleName(), QStringLiteral("サイズ"));
    QAccessibleInterface* combo = accessible(window->Combo1);
    EXPECT_EQ(combo->role(), QAccessible::ComboBox);
    EXPECT_EQ(combo->text(QAccessible::Value), QStringLiteral("100%"));
    window->Combo1->setEditText(QStringLiteral("50%"));
    EXPECT_EQ(combo->text(QAccessible::Value), QStringLiteral("50%"));
#if defined(Q_OS_WIN)
    EXPECT_EQ(combo->text(QAccessible::Name), QStringLiteral("サイズ"));
#endif
    EXPECT_EQ(nameOf(window->Combo1->lineEdit()), QStringLiteral("サイズ"));
}

// The real message box: its text reaches a screen reader as the box's own text.
TEST(MessageBoxes, TheirTextIsReadable)
{
    QtPrompts prompts;
    const QString text = QStringLiteral("分割は50以下にしてください");
    QStringList said;
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, &said] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        poll->stop();
        poll->deleteLater();
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(box);
        for (int i = 0; shown != nullptr && i < shown->childCount(); ++i)
            said << shown->child(i)->text(QAccessible::Name);
        box->accept();
    });
    poll->start();
    prompts.showMessage(text, QStringLiteral("Tessly"), MessageButtons::Ok, MessageIcon::None);
    EXPECT_TRUE(said.contains(text)) << said.join(u'|').toStdString();
}

} // namespace
} // namespace tessly
