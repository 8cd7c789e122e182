// SPDX-License-Identifier: MIT
#pragma once

#include "app/CommonDialog.h"
#include "app/Prompts.h"
#include "app/SurfaceWidgets.h"
#include "processing/FaceSearch.h"
#include "processing/FormState.h"

#include <QPoint>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tessly {

/// The program's only window: its controls at their fixed places, the start layout set by Form_Load, and
/// one handler per event, named after its control and event. The controls are public so that the
/// handlers read as plain procedures over them, and tests can drive them.
class Form1 final : public QWidget {
    Q_OBJECT
public:
    /// `prompts` answers the file dialog and the message boxes; it must outlive the window.
    explicit Form1(Prompts& prompts, QWidget* parent = nullptr);
    ~Form1() override;

    static constexpr int kClientWidth = 698;
    static constexpr int kClientHeight = 464;

    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QPushButton* Command5;
    QLineEdit* Text1;
    QLineEdit* Text2;
    QLineEdit* Text3;
    QLineEdit* Text4;
    QLineEdit* Text5;
    QLineEdit* Text6;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    ImageWidget* Image1;
    ImageWidget* Image2;
    ImageWidget* Image3;
    PictureBoxWidget* Picture1;
    PictureBoxWidget* Picture2;
    QComboBox* Combo1;
    CommonDialog CommonDialog1;
    FormState state;

    /// The size choice that 処理 shows: its label, the combo box and 決定.
    [[nodiscard]] std::vector<QWidget*> sizeInputs() const;
    /// What 決定 shows for marking the rectangle and running the mosaic, in the order it shows them.
    [[nodiscard]] std::vector<QWidget*> selectionInputs() const;

    void Form_Load();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Picture2_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y);
    void Picture2_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y);
    void Text5_Change();
    void Text6_Change();

    // Additions beyond the original window: the outline of the marked rectangle, opening a dropped file,
    // and the keyboard shortcuts of 開く and 保存 (which call Command1_Click and Command2_Click).
    void Picture2_MouseMove(Qt::MouseButtons button, Qt::KeyboardModifiers shift, float x, float y);
    /// A change of Text1 to Text4 by typing: the outline follows once all four read as numbers.
    void Corners_Change();
    /// 開く with `fileName` in place of the name chosen in the dialog.
    void Form_DragDrop(const QString& fileName);
    /// Ctrl+F and F3 (`step` 1), Shift+F3 and Ctrl+Shift+F (-1): marks the next or the previous face of the
    /// working picture, as a drag over it would, searching first when this state of the picture has not been.
    void Picture2_FindFace(int step);
    /// Ctrl+Alt+F: 実行 on every face of the working picture in turn, or on none when 実行 would refuse one.
    void Picture2_CoverFaces();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void nameForScreenReaders();
    // The start layout's shown and hidden controls, and its captions and empty texts, as both Form_Load and
    // 開く set them.
    void hideWorkingControls();
    void setStartTexts();
    void wireEvents();
    void warnAboutDivisions(const QString& text);
    void tell(const QString& text, MessageIcon icon);
    MessageAnswer ask(const QString& text, MessageButtons buttons, MessageIcon icon);
    void tellOutOfMemory();
    // 開く, with the file chosen in the dialog or, for a drop, the dropped one.
    void openPicture(const std::optional<QString>& dropped);
    // Sets the dialog's flags and file types and shows it; inside the command's error trap, which a
    // cancel reaches.
    void chooseFile(const QString& filter, int filterIndex, FileDialogRequest::Kind kind);
    void setUpDialog(const QString& filter, int filterIndex);
    // Ends the outline, and the faces found: the state of the picture they were found in is over.
    void endOutline();
    // Whether the face keys act: the working picture is shown after 決定 and nothing is asked.
    [[nodiscard]] bool facesKeysAct() const;
    // The faces of the picture as it is, searched for if they are not known; false, having said why, when the
    // search could not run.
    bool knowFaces();
    void markFace(const FaceRectangle& face);
    // Takes a drag over the window (or over a text box, for a drag of files) when its drop would open a
    // file; refuses it otherwise. True when the drop opens.
    bool takeDrag(QDropEvent* event);

    Prompts& prompts_;
    bool placed_ = false;
    // Whether the first frame has been drawn, after which the first picture decoder starts.
    bool painted_ = false;
    // While a dialog or a message box is up, drops are refused, as clicks are.
    bool prompting_ = false;
    // The press of the drag in progress on Picture2, in its pixels.
    std::optional<QPoint> dragFrom_;
    ModuleFaceDetector faceDetector_;
    FaceMarks faces_;
};

} // namespace tessly
