#include "app/Form1.h"

#include "app/JapaneseFont.h"
#include "app/Version.h"
#include "export/JpegWriter.h"
#include "processing/CommandError.h"
#include "processing/Conversions.h"
#include "processing/GridInputs.h"
#include "processing/Mosaic.h"
#include "processing/PictureLoader.h"
#include "processing/PreviewFit.h"
#include "processing/Reduction.h"

#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace tessly {

namespace {

const QString kOpenFilter = QStringLiteral("すべてのファイル (*.*)|*.*|") + QStringLiteral("jpg ファイル (*.jpg)|*.jpg|")
                            + QStringLiteral("ビットマップ ファイル (*.bmp)|*.bmp");
const QString kSaveFilter = QStringLiteral("jpg ファイル (*.jpg)|*.jpg|");

// The Cancel-or-OK question before the slowest reduction.
const QString kSlowReductionQuestion = QStringLiteral("時間かかるかも");

// Shown whenever a step could not get the memory for a picture; the step has changed nothing.
const QString kOutOfMemoryMessage = QStringLiteral("メモリが足りません");

// cdlOFNHideReadOnly: the only dialog flag either command sets.
constexpr int kHideReadOnly = 4;
constexpr std::uint8_t kJpegQuality = 50;

QPushButton* makeButton(QWidget* parent, int left, int top, int width, int height)
{
    auto* button = new QPushButton(parent);
    button->setGeometry(left, top, width, height);
    return button;
}

QLineEdit* makeTextBox(QWidget* parent, int left, int top, int width, int height, Qt::Alignment alignment)
{
    auto* text = new QLineEdit(parent);
    text->setGeometry(left, top, width, height);
    text->setAlignment(alignment | Qt::AlignVCenter);
    return text;
}

QLabel* makeLabel(QWidget* parent, int left, int top, int width, int height, Qt::Alignment alignment, bool wordWrap)
{
    auto* label = new QLabel(parent);
    label->setGeometry(left, top, width, height);
    label->setAlignment(alignment | Qt::AlignTop);
    label->setWordWrap(wordWrap);
    return label;
}

// The window's wait cursor, on for as long as the guard lives, whichever way the handler leaves.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

Form1::Form1(Prompts& prompts, QWidget* parent)
    : QWidget(parent)
    , CommonDialog1(prompts)
    , prompts_(prompts)
{
    resize(kClientWidth, kClientHeight);
    setWindowIcon(QIcon(QStringLiteral(":/tessly.ico")));
    createControls();
    wireEvents();
    Form_Load();
}

Form1::~Form1() = default;

void Form1::createControls()
{
    // Created from the back to the front: the working picture lies over the working copy, which lies over
    // the preview.
    Image3 = new ImageWidget(8, 8, 115, 40, false, this);
    Image3->control().setStretch(true);
    Image3->control().setPicture(StdPicture(QImage(QStringLiteral(":/banner.jpg"))));

    Command1 = makeButton(this, 16, 56, 41, 33);
    Command2 = makeButton(this, 72, 56, 41, 33);
    Command4 = makeButton(this, 24, 104, 81, 33);
    Label5 = makeLabel(this, 0, 152, 49, 17, Qt::AlignHCenter, false);

    Combo1 = new QComboBox(this);
    Combo1->setGeometry(48, 152, 81, 20);
    Combo1->setEditable(true);
    // Typed sizes are read from the field; they never join the list.
    Combo1->setInsertPolicy(QComboBox::NoInsert);

    Command5 = makeButton(this, 32, 176, 65, 25);

    const QFont gothic = japaneseGothicFont(12);
    Label1 = makeLabel(this, 8, 208, 81, 17, Qt::AlignLeft, true);
    Label1->setFont(gothic);
    Text1 = makeTextBox(this, 8, 232, 41, 18, Qt::AlignLeft);
    Text2 = makeTextBox(this, 56, 232, 41, 18, Qt::AlignLeft);

    Image2 = new ImageWidget(32, 256, 70, 32, false, this);
    Image2->control().setStretch(true);
    Image2->control().setPicture(StdPicture(QImage(QStringLiteral(":/diagram.jpg"))));

    Text3 = makeTextBox(this, 40, 296, 41, 18, Qt::AlignLeft);
    Text4 = makeTextBox(this, 88, 296, 41, 18, Qt::AlignLeft);
    Label2 = makeLabel(this, 56, 320, 81, 17, Qt::AlignRight, true);
    Label2->setFont(gothic);
    Label3 = makeLabel(this, 8, 344, 49, 17, Qt::AlignHCenter, false);
    Label4 = makeLabel(this, 72, 344, 49, 17, Qt::AlignHCenter, false);
    Text5 = makeTextBox(this, 16, 368, 41, 25, Qt::AlignRight);
    Text5->setFont(gothic);
    Text6 = makeTextBox(this, 72, 368, 41, 25, Qt::AlignRight);
    Text6->setFont(gothic);
    Command3 = makeButton(this, 24, 400, 81, 33);

    Image1 = new ImageWidget(136, 16, 500, 400, true, this);
    Picture1 = new PictureBoxWidget(136, 16, 551, 432, this);
    Picture2 = new PictureBoxWidget(136, 16, 81, 33, this);

    QWidget* focusOrder[] = {Command1, Command2, Text1, Text2, Text3,   Text4,  Command3,
                             Text5,    Text6,    Command4, Picture1, Combo1, Picture2, Command5};
    for (std::size_t i = 1; i < std::size(focusOrder); ++i)
        setTabOrder(focusOrder[i - 1], focusOrder[i]);
}

void Form1::wireEvents()
{
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Form1::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &Form1::Command5_Click);
    connect(Picture2, &PictureBoxWidget::mouseDown, this, &Form1::Picture2_MouseDown);
    connect(Picture2, &PictureBoxWidget::mouseUp, this, &Form1::Picture2_MouseUp);
    connect(Text5, &QLineEdit::textChanged, this, &Form1::Text5_Change);
    connect(Text6, &QLineEdit::textChanged, this, &Form1::Text6_Change);
}

void Form1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (placed_)
        return;
    placed_ = true;
    // The whole window, frame and caption included, is centred. Where the frame is not known yet (a
    // window manager adds it later) this centres the client area.
    if (const QScreen* shown = screen()) {
        const QRect frame = frameGeometry();
        move(shown->availableGeometry().center() - (frame.center() - frame.topLeft()));
    }
}

void Form1::Form_Load()
{
    Command3->hide();
    Command5->hide();

    for (const char* size : {"100%", "75%", "50%", "35%", "25%"})
        Combo1->addItem(QString::fromLatin1(size));
    Combo1->setEditText(QStringLiteral("100%"));
    Combo1->hide();

    for (QWidget* control : std::initializer_list<QWidget*>{Text1, Text2, Text3, Text4, Text5, Text6, Picture1,
                                                             Picture2, Image2, Label1, Label2, Label3, Label4, Label5})
        control->hide();

    setWindowTitle(QString::fromLatin1(kApplicationName));

    Command1->setText(QStringLiteral("開く"));
    Command2->setText(QStringLiteral("保存"));
    Command3->setText(QStringLiteral("実行"));
    Command4->setText(QStringLiteral("処理"));
    Command5->setText(QStringLiteral("決定"));

    for (QLineEdit* text : {Text1, Text2, Text3, Text4, Text5, Text6})
        text->setText(QString());

    Label1->setText(QStringLiteral("左上の座標"));
    Label2->setText(QStringLiteral("右下の座標"));
    Label3->setText(QStringLiteral("横の分割"));
    Label4->setText(QStringLiteral("縦の分割"));
    Label5->setText(QStringLiteral("サイズ"));
}

void Form1::Command1_Click()
{
    Picture1->hide();
    Picture2->hide();
    Image1->show();
    for (QWidget* control : std::initializer_list<QWidget*>{Command3, Command5, Combo1, Text1, Text2, Text3, Text4,
                                                             Text5, Text6, Image2, Label1, Label2, Label3, Label4,
                                                             Label5})
        control->hide();

    setWindowTitle(QString::fromLatin1(kApplicationName));
    Command1->setText(QStringLiteral("開く"));
    Command2->setText(QStringLiteral("保存"));
    Command3->setText(QStringLiteral("実行"));
    Command4->setText(QStringLiteral("処理"));

    for (QLineEdit* text : {Text1, Text2, Text3, Text4, Text5, Text6})
        text->setText(QString());

    Label1->setText(QStringLiteral("左上の座標"));
    Label2->setText(QStringLiteral("右下の座標"));
    Label3->setText(QStringLiteral("横の分割"));
    Label4->setText(QStringLiteral("縦の分割"));

    CommonDialog1.CancelError = true;
    try {
        CommonDialog1.Flags = kHideReadOnly;
        CommonDialog1.Filter = kOpenFilter;
        CommonDialog1.FilterIndex = 2;
        CommonDialog1.ShowOpen();
        Image1->control().setPicture(LoadPicture(CommonDialog1.FileName));
        fitPreview(Image1->control(), state);
    } catch (const CommandError&) {
        // Cancel, an unreadable file or a failed fit end the command; what it did so far stays.
    }
}

void Form1::Command4_Click()
{
    if (Image1->control().Picture().Handle() == 0)
        return;
    Command5->show();
    Combo1->show();
    Label5->show();
    Image1->hide();
    Picture1->show();
    Picture1->box().setPicture(Image1->control().Picture());
}

void Form1::Command5_Click()
{
    const WaitCursor waitCursor;
    Image1->hide();
    Picture1->hide();
    Picture2->show();

    const SizeChoice choice = lookupSizeChoice(lenientNumber(Combo1->currentText()));
    switch (choice.action) {
    case SizeAction::AskThenReduce:
        if (prompts_.showMessage(kSlowReductionQuestion, QString::fromLatin1(kApplicationName),
                                 MessageButtons::OkCancel, MessageIcon::None)
            != MessageAnswer::Ok) {
            Picture1->show();
            Picture2->hide();
            return;
        }
        reduceByPointSampling(Picture1->box(), Picture2->box(), choice);
        break;
    case SizeAction::Reduce:
        reduceByPointSampling(Picture1->box(), Picture2->box(), choice);
        break;
    case SizeAction::AssignWhole:
        assignWholePicture(Picture1->box(), Picture2->box());
        break;
    case SizeAction::Nothing:
        break;
    }

    for (QWidget* control : std::initializer_list<QWidget*>{Command3, Text1, Text2, Text3, Text4, Text5, Text6, Label1,
                                                             Label2, Label3, Label4, Image2})
        control->show();
}

void Form1::Picture2_MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, float x, float y)
{
    Text1->setText(numberToText(x));
    Text2->setText(numberToText(y));
}

void Form1::Picture2_MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, float x, float y)
{
    Text3->setText(numberToText(x));
    Text4->setText(numberToText(y));
}

void Form1::Text5_Change() { warnAboutDivisions(Text5->text()); }

void Form1::Text6_Change() { warnAboutDivisions(Text6->text()); }

void Form1::warnAboutDivisions(const QString& text)
{
    if (exceedsDivisionLimit(text))
        tell(kTooManyDivisionsMessage, MessageIcon::None);
}

void Form1::Command3_Click()
{
    const MosaicFields fields{Text1->text(), Text2->text(), Text3->text(),
                              Text4->text(), Text5->text(), Text6->text()};
    const MosaicResult result = runMosaic(Picture2->box(), state, fields);
    if (result.outcome == MosaicOutcome::Refused)
        tell(result.message, MessageIcon::None);
}

void Form1::Command2_Click()
{
    CommonDialog1.CancelError = true;
    try {
        CommonDialog1.Flags = kHideReadOnly;
        CommonDialog1.Filter = kSaveFilter;
        CommonDialog1.FilterIndex = 1;
        CommonDialog1.ShowSave();
        const PictureBox& picture = Picture2->box();
        const std::optional<std::int32_t> width = toInt32(picture.ScaleWidth());
        const std::optional<std::int32_t> height = toInt32(picture.ScaleHeight());
        if (!width || !height)
            throw CommandError("the picture's size does not fit the writer");
        const JpegSaveResult saved =
            DCSavetoJPEG(picture.hDC(), *width, *height, CommonDialog1.FileName, kJpegQuality, 0);
        // The writer's failure is the one error of this command that the user must hear about:
        // otherwise a picture that was never kept looks saved.
        if (!saved.ok)
            tell(QStringLiteral("保存できませんでした。\n%1").arg(saved.reason), MessageIcon::Critical);
    } catch (const CommandError&) {
        // Cancelling the dialog ends the command silently.
    }
}

void Form1::tellOutOfMemory() { tell(kOutOfMemoryMessage, MessageIcon::None); }

void Form1::tell(const QString& text, MessageIcon icon)
{
    prompts_.showMessage(text, QString::fromLatin1(kApplicationName), MessageButtons::Ok, icon);
}

} // namespace tessly
