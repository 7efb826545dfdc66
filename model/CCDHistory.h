// One level of undo and redo for an image window, kept in two files of the
// per-user "history" folder so an open window holds no extra image in memory.
#pragma once

#include <QString>

#include <memory>

class CCDFile;
class QImage;

class CCDHistory {
public:
    QString undoCaption;  // step that Undo reverts; empty when none
    QString redoCaption;  // step that Redo restores; empty when none
    QString undoFile;     // full path of the undo snapshot
    QString redoFile;     // full path of the redo snapshot
    bool enabled = false; // may write and read its files
    bool canUndo = false;
    bool canRedo = false;
    // Why the last snapshot could not be written; empty after one that was.
    QString failure;

    // Makes the history folder when needed and takes two fresh file names
    // "TMP<n>.$$$" by exclusive create; disabled when either fails.
    CCDHistory();
    // Deletes both files.
    virtual ~CCDHistory();
    CCDHistory(const CCDHistory&) = delete;
    CCDHistory& operator=(const CCDHistory&) = delete;

    // The per-user folder the files live in, ending in "/".
    static QString HistoryFolder();

    // Gray document: snapshot into the undo file; undo (current image to the
    // redo file, image from the undo file); redo (image from the redo file).
    // Undo and redo end with the header refresh, flagging the document as
    // changed. A file that is missing, short or not ours disables the store
    // and leaves the image as it was.
    // A snapshot that cannot be written leaves no undo step (canUndo false)
    // and says why in `failure`; the next snapshot tries again.
    void SaveState(CCDFile* file, QString caption);
    void Undo(CCDFile* file);
    void Redo(CCDFile* file);

    // A command's snapshot in two halves, so that it is taken before the
    // command writes and becomes the undo step only when the command
    // succeeded. Prepare writes the image into a pending file of its own
    // (false, with the reason in `failure`, when it cannot); Commit makes it
    // the undo step and records the cards the command left, so that Undo puts
    // back only the cards the command changed and keeps later edits; Discard
    // drops it and leaves the undo and redo steps as they were. Forget ends
    // the undo and redo steps (a command changed the image without one).
    bool PrepareState(const CCDFile& file);
    bool PrepareColorState(const QImage& picture);
    void CommitState(const CCDFile& after, QString caption);
    void CommitColorState(QString caption);
    void DiscardState();
    void ForgetState();

    // Colour picture (kept as Format_BGR888): the same steps.
    void SaveColorState(QImage& picture, QString caption);
    void UndoColor(QImage& picture);
    void RedoColor(QImage& picture);

private:
    // The cards and world coordinates that go with a gray snapshot; small,
    // so they stay in memory beside the pixel files.
    struct HeaderState;
    enum class Toward { Before, After };
    void restore(CCDFile* file, const QString& from, const QString& fallback, HeaderState* header, Toward toward);
    bool takePending();
    void dropPendingName();

    std::unique_ptr<HeaderState> undoHeader_;
    std::unique_ptr<HeaderState> redoHeader_;
    std::unique_ptr<HeaderState> pendingHeader_;

    QString pendingFile_; // taken at the first prepared snapshot
    bool pending_ = false;
    bool undoCreated = false;
    bool redoCreated = false;
    bool pendingCreated_ = false;
};
