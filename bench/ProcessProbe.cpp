// SPDX-License-Identifier: MIT
// Loaded by the bench into a Qt Widgets program it starts (LD_PRELOAD), so that the program itself, as
// shipped, is what is measured: it notes when the program's window has drawn its first frame and how
// much memory is resident then, and with TESSLY_PROBE_SESSION it goes on to click through a whole Tessly
// session as a user would, answering the file dialogs, and ends the program. What it saw goes to the file
// named by TESSLY_PROBE_OUT, as "name value" lines; the bench reads it once the program has ended.
//
// TESSLY_PROBE_SESSION is "percent|photo|saved": 開く photo, 処理, 決定 at percent, a drag over the same
// part of the picture as the bench's own sessions, 50 × 50 cells, 実行, 保存 as saved.

#include "ProcessMemory.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPushButton>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// Qt's table of hooks for tools that are loaded into a program (private, but stable since Qt 5.4): entry 1
// holds the table's size and entry 5 a function called once the application object exists.
extern "C" Q_DECL_IMPORT quintptr qtHookData[];

namespace {

constexpr int kHookDataSize = 1;
constexpr int kStartupHook = 5;

long long monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

class Probe final : public QObject {
public:
    Probe()
    {
        const QString session = qEnvironmentVariable("TESSLY_PROBE_SESSION");
        const QStringList parts = session.split(u'|');
        if (parts.size() == 3) {
            percent_ = parts[0];
            photo_ = parts[1];
            saved_ = parts[2];
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The first paint: once the events it came with are done, the frame is on its way to the screen.
        if (!painted_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            painted_ = true;
            QMetaObject::invokeMethod(this, &Probe::firstFrame, Qt::QueuedConnection);
        }
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QFileDialog*>(watched))
                QMetaObject::invokeMethod(
                    this, [this, dialog] { answer(dialog); }, Qt::QueuedConnection);
            // No message belongs in this session: one means a click failed, said on stderr.
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                std::fprintf(stderr, "the program said: %s\n", qPrintable(box->text()));
                note("failed", 4);
                QMetaObject::invokeMethod(
                    this, [this] { finish(); }, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    void note(const char* name, long long value) { lines_ += std::string(name) + ' ' + std::to_string(value) + '\n'; }

    void write()
    {
        const QByteArray path = qgetenv("TESSLY_PROBE_OUT");
        std::FILE* out = path.isEmpty() ? nullptr : std::fopen(path.constData(), "w");
        if (!out)
            return;
        std::fputs(lines_.c_str(), out);
        std::fclose(out);
    }

    void firstFrame()
    {
        note("frame", monotonicNanoseconds());
        note("resident", static_cast<long long>(tessly::bench::residentBytes()));
        if (percent_.isEmpty()) {
            write();
            std::fflush(nullptr);
            _exit(0);
        }
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->findChild<QPushButton*>(QStringLiteral("Command1")))
                window_ = top;
        if (!window_) {
            note("failed", 1);
            finish();
            return;
        }
        steps_ = {
            [this] {
                dialogAnswer_ = photo_;
                click("Command1");
            },
            [this] { click("Command4"); },
            [this] {
                if (auto* combo = window_->findChild<QComboBox*>(QStringLiteral("Combo1")))
                    combo->setEditText(percent_ + u'%');
                click("Command5");
            },
            [this] { drag(); },
            [this] { click("Command3"); },
            [this] {
                dialogAnswer_ = saved_;
                click("Command2");
            },
            [this] { finish(); },
        };
        next();
    }

    // Each step once the events of the one before, its repaint among them, have been served.
    void next()
    {
        if (step_ >= steps_.size())
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                steps_[step_++]();
                next();
            },
            Qt::QueuedConnection);
    }

    void click(const char* name)
    {
        if (auto* button = window_->findChild<QPushButton*>(QString::fromLatin1(name)))
            button->click();
        else
            note("failed", 2);
    }

    // A press and a release over the working picture, then the counts typed in.
    void drag()
    {
        auto* picture = window_->findChild<QWidget*>(QStringLiteral("Picture2"));
        if (!picture) {
            note("failed", 3);
            return;
        }
        const int width = picture->width();
        const int height = picture->height();
        const QPointF from(width / 6, height / 8);
        const QPointF to = from + QPointF(width / 3 / 50 * 50, height * 3 / 8 / 50 * 50);
        for (const auto& [type, at] :
             {std::pair{QEvent::MouseButtonPress, from}, std::pair{QEvent::MouseButtonRelease, to}}) {
            QMouseEvent mouse(type, at, picture->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(picture, &mouse);
        }
        for (const char* name : {"Text5", "Text6"})
            if (auto* field = window_->findChild<QLineEdit*>(QString::fromLatin1(name)))
                field->setText(QStringLiteral("50"));
    }

    void answer(QFileDialog* dialog)
    {
        // Typed into the name field, as a user does; accept() then takes the typed name.
        if (auto* typed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            typed->setText(dialogAnswer_);
        else
            dialog->selectFile(dialogAnswer_);
        static_cast<QDialog*>(dialog)->accept();
    }

    void finish()
    {
        note("finished", monotonicNanoseconds());
        note("peak", static_cast<long long>(tessly::bench::peakResidentBytes()));
        write();
        QApplication::quit();
    }

    bool painted_ = false;
    QString percent_;
    QString photo_;
    QString saved_;
    QString dialogAnswer_;
    QWidget* window_ = nullptr;
    std::vector<std::function<void()>> steps_;
    std::size_t step_ = 0;
    std::string lines_;
};

void startup()
{
    auto* probe = new Probe;
    probe->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(probe);
}

[[gnu::constructor]] void install()
{
    if (qtHookData[kHookDataSize] > kStartupHook)
        qtHookData[kStartupHook] = reinterpret_cast<quintptr>(&startup);
}

} // namespace
