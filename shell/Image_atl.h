// The application object of the automation server: the main window's
// visibility, caption, position and size, the two folder settings, Quit,
// Undo and Redo, and the open documents. Each client gets an object of its
// own; its documents collection is filled at its first request and kept.
#pragma once

#include <QString>

#include <memory>

class TDocumentsImpl;

class T_ApplicationImpl {
public:
    QString FullName() const;
    QString Name() const;
    bool Visible() const;
    void SetVisible(bool visible);
    QString Caption() const;
    void SetCaption(const QString& caption);
    QString DefaultFilePath() const;
    // Keeps the folder part (up to and including the last "/"); a folder
    // that does not exist is refused (EInvalidArg).
    void SetDefaultFilePath(const QString& path);
    QString BadPixelMapsPath() const;
    void SetBadPixelMapsPath(const QString& path);
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    // Closes the main window as the user would: save questions included.
    void Quit();
    void Undo();
    void Redo();
    // The collection, filled at the first request and the same afterwards.
    std::shared_ptr<TDocumentsImpl> Documents();

    // The folder part of a path: everything up to and including its last
    // "/", empty when there is none.
    static QString FolderPart(const QString& path);

private:
    std::shared_ptr<TDocumentsImpl> CachedDocuments;
};
