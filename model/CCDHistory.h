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
    void SaveState(CCDFile* file, QString caption);
    void Undo(CCDFile* file);
    void Redo(CCDFile* file);

    // Colour picture (kept as Format_BGR888): the same steps.
    void SaveColorState(QImage& picture, QString caption);
    void UndoColor(QImage& picture);
    void RedoColor(QImage& picture);

private:
    // The cards and world coordinates that go with a gray snapshot; small,
    // so they stay in memory beside the pixel files.
    struct HeaderState;
    void restore(CCDFile* file, const QString& from, const QString& fallback, const HeaderState* header);

    std::unique_ptr<HeaderState> undoHeader_;
    std::unique_ptr<HeaderState> redoHeader_;

    bool undoCreated = false;
    bool redoCreated = false;
};
