// SPDX-License-Identifier: MIT
#include "app/Form1.h"

#include "app/CommandButton.h"
#include "app/ControlTable.h"
#include "app/DroppedFile.h"
#include "app/JapaneseFont.h"
#include "app/Messages.h"
#include "app/StoredPictures.h"
#include "app/Version.h"
#include "app/WindowPlacement.h"
#include "export/JpegWriter.h"
#include "platform/PictureDecoder.h"
#include "processing/CommandError.h"
#include "processing/Conversions.h"
#include "processing/GridInputs.h"
#include "processing/Mosaic.h"
#include "processing/Parameters.h"
#include "processing/PictureLoader.h"
#include "processing/PreviewFit.h"
#include "processing/Reduction.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tessly {

namespace {

const QString kOpenFilter = QStringLiteral("すべてのファイル (*.*)|*.*|")
                            + QStringLiteral("jpg ファイル (*.jpg)|*.jpg|")
                            + QStringLiteral("ビットマップ ファイル (*.bmp)|*.bmp");
const QString kSaveFilter = QStringLiteral("jpg ファイル (*.jpg)|*.jpg|");

// Controls carry their name from the table, so that tests find each control by its row.
template <typename Control>
Control* named(Control* control, const ControlPlace& at)
{
    control->setObjectName(QString::fromLatin1(at.name.data(), static_cast<qsizetype>(at.name.size())));
    return control;
}

template <typename Control>
Control* place(Control* control, const ControlPlace& at)
{
    control->setGeometry(at.left, at.top, at.width, at.height);
    return named(control, at);
}

QPushButton* makeButton(QWidget* parent, const ControlPlace& at) { return place(new CommandButton(parent), at); }

QLineEdit* makeTextBox(QWidget* parent, const ControlPlace& at, Qt::Alignment alignment)
{
    auto* text = place(new QLineEdit(parent), at);
    text->setAlignment(alignment | Qt::AlignVCenter);
    return text;
}

QLabel* makeLabel(QWidget* parent, const ControlPlace& at, Qt::Alignment alignment, bool wordWrap)
{
    auto* label = place(new QLabel(parent), at);
    label->setAlignment(alignment | Qt::AlignTop);
    label->setWordWrap(wordWrap);
    return label;
}

ImageWidget* makeImage(QWidget* parent, const ControlPlace& at, bool framed)
{
    return named(
        new ImageWidget(at.left, at.top, static_cast<float>(at.width), static_cast<float>(at.height), framed, parent),
        at);
}

PictureBoxWidget* makePictureBox(QWidget* parent, const ControlPlace& at)
{
    return named(
        new PictureBoxWidget(at.left, at.top, static_cast<float>(at.width), static_cast<float>(at.height), parent), at);
}

// The window's wait cursor, on for as long as the guard lives, whichever way the handler leaves.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The pixel that a corner typed into a text box stands in, when the text reads as a number as 実行 reads
// it. A corner far outside any picture is outlined as one just outside it, which keeps the pixel in an int.
std::optional<int> typedCornerPixel(const QString& text)
{
    const std::optional<double> value = strictNumber(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    constexpr double kFarOutside = 1 << 26;
    return static_cast<int>(std::floor(std::clamp(*value, -kFarOutside, kFarOutside)));
}

// On a scaled screen a window's position in the toolkit's pixels lands on the screen's pixels rounded
// (x * scale from the screen's corner), so that only some screen positions can be reached: of the two on
// either side of the centre, the one nearer to it in the screen's pixels is taken. `start` and `free` are
// the work area's start and the room left beside the window, from the screen's corner.
int centredAlong(int start, int free, double scale)
{
    const double target = (start + free / 2.0) * scale;
    const int below = static_cast<int>(std::floor(target / scale));
    const auto miss = [&](int position) { return std::abs(std::round(position * scale) - target); };
    return miss(below + 1) < miss(below) ? below + 1 : below;
}

QPoint centredPosition(const QScreen& screen, const QSize& frame, qreal scale)
{
    const QRect area = screen.availableGeometry().translated(-screen.geometry().topLeft());
    return screen.geometry().topLeft()
           + QPoint(centredAlong(area.left(), area.width() - frame.width(), scale),
                    centredAlong(area.top(), area.height() - frame.height(), scale));
}

QPoint pixelAt(float x, float y) { return {static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))}; }

} // namespace

Form1::Form1(Prompts& prompts, QWidget* parent)
    : QWidget(parent)
    , CommonDialog1(prompts)
    , prompts_(prompts)
{
    resize(kClientWidth, kClientHeight);
    setWindowIcon(storedIcon(QStringLiteral(":/tessly.ico")));
    createControls();
    nameForScreenReaders();
    wireEvents();
    Form_Load();
}

Form1::~Form1() = default;

void Form1::createControls()
{
    // Created from the back to the front: the working picture lies over the working copy, which lies over
    // the preview.
    Image3 = makeImage(this, controlPlace("Image3"), false);
    Image3->control().setStretch(true);
    Image3->control().setPicture(StdPicture(storedJpeg(QStringLiteral(":/banner.jpg"))));

    Command1 = makeButton(this, controlPlace("Command1"));
    Command2 = makeButton(this, controlPlace("Command2"));
    Command4 = makeButton(this, controlPlace("Command4"));
    Label5 = makeLabel(this, controlPlace("Label5"), Qt::AlignHCenter, false);

    Combo1 = place(new QComboBox(this), controlPlace("Combo1"));
    Combo1->setEditable(true);
    // Typed sizes are read from the field as typed, never completed to an entry ("7" is not "75%"), and
    // never join the list.
    Combo1->setCompleter(nullptr);
    Combo1->setInsertPolicy(QComboBox::NoInsert);

    Command5 = makeButton(this, controlPlace("Command5"));

    const QFont gothic = japaneseGothicFont(12);
    Label1 = makeLabel(this, controlPlace("Label1"), Qt::AlignLeft, true);
    Label1->setFont(gothic);
    Text1 = makeTextBox(this, controlPlace("Text1"), Qt::AlignLeft);
    Text2 = makeTextBox(this, controlPlace("Text2"), Qt::AlignLeft);

    Image2 = makeImage(this, controlPlace("Image2"), false);
    Image2->control().setStretch(true);
    Image2->control().setPicture(StdPicture(storedJpeg(QStringLiteral(":/diagram.jpg"))));

    Text3 = makeTextBox(this, controlPlace("Text3"), Qt::AlignLeft);
    Text4 = makeTextBox(this, controlPlace("Text4"), Qt::AlignLeft);
    Label2 = makeLabel(this, controlPlace("Label2"), Qt::AlignRight, true);
    Label2->setFont(gothic);
    Label3 = makeLabel(this, controlPlace("Label3"), Qt::AlignHCenter, false);
    Label4 = makeLabel(this, controlPlace("Label4"), Qt::AlignHCenter, false);
    Text5 = makeTextBox(this, controlPlace("Text5"), Qt::AlignRight);
    Text5->setFont(gothic);
    Text6 = makeTextBox(this, controlPlace("Text6"), Qt::AlignRight);
    Text6->setFont(gothic);
    Command3 = makeButton(this, controlPlace("Command3"));

    Image1 = makeImage(this, controlPlace("Image1"), true);
    Picture1 = makePictureBox(this, controlPlace("Picture1"));
    Picture2 = makePictureBox(this, controlPlace("Picture2"));

    QWidget* focusOrder[] = {Command1, Command2, Text1,    Text2,    Text3,  Text4,    Command3,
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

    connect(Picture2, &PictureBoxWidget::mouseMove, this, &Form1::Picture2_MouseMove);
    for (QLineEdit* corner : {Text1, Text2, Text3, Text4})
        connect(corner, &QLineEdit::textChanged, this, &Form1::Corners_Change);
    // Window-wide, so that they work from a text box too; held down, each presses once.
    const std::pair<QKeySequence, void (Form1::*)()> shortcuts[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_O), &Form1::Command1_Click},
        {QKeySequence(Qt::CTRL | Qt::Key_S), &Form1::Command2_Click},
    };
    for (const auto& [keys, handler] : shortcuts) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this, handler);
    }
    // The face keys: held down, they step from face to face.
    const std::pair<QKeySequence, int> faceSteps[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_F), 1},
        {QKeySequence(Qt::Key_F3), 1},
        {QKeySequence(Qt::SHIFT | Qt::Key_F3), -1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), -1},
    };
    for (const auto& [keys, step] : faceSteps) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, by = step] { Picture2_FindFace(by); });
    }
    auto* coverFaces = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F), this);
    coverFaces->setContext(Qt::WindowShortcut);
    coverFaces->setAutoRepeat(false);
    connect(coverFaces, &QShortcut::activated, this, &Form1::Picture2_CoverFaces);
    // A file dragged over a text box opens like one dragged over the window, instead of being pasted there
    // as its name; text dragged there still goes into the box.
    setAcceptDrops(true);
    for (QLineEdit* text : {Text1, Text2, Text3, Text4, Text5, Text6, Combo1->lineEdit()})
        text->installEventFilter(this);
}

void Form1::nameForScreenReaders()
{
    // A screen reader reads each caption as the label of its box; a caption over two boxes labels the first,
    // and the names below tell the two apart.
    Label1->setBuddy(Text1);
    Label2->setBuddy(Text3);
    Label3->setBuddy(Text5);
    Label4->setBuddy(Text6);
    Label5->setBuddy(Combo1);
    const std::pair<QWidget*, const char16_t*> names[] = {
        {Text1, u"左上の座標 X"}, {Text2, u"左上の座標 Y"},      {Text3, u"右下の座標 X"},  {Text4, u"右下の座標 Y"},
        {Text5, u"横の分割"},     {Text6, u"縦の分割"},          {Combo1, u"サイズ"},       {Image3, u"Tessly"},
        {Image1, u"プレビュー"},  {Picture1, u"作業用のコピー"}, {Picture2, u"作業用画像"}, {Image2, u"ドラッグの向き"},
    };
    for (const auto& [control, name] : names)
        control->setAccessibleName(QString::fromUtf16(name));
    // The focus sits in the combo box's edit field, so that is what a screen reader names when it lands there.
    Combo1->lineEdit()->setAccessibleName(Combo1->accessibleName());
    Picture2->setAccessibleDescription(QStringLiteral(
        "Ctrl+F か F3 で次の顔、Shift+F3 で前の顔を範囲に選びます。Ctrl+Alt+F ですべての顔にモザイクをかけます"));
    Image2->setAccessibleDescription(
        QStringLiteral("作業用画像の上で、範囲の左上の角でマウスのボタンを押し、右下の角まで動かして離します"));
}

void Form1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (placed_)
        return;
    placed_ = true;
    // The whole window, frame and caption included, is centred. Where the frame is not known yet (a
    // window manager adds it later) this centres the client area.
    if (const QScreen* shown = screen())
        move(centredPosition(*shown, frameGeometry().size(), devicePixelRatio()));
    // Windows gives the window its final frame as it shows it, after this event: centred on that frame
    // once it stands.
    QTimer::singleShot(0, this, [this] { centreOnWorkArea(*this); });
}

void Form1::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (painted_)
        return;
    painted_ = true;
    // The decoder for the first 開く loads its readers while the user looks at the window, once the window's
    // first frame is out.
    QTimer::singleShot(0, this, [] { prepareDecoder(); });
}

std::vector<QWidget*> Form1::sizeInputs() const { return {Label5, Combo1, Command5}; }

std::vector<QWidget*> Form1::selectionInputs() const
{
    return {Command3, Text1, Text2, Text3, Text4, Text5, Text6, Label1, Label2, Label3, Label4, Image2};
}

void Form1::hideWorkingControls()
{
    Picture1->hide();
    Picture2->hide();
    for (QWidget* control : sizeInputs())
        control->hide();
    for (QWidget* control : selectionInputs())
        control->hide();
}

void Form1::setStartTexts()
{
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
}

void Form1::Form_Load()
{
    for (const WorkingSize& size : kWorkingSizes)
        Combo1->addItem(QString::fromLatin1(size.label));
    Combo1->setEditText(QString::fromLatin1(kWorkingSizes.front().label));
    hideWorkingControls();
    setStartTexts();
    // 開く sets everything above again, but not these two, which keep their texts from here.
    Command5->setText(QStringLiteral("決定"));
    Label5->setText(QStringLiteral("サイズ"));
}

void Form1::Command1_Click() { openPicture(std::nullopt); }

void Form1::Form_DragDrop(const QString& fileName) { openPicture(fileName); }

void Form1::openPicture(const std::optional<QString>& dropped)
{
    endOutline();
    hideWorkingControls();
    Image1->show();
    setStartTexts();

    CommonDialog1.CancelError = true;
    try {
        if (dropped) {
            // As if the dialog had been shown and had returned the dropped file: the next dialog starts there.
            setUpDialog(kOpenFilter, 2);
            CommonDialog1.FileName = *dropped;
        } else {
            chooseFile(kOpenFilter, 2, FileDialogRequest::Kind::Open);
        }
        // Read apart from the window, by a process that has held no other picture; the next file gets the
        // next one, started once this one is shown.
        QTimer::singleShot(0, this, [] { prepareDecoder(); });
        Image1->control().setPicture(decodePictureApart(CommonDialog1.FileName));
        fitPreview(Image1->control(), state);
    } catch (const OutOfMemoryError&) {
        // The picture's memory could not be had: the preview keeps the picture it had.
        tellOutOfMemory();
    } catch (const CommandError&) {
        // Cancel, an unreadable file or a failed fit end the command; what it did so far stays.
    }
}

void Form1::Command4_Click()
{
    endOutline();
    if (Image1->control().Picture().Handle() == 0)
        return;
    for (QWidget* control : sizeInputs())
        control->show();
    Image1->hide();
    Picture1->show();
    Picture1->box().setPicture(Image1->control().Picture());
}

void Form1::Command5_Click()
{
    endOutline();
    std::optional<WaitCursor> waitCursor(std::in_place);
    const bool previewShown = Image1->isVisible();
    const bool copyShown = Picture1->isVisible();
    const bool workingShown = Picture2->isVisible();
    Image1->hide();
    Picture1->hide();
    Picture2->show();

    const SizeChoice choice = lookupSizeChoice(lenientNumber(Combo1->currentText()));
    try {
        switch (choice.action) {
        case SizeAction::AskThenReduce:
            if (ask(messages::slowReduction(), MessageButtons::OkCancel, MessageIcon::None) != MessageAnswer::Ok) {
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
    } catch (const OutOfMemoryError&) {
        // The working picture is as it was; so is what the window shows.
        Image1->setVisible(previewShown);
        Picture1->setVisible(copyShown);
        Picture2->setVisible(workingShown);
        waitCursor.reset();
        tellOutOfMemory();
        return;
    }

    for (QWidget* control : selectionInputs())
        control->show();
}

void Form1::Picture2_MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, float x, float y)
{
    // Set first, so that the corner written below does not move the outline to the typed corners.
    dragFrom_ = pixelAt(x, y);
    Text1->setText(numberToText(x));
    Text2->setText(numberToText(y));
    Picture2->setOutline(*dragFrom_, *dragFrom_);
}

void Form1::Picture2_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, float x, float y)
{
    if (dragFrom_)
        Picture2->setOutline(*dragFrom_, pixelAt(x, y));
}

void Form1::Picture2_MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, float x, float y)
{
    Text3->setText(numberToText(x));
    Text4->setText(numberToText(y));
    if (dragFrom_)
        Picture2->setOutline(*dragFrom_, pixelAt(x, y));
    dragFrom_.reset();
}

void Form1::Corners_Change()
{
    if (dragFrom_)
        return;
    const std::optional<int> left = typedCornerPixel(Text1->text());
    const std::optional<int> top = typedCornerPixel(Text2->text());
    const std::optional<int> right = typedCornerPixel(Text3->text());
    const std::optional<int> bottom = typedCornerPixel(Text4->text());
    if (left && top && right && bottom)
        Picture2->setOutline({*left, *top}, {*right, *bottom});
}

void Form1::endOutline()
{
    dragFrom_.reset();
    Picture2->clearOutline();
    faces_.forget();
}

bool Form1::facesKeysAct() const { return !prompting_ && Picture2->isVisible() && Command3->isVisible(); }

bool Form1::knowFaces()
{
    if (faces_.searched())
        return true;
    try {
        const WaitCursor waitCursor;
        faces_.setFound(findFaces(Picture2->box().hDC(), faceDetector_));
    } catch (const OutOfMemoryError&) {
        tellOutOfMemory();
        return false;
    } catch (const FaceDetectorMissing&) {
        tell(messages::faceDetectorMissing(), MessageIcon::None);
        return false;
    }
    return true;
}

void Form1::markFace(const FaceRectangle& face)
{
    // As a press at the upper-left corner and a release at the lower-right one write them.
    dragFrom_.reset();
    const MosaicFields corners = faceFields(face, {}, {});
    Text1->setText(corners.left);
    Text2->setText(corners.top);
    Text3->setText(corners.right);
    Text4->setText(corners.bottom);
    Picture2->setOutline({face.left, face.top}, {face.right, face.bottom});
}

void Form1::Picture2_FindFace(int step)
{
    if (!facesKeysAct() || !knowFaces())
        return;
    if (const std::optional<FaceRectangle> face = faces_.step(step))
        markFace(*face);
    else
        tell(messages::noFacesFound(), MessageIcon::None);
}

void Form1::Picture2_CoverFaces()
{
    if (!facesKeysAct() || !knowFaces())
        return;
    // Kept here: the first run ends the state the faces belong to.
    const std::vector<FaceRectangle> faces = faces_.faces();
    if (faces.empty()) {
        tell(messages::noFacesFound(), MessageIcon::None);
        return;
    }
    try {
        const MosaicResult result = runMosaicOnFaces(Picture2->box(), state, faces, Text5->text(), Text6->text());
        if (result.outcome == MosaicOutcome::Refused)
            tell(messages::mosaicRefused(result.refusal), MessageIcon::None);
        if (result.outcome != MosaicOutcome::Painted)
            return;
        // As 実行 on the last face leaves the window: its corners in the boxes, no outline.
        markFace(faces.back());
        endOutline();
    } catch (const OutOfMemoryError&) {
        // The faces covered before the one that found no memory stay covered: the picture changed.
        endOutline();
        tellOutOfMemory();
    }
}

void Form1::Text5_Change() { warnAboutDivisions(Text5->text()); }

void Form1::Text6_Change() { warnAboutDivisions(Text6->text()); }

void Form1::warnAboutDivisions(const QString& text)
{
    if (exceedsDivisionLimit(text))
        tell(messages::tooManyDivisions(), MessageIcon::None);
}

void Form1::Command3_Click()
{
    endOutline();
    const MosaicFields fields{Text1->text(), Text2->text(), Text3->text(), Text4->text(), Text5->text(), Text6->text()};
    try {
        const MosaicResult result = runMosaic(Picture2->box(), state, fields);
        if (result.outcome == MosaicOutcome::Refused)
            tell(messages::mosaicRefused(result.refusal), MessageIcon::None);
    } catch (const OutOfMemoryError&) {
        // Nothing was painted and no field changed.
        tellOutOfMemory();
    }
}

void Form1::Command2_Click()
{
    CommonDialog1.CancelError = true;
    try {
        chooseFile(kSaveFilter, 1, FileDialogRequest::Kind::Save);
        const PictureBox& picture = Picture2->box();
        const std::optional<std::int32_t> width = toInt32(picture.ScaleWidth());
        const std::optional<std::int32_t> height = toInt32(picture.ScaleHeight());
        if (!width || !height)
            throw CommandError("the picture's size does not fit the writer");
        const JpegSaveResult saved
            = DCSavetoJPEG(picture.hDC(), *width, *height, CommonDialog1.FileName, kSaveQuality, 0);
        // The writer's failure is the one error of this command that the user must hear about:
        // otherwise a picture that was never kept looks saved.
        if (!saved.ok())
            tell(messages::saveFailed(CommonDialog1.FileName, saved), MessageIcon::Critical);
    } catch (const CommandError&) {
        // Cancelling the dialog ends the command silently.
    }
}

void Form1::setUpDialog(const QString& filter, int filterIndex)
{
    CommonDialog1.Filter = filter;
    CommonDialog1.FilterIndex = filterIndex;
}

void Form1::chooseFile(const QString& filter, int filterIndex, FileDialogRequest::Kind kind)
{
    setUpDialog(filter, filterIndex);
    const QScopedValueRollback<bool> prompting(prompting_, true);
    if (kind == FileDialogRequest::Kind::Open)
        CommonDialog1.ShowOpen();
    else
        CommonDialog1.ShowSave();
}

void Form1::tellOutOfMemory() { tell(messages::outOfMemory(), MessageIcon::None); }

void Form1::tell(const QString& text, MessageIcon icon) { ask(text, MessageButtons::Ok, icon); }

MessageAnswer Form1::ask(const QString& text, MessageButtons buttons, MessageIcon icon)
{
    const QScopedValueRollback<bool> prompting(prompting_, true);
    return prompts_.showMessage(text, QString::fromLatin1(kApplicationName), buttons, icon);
}

bool Form1::takeDrag(QDropEvent* event)
{
    // Only a copy: a file manager told that its file was moved would remove it.
    const bool opens
        = !prompting_ && (event->possibleActions() & Qt::CopyAction) && droppedFile(event->mimeData()).has_value();
    if (opens) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    return opens;
}

void Form1::dragEnterEvent(QDragEnterEvent* event) { takeDrag(event); }

void Form1::dragMoveEvent(QDragMoveEvent* event) { takeDrag(event); }

void Form1::dropEvent(QDropEvent* event)
{
    if (!takeDrag(event))
        return;
    // Opened once the drop has ended: the file manager waits for the drop, and a large picture takes a while.
    const QString fileName = *droppedFile(event->mimeData());
    QMetaObject::invokeMethod(
        this,
        [this, fileName] {
            if (!prompting_)
                Form_DragDrop(fileName);
        },
        Qt::QueuedConnection);
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QWidget::eventFilter(watched, event);
    auto* drag = static_cast<QDropEvent*>(event);
    if (drag->mimeData() == nullptr || !drag->mimeData()->hasUrls())
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::Drop)
        dropEvent(drag);
    else
        takeDrag(drag);
    return true;
}

} // namespace tessly
