// SPDX-License-Identifier: MIT
#include "support/Fixtures.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

namespace tessly {
namespace {

using test::ScriptedPrompts;

constexpr Qt::DropActions kFileManagerActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

/// A drag that ends over `over`, delivered as the toolkit delivers one from another program: to the
/// widget under the pointer or, where that takes no drops, the nearest one up that does; the drop only
/// after the enter and the move were taken. Whether the drop was taken, as a copy.
bool dropOnto(QWidget* over, const QMimeData& data, Qt::DropActions actions = kFileManagerActions)
{
    QWidget* target = over;
    while (target != nullptr && !target->acceptDrops())
        target = target->parentWidget();
    if (target == nullptr)
        return false;
    const QPoint at = over->mapTo(target, over->rect().center());
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // What the drop does happens once the drop has ended.
    QCoreApplication::processEvents();
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

std::unique_ptr<QMimeData> urls(const QList<QUrl>& list)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(list);
    return data;
}

std::unique_ptr<QMimeData> files(const QStringList& names)
{
    QList<QUrl> list;
    for (const QString& name : names)
        list << QUrl::fromLocalFile(name);
    return urls(list);
}

/// What a drop may change, to compare before and after.
struct WindowState {
    QStringList texts;
    std::vector<bool> shown;
    QImage preview;
    float previewWidth;
    float previewHeight;
    bool stretch;
    FormState state;
    QString dialogName;

    bool operator==(const WindowState&) const = default;
};

void PrintTo(const WindowState& s, std::ostream* os) { *os << s.texts.join(u',').toStdString(); }

class DropTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
    }

    QString picture(const QString& name, int width, int height)
    {
        const QString path = folder.filePath(name);
        test::writeImage(test::patternImage(width, height), path, "PNG");
        return path;
    }

    /// The window as 決定 leaves it after a mouse drag, over the picture opened through 開く.
    void workOn(const QString& path)
    {
        prompts.answerFile(path);
        click(window->Command1);
        click(window->Command4);
        click(window->Command5);
        QTest::mousePress(window->Picture2, Qt::LeftButton, Qt::NoModifier, {12, 12});
        QTest::mouseRelease(window->Picture2, Qt::LeftButton, Qt::NoModifier, {40, 30});
        window->Text5->setText(QStringLiteral("3"));
        window->Text6->setText(QStringLiteral("2"));
        ASSERT_TRUE(window->Picture2->isVisible());
    }

    static WindowState stateOf(const Form1& form)
    {
        WindowState s;
        for (const QLineEdit* text : {form.Text1, form.Text2, form.Text3, form.Text4, form.Text5, form.Text6})
            s.texts << text->text();
        s.texts << form.Combo1->currentText() << form.windowTitle();
        for (const QWidget* child : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            s.shown.push_back(child->isVisible());
        s.preview = form.Image1->control().Picture().image();
        s.previewWidth = form.Image1->control().Width();
        s.previewHeight = form.Image1->control().Height();
        s.stretch = form.Image1->control().Stretch();
        s.state = form.state;
        s.dialogName = form.CommonDialog1.FileName;
        return s;
    }

    QTemporaryDir folder;
};

// The same session twice, once with 開く and once with a drop: the windows end alike.
TEST_F(DropTest, ADroppedPictureOpensAsOpenWould)
{
    const QString first = picture(QStringLiteral("first.png"), 120, 90);
    const QString dropped = picture(QStringLiteral("写真 1.png"), 998, 898);

    ScriptedPrompts openPrompts;
    Form1 opened(openPrompts);
    opened.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&opened));
    for (Form1* form : {window.get(), &opened}) {
        ScriptedPrompts& answers = form == &opened ? openPrompts : prompts;
        answers.answerFile(first);
        click(form->Command1);
        click(form->Command4);
        click(form->Command5);
        form->Text1->setText(QStringLiteral("10"));
    }
    openPrompts.answerFile(dropped);
    click(opened.Command1);

    ASSERT_TRUE(dropOnto(window->Picture2, *files({dropped})));
    EXPECT_EQ(stateOf(*window), stateOf(opened));
    EXPECT_EQ(window->Image1->control().Picture().image().size(), QSize(998, 898));
    EXPECT_FLOAT_EQ(window->Image1->control().Width(), 500);
    EXPECT_TRUE(window->Image1->isVisible());
    EXPECT_FALSE(window->Picture2->isVisible());
    // No dialog for the drop; the next one starts from the dropped file.
    EXPECT_EQ(prompts.fileRequests.size(), 1u);
    prompts.cancelFile();
    click(window->Command1);
    ASSERT_EQ(prompts.fileRequests.size(), 2u);
    EXPECT_EQ(prompts.fileRequests.back().fileName, dropped);
    EXPECT_EQ(prompts.fileRequests.back().selectedFilter, 1);
    EXPECT_TRUE(prompts.messages.empty());

    // The working copy is made from the dropped picture.
    click(window->Command4);
    EXPECT_EQ(window->Picture1->box().Point(997, 897), test::patternColor(997, 897));
}

TEST_F(DropTest, OfSeveralFilesTheFirstOpens)
{
    const QString a = picture(QStringLiteral("a.png"), 30, 20);
    const QString b = picture(QStringLiteral("b.png"), 50, 40);
    ASSERT_TRUE(dropOnto(window->Image1, *files({a, b})));
    EXPECT_EQ(window->Image1->control().Picture().image().size(), QSize(30, 20));
    EXPECT_EQ(window->CommonDialog1.FileName, a);
}

// A file that does not hold a picture fares as one chosen in the dialog: the start layout, the preview
// kept, and nothing said.
TEST_F(DropTest, AFileThatIsNoPictureEndsLikeAFailedOpen)
{
    workOn(picture(QStringLiteral("work.png"), 120, 90));
    const QString text = folder.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    const QString missing = folder.filePath(QStringLiteral("gone.png"));
    for (const QString& name : {text, missing}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(dropOnto(window->Picture2->isVisible() ? static_cast<QWidget*>(window->Picture2) : window->Image1,
                             *files({name})));
        EXPECT_EQ(window->Image1->control().Picture().image().size(), QSize(120, 90));
        EXPECT_TRUE(window->Image1->isVisible());
        EXPECT_FALSE(window->Picture2->isVisible());
        EXPECT_TRUE(window->Text1->text().isEmpty());
        EXPECT_EQ(window->CommonDialog1.FileName, name);
    }
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(DropTest, FoldersOtherUrlsAndTextChangeNothing)
{
    workOn(picture(QStringLiteral("work.png"), 120, 90));
    const QString picturePath = picture(QStringLiteral("other.png"), 60, 40);
    const QString subfolder = folder.filePath(QStringLiteral("photos"));
    ASSERT_TRUE(QDir().mkpath(subfolder));
    auto text = std::make_unique<QMimeData>();
    text->setText(picturePath);
    auto nothing = std::make_unique<QMimeData>();
    const std::pair<const char*, std::unique_ptr<QMimeData>> drops[] = {
        {"a folder", files({subfolder})},
        {"a folder, then a picture", files({subfolder, picturePath})},
        {"a web address", urls({QUrl(QStringLiteral("https://example.com/photo.jpg"))})},
        {"a picture on another machine", urls({QUrl(QStringLiteral("sftp://host/photo.png"))})},
        {"the picture's name as text", std::move(text)},
        {"no data", std::move(nothing)},
    };
    const WindowState before = stateOf(*window);
    for (const auto& [name, data] : drops) {
        SCOPED_TRACE(name);
        for (QWidget* over : {static_cast<QWidget*>(window->Picture2), static_cast<QWidget*>(window->Command1)})
            EXPECT_FALSE(dropOnto(over, *data));
        EXPECT_EQ(stateOf(*window), before);
    }
    // A drag that may only move the file is refused too: the file manager would remove it.
    EXPECT_FALSE(dropOnto(window->Picture2, *files({picturePath}), Qt::MoveAction));
    EXPECT_EQ(stateOf(*window), before);
    EXPECT_TRUE(QFile::exists(picturePath));
    EXPECT_TRUE(prompts.fileRequests.size() == 1 && prompts.messages.empty());
}

// Over a text box a file opens too, rather than being pasted into the box as its name.
TEST_F(DropTest, AFileDroppedOnATextBoxOpens)
{
    workOn(picture(QStringLiteral("work.png"), 120, 90));
    const QString dropped = picture(QStringLiteral("other.png"), 60, 40);
    for (QWidget* over : {static_cast<QWidget*>(window->Text5), static_cast<QWidget*>(window->Combo1->lineEdit())}) {
        SCOPED_TRACE(over->objectName().toStdString());
        window->Text5->setText(QStringLiteral("3"));
        click(window->Command4);
        click(window->Command5);
        ASSERT_TRUE(over->isVisible());
        ASSERT_TRUE(dropOnto(over, *files({dropped})));
        EXPECT_EQ(window->Image1->control().Picture().image().size(), QSize(60, 40));
        EXPECT_TRUE(window->Text5->text().isEmpty());
        EXPECT_EQ(window->Combo1->currentText(), QStringLiteral("100%"));
    }
}

TEST_F(DropTest, WhileAMessageBoxIsUpADropIsRefused)
{
    const QString work = picture(QStringLiteral("work.png"), 120, 90);
    const QString dropped = picture(QStringLiteral("other.png"), 60, 40);
    prompts.answerFile(work);
    click(window->Command1);
    click(window->Command4);

    // The question before 75 %, answered Cancel; then the warning about a count above 50.
    bool refused = false;
    prompts.onNextMessage([&] { refused = !dropOnto(window->Image1, *files({dropped})); });
    prompts.answerMessage(MessageAnswer::Cancel);
    window->Combo1->setEditText(QStringLiteral("75%"));
    click(window->Command5);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(refused);

    window->Combo1->setEditText(QStringLiteral("100%"));
    click(window->Command5);
    refused = false;
    prompts.onNextMessage([&] { refused = !dropOnto(window->Text5, *files({dropped})); });
    window->Text5->setFocus();
    QTest::keyClicks(window->Text5, QStringLiteral("51"));
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_TRUE(refused);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->Image1->control().Picture().image().size(), QSize(120, 90));
    EXPECT_EQ(window->CommonDialog1.FileName, work);
    EXPECT_EQ(window->Text5->text(), QStringLiteral("51"));
}

} // namespace
} // namespace tessly
