#include "CommandFrame.h"

#include "BusyCursor.h"
#include "CCDFile.h"
#include "CCDHistory.h"
#include "ChildFrame.h"
#include "ChildWin.h"
#include "CommandGuard.h"
#include "EngineBuffers.h"
#include "ImageEvent.h"
#include "MessageService.h"
#include "ModalService.h"
#include "parallel.h"
#include "progress.h"

#include "Exception.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// One spare pixel buffer, reused from command to command: fresh memory is
// what a copy of a large frame costs most. Used on the GUI thread only.
std::unique_ptr<vexm5::Image>& spareBuffer() {
    static std::unique_ptr<vexm5::Image> spare;
    return spare;
}

// Given back with the engines' buffers when the last image window closes.
const bool spareRegistered = [] {
    enginebuffers::AddKeeper([] { spareBuffer().reset(); });
    enginebuffers::AddKeptBytes(
        []() -> std::size_t { return spareBuffer() ? spareBuffer()->sizeBytes() : 0; });
    return true;
}();

// Keeps a buffer for the next command unless it is so large that holding it
// would double the memory a big frame needs for good.
void keepSpare(std::unique_ptr<vexm5::Image> buffer) {
    if (buffer && buffer->sizeBytes() > enginebuffers::KeepLimitBytes) buffer.reset();
    spareBuffer() = std::move(buffer);
}

std::unique_ptr<vexm5::Image> copyPixels(const vexm5::Image& src) {
    std::unique_ptr<vexm5::Image> dst = std::move(spareBuffer());
    if (!dst || dst->width() != src.width() || dst->height() != src.height() ||
        dst->channels() != src.channels() || dst->depth() != src.depth())
        dst = vexm5::clone(src);
    else {
        const std::uint8_t* s = src.data();
        std::uint8_t* d = dst->data();
        const std::size_t rb = src.rowBytes();
        vexm5::parallelRows(src.height(), [=](int b, int e) {
            std::memcpy(d + rb * static_cast<std::size_t>(b), s + rb * static_cast<std::size_t>(b),
                        rb * static_cast<std::size_t>(e - b));
        });
        dst->clearROI();
        dst->setBorderMode(src.borderMode(vexm5::SideTop), vexm5::SideAll, src.borderValue());
    }
    return dst;
}

// The engine's copy of a gray document: its pixels (in the spare buffer
// when it fits), cards, world coordinates, statistics and display bytes.
std::unique_ptr<CCDFile> workingCopy(const CCDFile& doc) {
    auto work = std::make_unique<CCDFile>();
    work->fileType = doc.fileType;
    work->wcs = doc.wcs;
    work->obsTime = doc.obsTime;
    work->curve = doc.curve;
    work->palette = doc.palette;
    work->dither = doc.dither;
    work->invert = doc.invert;
    if (doc.header) work->header->Assign(*doc.header);
    const CCDData& d = *doc.data;
    CCDData& w = *work->data;
    w.curves = d.curves;
    w.stretch = d.stretch;
    w.histogram = d.histogram;
    w.max = d.max;
    w.min = d.min;
    w.count = d.count;
    w.validCount = d.validCount;
    if (d.image) w.image = copyPixels(*d.image);
    return work;
}

// The document takes the engine's result; the copy is left with the
// document's old pixels.
void takeResult(CCDFile& doc, CCDFile& work) {
    std::swap(doc.data->image, work.data->image);
    CCDData& d = *doc.data;
    const CCDData& w = *work.data;
    d.stretch = w.stretch;
    d.histogram = w.histogram;
    d.max = w.max;
    d.min = w.min;
    d.count = w.count;
    d.validCount = w.validCount;
    doc.header->Assign(*work.header);
    doc.wcs = work.wcs;
    doc.obsTime = work.obsTime;
    doc.curve = work.curve;
    doc.palette = work.palette;
    doc.dither = work.dither;
    doc.invert = work.invert;
}

void syncUndoActions(TMDIChild& child) {
    TChildFrame* frame = TChildFrame::Current();
    if (!frame || !child.History) return;
    if (QAction* a = frame->Action(QStringLiteral("EditUndo"))) a->setEnabled(child.History->canUndo);
    if (QAction* a = frame->Action(QStringLiteral("EditRedo"))) a->setEnabled(child.History->canRedo);
}

ProgressTestHook* progressHook = nullptr;

// The progress of one command, or of a batch of them, and its dialog.
struct LongRun {
    vexm5::Progress progress;
    QString what;  // the dialog's caption
    QString label; // what is being done
    QElapsedTimer clock;
    QPointer<QProgressDialog> dialog;
    QProgressBar* bar = nullptr; // the dialog's, owned by it
    QString shownLabel;

    LongRun(const QString& caption, int steps) : what(caption), label(caption) {
        progress.setSteps(steps);
        clock.start();
    }
    ~LongRun() { delete dialog.data(); }

    void showDialog() {
        if (dialog) return;
        // Owned by the window the user acts in and above it, as a message box is.
        QWidget* owner = MessageService::ownerFor(TChildFrame::CurrentWindow());
        dialog = new QProgressDialog(label, QStringLiteral("Cancel"), 0, 1000, owner);
        // The bar is ours and moved directly: a modal QProgressDialog's own
        // setValue processes events, input included, inside the tick.
        bar = new QProgressBar(dialog);
        bar->setRange(0, 1000);
        dialog->setBar(bar);
        dialog->setWindowTitle(what);
        // Above the stay-on-top tool windows too, like every modal dialog.
        ModalService::KeepAbove(dialog);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        dialog->setMinimumDuration(0);
        dialog->setMinimumWidth(360);
        QObject::connect(dialog.data(), &QProgressDialog::canceled, dialog.data(), [this] { progress.cancel(); });
        dialog->show();
        if (progressHook) {
            ++progressHook->dialogsShown;
            if (progressHook->shown) progressHook->shown(dialog.data());
        }
        update();
    }

    void update() {
        const double f = progress.fraction();
        if (progressHook) progressHook->highestFraction = std::max(progressHook->highestFraction, f);
        if (!dialog) return;
        if (label != shownLabel) {
            dialog->setLabelText(label);
            shownLabel = label;
            if (progressHook) progressHook->labels.push_back(label);
        }
        bar->setValue(static_cast<int>(f * 1000.0));
    }
};

LongRun* batchRun = nullptr;
LongRun* currentRun = nullptr; // the run whose engine is working now
bool batchCommand = false;     // a command of the batch is running its engine
bool commandRunning = false;

// While a command runs, no window closes: the engine may be reading any
// window's image. Only the progress dialog itself may be closed (a Cancel).
class CloseBlocker : public QObject {
public:
    CloseBlocker() { qApp->installEventFilter(this); }
    ~CloseBlocker() override { qApp->removeEventFilter(this); }
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close) return false;
        for (const LongRun* r : {currentRun, batchRun})
            if (r && r->dialog &&
                (watched == r->dialog.data() || watched == static_cast<QObject*>(r->dialog->windowHandle())))
                return false;
        event->ignore();
        return true;
    }
};

// Marks the command path busy for the scope.
struct RunningCommand {
    CloseBlocker blocker;
    RunningCommand() {
        if (commandRunning) throw Exception("Another command is still running.");
        commandRunning = true;
    }
    ~RunningCommand() { commandRunning = false; }
};

void runGray(const ImageCommand& cmd, TMDIChild& child, const QString& what, QString& undoLost) {
    CCDFile& doc = *child.File;
    // The snapshot comes first, as the command's order has it; it becomes
    // the undo step only when the engine succeeds.
    const bool snapshot = child.History && child.History->PrepareState(doc);
    if (!snapshot)
        undoLost = child.History ? child.History->failure : QStringLiteral("the window keeps no undo steps");
    std::unique_ptr<CCDFile> work = workingCopy(doc);
    try {
        RunWithProgress(what, [&] {
            cmd.gray(*work);
            // Only once the engine has succeeded: a failed command keeps its cards.
            if (cmd.geometric) work->ClearWCS();
        });
    } catch (...) {
        if (child.History) child.History->DiscardState();
        keepSpare(std::move(work->data->image));
        throw;
    }
    takeResult(doc, *work);
    if (snapshot)
        child.History->CommitState(doc, cmd.caption);
    else if (child.History)
        child.History->ForgetState(); // never an Undo that does nothing
    keepSpare(std::move(work->data->image));
}

void runColor(const ImageCommand& cmd, TMDIChild& child, const QString& what, QString& undoLost) {
    QImage& picture = child.Picture();
    const bool snapshot = child.History && child.History->PrepareColorState(picture);
    if (!snapshot)
        undoLost = child.History ? child.History->failure : QStringLiteral("the window keeps no undo steps");
    // Shares the pixels until the engine writes: the engine's first write
    // detaches its own copy, so the window's picture stays as it was.
    QImage work = picture;
    try {
        RunWithProgress(what, [&] { cmd.color(work); });
    } catch (...) {
        if (child.History) child.History->DiscardState();
        throw;
    }
    picture = std::move(work);
    if (snapshot)
        child.History->CommitColorState(cmd.caption);
    else if (child.History)
        child.History->ForgetState();
}

} // namespace

ProgressTestHook::ProgressTestHook() : previous_(progressHook) {
    progressHook = this;
}

ProgressTestHook::~ProgressTestHook() {
    progressHook = previous_;
}

void RunWithProgress(const QString& what, const std::function<void()>& work, int steps) {
    std::unique_ptr<LongRun> own;
    // Only a batch's own commands report to the batch; other work started
    // meanwhile (a tool window recomputing) has a progress of its own.
    LongRun* run = batchCommand ? batchRun : nullptr;
    if (!run) {
        own = std::make_unique<LongRun>(what, steps);
        run = own.get();
    }
    run->progress.throwIfCancelled(); // a cancelled batch starts nothing more
    // Work started outside a window's command (a new result window) holds
    // the command path as well.
    std::optional<RunningCommand> running;
    if (!commandRunning) running.emplace();
    LongRun* const outer = currentRun;
    currentRun = run;
    struct Restore {
        LongRun* outer;
        ~Restore() { currentRun = outer; }
    } restore{outer};
    if (progressHook && progressHook->started) progressHook->started(run->progress);

    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;
    {
        // Joined when the scope ends, whatever ends it.
        std::jthread worker([&] {
            try {
                vexm5::ProgressScope scope(&run->progress);
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> hold(lock);
            done = true;
            finished.notify_all();
        });
        const qint64 showAfter = progressHook ? progressHook->showAfterMs : 500;
        bool ended = false;
        {
            // Short work ends before anything shows.
            std::unique_lock<std::mutex> hold(lock);
            const qint64 left = std::max<qint64>(0, showAfter - run->clock.elapsed());
            ended = finished.wait_for(hold, std::chrono::milliseconds(left), [&] { return done; });
        }
        if (!ended) {
            run->showDialog();
            // The dialog is application modal: input reaches only it, while
            // windows repaint from what they show.
            QEventLoop loop;
            QTimer tick;
            tick.setInterval(40);
            QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
                run->update();
                const std::lock_guard<std::mutex> hold(lock);
                if (done) loop.quit();
            });
            tick.start();
            loop.exec();
            run->update();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

CommandBatch::CommandBatch(const QString& what, int steps) {
    // Batches do not nest: an inner one joins the outer.
    if (!batchRun) batchRun = new LongRun(what, steps);
    else owner_ = false;
}

CommandBatch::~CommandBatch() {
    if (!owner_) return;
    delete batchRun;
    batchRun = nullptr;
}

void CommandBatch::setStep(int step, const QString& label) {
    if (!owner_ || !batchRun) return;
    batchRun->progress.setStep(step);
    batchRun->label = label;
    if (batchRun->dialog) batchRun->update();
}

bool CommandBatch::cancelled() const {
    return batchRun && batchRun->progress.cancelled();
}

bool RunImageCommand(const ImageCommand& cmd, TMDIChild* child) {
    if (!child && TChildFrame::Current()) child = TChildFrame::Current()->ActiveChild();
    if (!child || !child->File) return false;
    const bool gray = child->IsGray();
    if ((gray && !cmd.gray) || (!gray && !cmd.color)) return false;
    if (batchRun && batchRun->progress.cancelled()) return false;
    const QString caption = cmd.errorCaption.isEmpty() ? QStringLiteral("Error") : cmd.errorCaption;
    bool changed = false;
    QString undoLost;
    RunGuarded(TChildFrame::CurrentWindow(), caption, [&] {
        RunningCommand running;
        BusyCursor busy; // ends before the error box shows
        if (cmd.check) cmd.check();
        const QString what = cmd.caption + QStringLiteral(" - ") + child->windowTitle();
        try {
            const bool outer = batchCommand;
            batchCommand = batchRun != nullptr;
            struct Restore {
                bool outer;
                ~Restore() { batchCommand = outer; }
            } restore{outer};
            if (gray)
                runGray(cmd, *child, what, undoLost);
            else
                runColor(cmd, *child, what, undoLost);
        } catch (const vexm5::Cancelled&) {
            return; // the window is as it was
        }
        syncUndoActions(*child);
        child->SetModified(true);
        if (cmd.notifyBeforeRedraw) child->Notify(ieImageChanged, 0, 0);
        child->RefreshImage(true);
        if (!cmd.notifyBeforeRedraw) child->Notify(ieImageChanged, 0, 0);
        changed = true;
    });
    if (changed && !undoLost.isEmpty())
        MessageService::warning(TChildFrame::CurrentWindow(), QStringLiteral("Undo is not available: ") + undoLost);
    return changed;
}
