// SPDX-License-Identifier: MIT
#include "app/JapaneseFont.h"
#include "support/FontSetUp.h"
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

#include <vector>

namespace tessly {
namespace {

using test::WindowTest;

// Every control's place and outer size in the client area, as the design gives them: written out here rather
// than read from the table that builds the window, so that a wrong figure there shows.
struct DesignPlace {
    // Object name of the control, which designGeometry() looks up; a renamed control is reported
    // there as missing.
    const char* name;
    QRect rect;
};
// Rectangles are x, y, width, height. Image1, Picture1 and Picture2 share the corner 136,16 and so
// overlap. The largest, Picture1, ends at 136 + 551 = 687 across and 16 + 432 = 448 down, inside
// the 698 x 464 client area.
const DesignPlace kDesign[] = {
    {"Image3", {8, 8, 115, 40}},     {"Command1", {16, 56, 41, 33}},  {"Command2", {72, 56, 41, 33}},
    {"Command4", {24, 104, 81, 33}}, {"Label5", {0, 152, 49, 17}},    {"Combo1", {48, 152, 81, 20}},
    {"Command5", {32, 176, 65, 25}}, {"Label1", {8, 208, 81, 17}},    {"Text1", {8, 232, 41, 18}},
    {"Text2", {56, 232, 41, 18}},    {"Image2", {32, 256, 70, 32}},   {"Text3", {40, 296, 41, 18}},
    {"Text4", {88, 296, 41, 18}},    {"Label2", {56, 320, 81, 17}},   {"Label3", {8, 344, 49, 17}},
    {"Label4", {72, 344, 49, 17}},   {"Text5", {16, 368, 41, 25}},    {"Text6", {72, 368, 41, 25}},
    {"Command3", {24, 400, 81, 33}}, {"Image1", {136, 16, 500, 400}}, {"Picture1", {136, 16, 551, 432}},
    {"Picture2", {136, 16, 81, 33}},
};

// The window's controls with their design geometry.
std::vector<std::pair<QWidget*, QRect>> designGeometry(Form1& w)
{
    std::vector<std::pair<QWidget*, QRect>> controls;
    for (const DesignPlace& place : kDesign) {
        // Only direct children count: their geometry() is relative to the window itself, so it can
        // be compared with the table without mapping coordinates.
        auto* control = w.findChild<QWidget*>(QString::fromLatin1(place.name), Qt::FindDirectChildrenOnly);
        // EXPECT rather than ASSERT, because a fatal assertion can only return from a void
        // function. A missing control fails the calling test but is left out of the result, so
        // callers can use each pointer without a null check.
        EXPECT_NE(control, nullptr) << "no control named " << place.name;
        if (control)
            controls.emplace_back(control, place.rect);
    }
    return controls;
}

TEST_F(WindowTest, StartsWithItsCaptionAndClientArea)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tessly"));
    EXPECT_EQ(window->size(), QSize(698, 464));
}

TEST_F(WindowTest, EveryControlStandsAtItsPlace)
{
    for (const auto& [control, rect] : designGeometry(*window)) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_EQ(control->geometry(), rect);
    }
}

// The groups that 処理 and 決定 show, which the handlers and the other tests use, hold exactly these controls.
TEST_F(WindowTest, CommandGroupsHoldTheirControls)
{
    // Keeps the order of the vector, so the comparisons below fail on a changed order as well as
    // on a missing or extra control.
    const auto names = [](const std::vector<QWidget*>& controls) {
        QStringList list;
        for (const QWidget* control : controls)
            list << control->objectName();
        return list;
    };
    EXPECT_EQ(names(window->sizeInputs()), QStringList({"Label5", "Combo1", "Command5"}));
    EXPECT_EQ(names(window->selectionInputs()),
              QStringList({"Command3", "Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Label1", "Label2",
                           "Label3", "Label4", "Image2"}));
}

TEST_F(WindowTest, StartLayoutShowsOnlyTheBannerTheThreeCommandsAndThePreview)
{
    // These five are expected to be visible and the rest of kDesign hidden. Tests that need
    // another control therefore call show() on it first.
    const std::vector<QWidget*> shown
        = {window->Image3, window->Command1, window->Command2, window->Command4, window->Image1};
    for (const auto& [control, rect] : designGeometry(*window)) {
        const bool expected = std::find(shown.begin(), shown.end(), control) != shown.end();
        SCOPED_TRACE(testing::Message() << "control at " << rect.x() << "," << rect.y());
        // isVisible() is true only when the window itself is on screen too, so this also depends
        // on the window having been shown before the test body runs.
        EXPECT_EQ(control->isVisible(), expected);
    }
    EXPECT_EQ(window->Image1->control().Picture().Handle(), 0);
    EXPECT_FALSE(window->Image1->control().Stretch());
}

TEST_F(WindowTest, CaptionsAndTextsAtStart)
{
    Form1& w = *window;
    const std::vector<std::pair<QString, QString>> captions = {
        {w.Command1->text(), QStringLiteral("開く")},     {w.Command2->text(), QStringLiteral("保存")},
        {w.Command3->text(), QStringLiteral("実行")},     {w.Command4->text(), QStringLiteral("処理")},
        {w.Command5->text(), QStringLiteral("決定")},     {w.Label1->text(), QStringLiteral("左上の座標")},
        {w.Label2->text(), QStringLiteral("右下の座標")}, {w.Label3->text(), QStringLiteral("横の分割")},
        {w.Label4->text(), QStringLiteral("縦の分割")},   {w.Label5->text(), QStringLiteral("サイズ")},
    };
    for (const auto& [actual, expected] : captions)
        EXPECT_EQ(actual, expected);
    for (QLineEdit* text : {w.Text1, w.Text2, w.Text3, w.Text4, w.Text5, w.Text6})
        EXPECT_TRUE(text->text().isEmpty());
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(WindowTest, SizeChoiceHoldsFiveEntriesAndShows100)
{
    QComboBox* combo = window->Combo1;
    // Fatal, so that the loop below compares five real entries; itemText() gives an empty string
    // for an index past the end.
    ASSERT_EQ(combo->count(), 5);
    const QStringList expected = {"100%", "75%", "50%", "35%", "25%"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(combo->itemText(i), expected[i]);
    EXPECT_TRUE(combo->isEditable());
    EXPECT_EQ(combo->currentText(), QStringLiteral("100%"));
}

TEST_F(WindowTest, TypedSizeStaysAsTypedAndDoesNotJoinTheList)
{
    QComboBox* combo = window->Combo1;
    // The combo box is hidden at the start, and a hidden widget cannot take the focus that the
    // click should give it.
    combo->show();
    QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
    // The combo box takes the focus for its line edit and hands it the keys.
    QWidget* field = QApplication::focusWidget();
    ASSERT_EQ(field, combo);
    // Selects the "100%" already in the field, so that the next key replaces it instead of being
    // added to it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    // "3" alone would be completed to "35%".
    QTest::keyClicks(field, "3");
    EXPECT_EQ(combo->currentText().toStdString(), "3");
    QTest::keyClicks(field, "0%");
    // Both Enter keys are tried on the same text. An editable QComboBox by default appends what
    // was typed to its list on Enter, which would make the count 6 here.
    for (const Qt::KeyboardModifiers enter : {Qt::NoModifier, Qt::KeypadModifier}) {
        QTest::keyClick(field, enter == Qt::KeypadModifier ? Qt::Key_Enter : Qt::Key_Return, enter);
        EXPECT_EQ(combo->count(), 5);
        EXPECT_EQ(combo->currentText().toStdString(), "30%");
    }
}

TEST_F(WindowTest, AlignmentWordWrapAndTheGothicFace)
{
    Form1& w = *window;
    // alignment() combines horizontal and vertical flags, so the one flag of interest is masked
    // out; comparing the whole value would also test the vertical part.
    EXPECT_TRUE(w.Text5->alignment() & Qt::AlignRight);
    EXPECT_TRUE(w.Text6->alignment() & Qt::AlignRight);
    EXPECT_TRUE(w.Label2->alignment() & Qt::AlignRight);
    for (QLabel* label : {w.Label3, w.Label4, w.Label5})
        EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(w.Label1->alignment() & Qt::AlignLeft);
    for (QLineEdit* text : {w.Text1, w.Text2, w.Text3, w.Text4})
        EXPECT_TRUE(text->alignment() & Qt::AlignLeft);
    EXPECT_TRUE(w.Label1->wordWrap());
    EXPECT_TRUE(w.Label2->wordWrap());
    EXPECT_FALSE(w.Label3->wordWrap());

    // One Gothic face for the four controls, whichever it is under the run's fonts.
    const QFont gothic = japaneseGothicFont(12);
    for (QWidget* control : std::initializer_list<QWidget*>{w.Label1, w.Label2, w.Text5, w.Text6}) {
        // QFontInfo tells which font is really used, while QFont only holds what was asked for.
        // Both sides of the family comparison go through it, so a substituted font still compares
        // equal.
        const QFontInfo info(control->font());
        SCOPED_TRACE(info.family().toStdString());
        EXPECT_EQ(info.family(), QFontInfo(gothic).family());
        // Compared with what japaneseGothicFont(12) returned, not with 12: the size may differ
        // from the one asked for under other font set-ups. The figure 12 itself is checked only
        // for the system fonts below.
        EXPECT_EQ(control->font().pointSize(), gothic.pointSize());
        EXPECT_EQ(info.weight(), QFont::Normal);
    }
    if (test::fontSetUp() == test::FontSetUp::System) {
        // The machine's own fonts hold a preferred face: the design's 12 points, under whichever name the
        // locale lists it.
        EXPECT_EQ(w.Label1->font().pointSize(), 12);
        const QString listed = QFontInfo(w.Label1->font()).family();
        const std::vector<InstalledFamily> installed = installedJapaneseFamilies();
        // The family in use is first found by its listed name; that entry's other names are then
        // searched for a preferred one. This way a face listed under a localised name still
        // matches a preference written in another language.
        const auto face = std::find_if(installed.begin(), installed.end(),
                                       [&](const InstalledFamily& f) { return f.listed == listed; });
        // Must stop the test on failure, since face is dereferenced just below.
        ASSERT_NE(face, installed.end()) << listed.toStdString() << " does not cover Japanese";
        const QStringList preferred = japaneseGothicFamilies();
        EXPECT_TRUE(std::any_of(face->names.families.begin(), face->names.families.end(),
                                [&](const QString& name) { return preferred.contains(name, Qt::CaseInsensitive); }))
            << listed.toStdString() << " is none of the preferred Gothic faces";
    }
    // Label3 stands for the controls outside the Gothic group: the 12 points must not have been
    // applied to the whole window.
    EXPECT_NE(w.Label3->font().pointSize(), 12);
    // The Gothic captions must fit their 17-pixel labels, or their characters are cut off at the bottom.
    for (QLabel* label : {w.Label1, w.Label2})
        EXPECT_LE(QFontMetrics(label->font()).height(), label->height())
            << QFontInfo(label->font()).family().toStdString();
}

TEST_F(WindowTest, FocusMovesInTheDesignedOrderSkippingHiddenControls)
{
    Form1& w = *window;
    // Tab passes over hidden widgets, so all that start hidden and can take the focus are shown
    // first to walk the complete chain.
    for (QWidget* control : std::initializer_list<QWidget*>{w.Command3, w.Command5, w.Text1, w.Text2, w.Text3, w.Text4,
                                                            w.Text5, w.Text6, w.Picture1, w.Picture2, w.Combo1})
        control->show();
    // The order is not that of the positions or names: Command3 comes between Text4 and Text5, and
    // Command5 comes last.
    const std::vector<QWidget*> order
        = {w.Command1, w.Command2, w.Text1,    w.Text2,    w.Text3,  w.Text4,    w.Command3,
           w.Text5,    w.Text6,    w.Command4, w.Picture1, w.Combo1, w.Picture2, w.Command5};
    // QApplication::focusWidget() reports a widget only while its window is active; without this
    // the key presses below could have no target.
    w.activateWindow();
    w.Command1->setFocus();
    // Command1 already has the focus, so the walk starts at index 1 and i equals the number of
    // tabs pressed: after 2 tabs the focus should be on Text1.
    for (std::size_t i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        // The editable combo box hands its focus to its own line edit.
        if (focused && focused->parentWidget() == w.Combo1)
            focused = w.Combo1;
        EXPECT_EQ(focused, order[i]) << "after " << i << " tabs";
    }

    // With these five hidden, one Tab from Command2 must jump over all of them to Text5, the next
    // visible control in the chain.
    for (QWidget* control : std::initializer_list<QWidget*>{w.Text1, w.Text2, w.Text3, w.Text4, w.Command3})
        control->hide();
    w.Command2->setFocus();
    QTest::keyClick(w.Command2, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.Text5);
}

// The five command buttons, in the order that Tab visits them while the other controls are hidden.
std::vector<QPushButton*> commandButtons(Form1& w)
{
    // Index i holds the button numbered i + 1, which the failure messages in the key tests rely
    // on. The order also has to agree with the tab chain checked above.
    return {w.Command1, w.Command2, w.Command3, w.Command4, w.Command5};
}

// One key press and whether it should press the focused button. The modifiers count: Return alone
// presses, Return with Ctrl or Shift does not.
struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool presses;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of KeyCase;
// otherwise failures would print the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// WindowTest already is a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second ::testing::Test base.
class KeyOnAFocusedButton : public WindowTest, public ::testing::WithParamInterface<KeyCase> { };

TEST_P(KeyOnAFocusedButton, PressesThatButtonAlone)
{
    Form1& w = *window;
    // Both start hidden, and Tab would skip them. The text fields, pictures and combo box stay
    // hidden, so each Tab goes from one button straight to the next.
    w.Command3->show();
    w.Command5->show();
    const std::vector<QPushButton*> buttons = commandButtons(w);
    // A QSignalSpy is a QObject and can be neither copied nor moved, hence the pointers in the
    // vector.
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    for (QPushButton* button : buttons)
        clicks.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));

    w.activateWindow();
    w.Command1->setFocus(Qt::TabFocusReason);
    for (std::size_t focused = 0; focused < buttons.size(); ++focused) {
        SCOPED_TRACE(testing::Message() << "Command" << focused + 1 << " after " << focused << " tabs");
        if (focused > 0)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), buttons[focused]);
        // 開く and 保存 open their dialog when pressed; it is cancelled.
        prompts.cancelFile();
        // The requests pile up over the rounds, so each round looks at the growth and not at the
        // total.
        const std::size_t dialogsBefore = prompts.fileRequests.size();

        QTest::keyClick(QApplication::focusWidget(), GetParam().key, GetParam().modifiers);
        // Looks at all five buttons, so a key that also set off another one is caught. With Space
        // and Command2 focused, the counts must be 0, 1, 0, 0, 0 and one file dialog must have
        // been asked for.
        for (std::size_t i = 0; i < buttons.size(); ++i)
            EXPECT_EQ(clicks[i]->count(), GetParam().presses && i == focused ? 1 : 0) << "Command" << i + 1;
        const bool asksForAFile = buttons[focused] == w.Command1 || buttons[focused] == w.Command2;
        EXPECT_EQ(prompts.fileRequests.size() - dialogsBefore, GetParam().presses && asksForAFile ? 1u : 0u);

        // The spies live through all the rounds; without clearing, the click of one round would be
        // counted again in the next.
        for (const auto& spy : clicks)
            spy->clear();
        // 開く hides 実行 and 決定 again.
        w.Command3->show();
        w.Command5->show();
    }
    EXPECT_TRUE(prompts.messages.empty());
}

// The last argument turns each case's name into the end of the test name, so names must be unique
// and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Keys, KeyOnAFocusedButton,
                         ::testing::Values(KeyCase{"Enter", Qt::Key_Return, Qt::NoModifier, true},
                                           KeyCase{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, true},
                                           KeyCase{"Space", Qt::Key_Space, Qt::NoModifier, true},
                                           KeyCase{"CtrlEnter", Qt::Key_Return, Qt::ControlModifier, false},
                                           KeyCase{"ShiftEnter", Qt::Key_Return, Qt::ShiftModifier, false},
                                           KeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(WindowTest, EnterHeldDownPressesOnce)
{
    Form1& w = *window;
    QSignalSpy clicks(w.Command4, &QPushButton::clicked);
    w.activateWindow();
    w.Command4->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), w.Command4);
    // simulateEvent() is used because keyClick() cannot mark a press as auto-repeat. The sequence
    // is that of a held key: one real press, three repeats, one release, and in total one click.
    QTest::simulateEvent(w.Command4, true, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), false);
    for (int repeat = 0; repeat < 3; ++repeat)
        QTest::simulateEvent(w.Command4, true, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
    QTest::simulateEvent(w.Command4, false, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), false);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(WindowTest, EnterInATextFieldPressesNothing)
{
    Form1& w = *window;
    // The buttons are shown as well as the fields: a hidden button would make it too easy for
    // Enter to press nothing.
    for (QWidget* control : std::initializer_list<QWidget*>{w.Command3, w.Command5, w.Combo1, w.Text1, w.Text2, w.Text3,
                                                            w.Text4, w.Text5, w.Text6})
        control->show();
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    for (QPushButton* button : commandButtons(w))
        clicks.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));

    // Pairs the widget that gets the keys with the one that holds the text. They differ only for
    // Combo1, whose line edit passes its focus on to the combo box.
    const std::pair<QWidget*, QLineEdit*> fields[] = {
        {w.Text1, w.Text1},
        {w.Text2, w.Text2},
        {w.Text3, w.Text3},
        {w.Text4, w.Text4},
        {w.Text5, w.Text5},
        {w.Text6, w.Text6},
        {w.Combo1, w.Combo1->lineEdit()},
    };
    for (const auto& [focusTaker, field] : fields) {
        SCOPED_TRACE(focusTaker->geometry().topLeft().y());
        QTest::mouseClick(field, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), focusTaker);
        // Matters for Combo1, which starts with "100%": without the selection the text would not
        // end up as just "4". The six text fields start empty.
        QTest::keyClick(focusTaker, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focusTaker, "4");
        QTest::keyClick(focusTaker, Qt::Key_Return);
        QTest::keyClick(focusTaker, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(QApplication::focusWidget(), focusTaker);
        EXPECT_EQ(field->text().toStdString(), "4");
    }
    for (std::size_t i = 0; i < clicks.size(); ++i)
        EXPECT_EQ(clicks[i]->count(), 0) << "Command" << i + 1;
    EXPECT_EQ(w.Combo1->count(), 5);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_TRUE(prompts.fileRequests.empty());
}

TEST_F(WindowTest, ResizingMovesNothing)
{
    // Holds the rectangles of the design, not measured ones, so a control that was already out of
    // place fails here too.
    const auto before = designGeometry(*window);
    window->resize(300, 200);
    // Lets pending resize and layout events run, so that a control that follows the window would
    // have moved before the check. The sizes tried are one smaller and one larger than the
    // designed 698 x 464.
    QCoreApplication::processEvents();
    window->resize(1200, 900);
    QCoreApplication::processEvents();
    for (const auto& [control, rect] : before)
        EXPECT_EQ(control->geometry(), rect);
}

TEST_F(WindowTest, OpensCentredOnItsScreen)
{
    const QRect available = window->screen()->availableGeometry();
    const QPoint centre = window->frameGeometry().center();
    // The frame, title bar included, is what gets centred. Two pixels are allowed because
    // QRect::center() rounds to whole pixels, so sizes of different parity can never match
    // exactly.
    EXPECT_LE(std::abs(centre.x() - available.center().x()), 2);
    EXPECT_LE(std::abs(centre.y() - available.center().y()), 2);
}

TEST_F(WindowTest, CarriesTheMosaicIcon)
{
    const QImage icon = window->windowIcon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_RGB32);
    // QIcon may return a smaller pixmap than the one asked for; the pixel positions below hold
    // only at exactly 16 x 16.
    ASSERT_EQ(icon.size(), QSize(16, 16));
    EXPECT_EQ(icon.pixel(1, 2), qRgb(255, 0, 0));     // top-left square of the grid
    EXPECT_EQ(icon.pixel(0, 0), qRgb(192, 192, 192)); // band above the grid
    EXPECT_EQ(icon.pixel(0, 1), qRgb(0, 0, 0));
}

TEST_F(WindowTest, ShowsTheBannerAndKeepsTheDiagramForLater)
{
    // This is the picture's own size, not the control's: 139 x 56 is drawn into 115 x 40, and the
    // diagram's 172 x 136 into 70 x 32, which is why both need Stretch.
    EXPECT_EQ(window->Image3->control().Picture().image().size(), QSize(139, 56));
    EXPECT_TRUE(window->Image3->control().Stretch());
    EXPECT_EQ(window->Image2->control().Picture().image().size(), QSize(172, 136));
    EXPECT_TRUE(window->Image2->control().Stretch());
}

} // namespace
} // namespace tessly

namespace tessly {
namespace {

// Grabs the start layout as a person would see it; with TESSLY_SCREENSHOT set, also writes it there
// (the README's picture is made this way).
TEST_F(WindowTest, StartLayoutAsDrawn)
{
    // grab() renders the window with its children but without the system's frame, so pixel
    // positions equal the client coordinates in kDesign. RGB32 gives opaque pixels that compare
    // directly with qRgb().
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(698, 464));
    // Lies inside Image3, 12 pixels right and 6 down from its corner. The picture is scaled there,
    // so the colour is only checked to be clearly blue, not for an exact value.
    const QColor banner = shot.pixelColor(20, 14);
    EXPECT_GT(banner.blue(), 150);
    EXPECT_LT(banner.red(), 90);
    // The preview's one-pixel black frame around its empty area.
    EXPECT_EQ(shot.pixel(136, 200), qRgb(0, 0, 0));
    // Right edge of Image1: 136 + 500 - 1 = 635. A change of its place or width in the design has
    // to be followed here.
    EXPECT_EQ(shot.pixel(635, 200), qRgb(0, 0, 0));
    EXPECT_NE(shot.pixel(300, 200), qRgb(0, 0, 0));

    // Empty when the variable is not set, and then no file is written. When it is set, a failed
    // save fails the test; the image format follows from the file name's ending.
    const QString path = qEnvironmentVariable("TESSLY_SCREENSHOT");
    if (!path.isEmpty()) {
        EXPECT_TRUE(shot.save(path));
    }
}

} // namespace
} // namespace tessly
