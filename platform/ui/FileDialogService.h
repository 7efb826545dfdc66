// The one way the program asks for file and folder names. Every window goes
// through it, so a test can queue the answers and read back the requests
// (FileDialogService::TestHook); no dialog appears while a hook is installed.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

class QWidget;

class FileDialogService {
public:
    enum class Kind { OpenFile, OpenFiles, SaveFile, Folder };

    struct Request {
        Kind kind = Kind::OpenFile;
        QString caption;
        QString directory;   // where the dialog starts
        QString fileName;    // proposed name (save), may be empty
        QStringList filters; // "FITS Files (*.fit *.fits)", ...; empty for folders
        int filterIndex = 0; // index into filters of the one shown first
        QString defaultSuffix;
    };

    struct Result {
        bool accepted = false;
        QStringList files;    // absolute paths, in the dialog's order
        int filterIndex = -1; // index into the request's filters, -1 when unknown
        QString file() const { return files.isEmpty() ? QString() : files.front(); }
    };

    static Result run(QWidget* parent, const Request& request);

    // Shorthands: an empty text (or list) means the user cancelled.
    static QString openFile(QWidget* parent, const QString& caption, const QString& directory,
                            const QStringList& filters, int* filterIndex = nullptr);
    static QStringList openFiles(QWidget* parent, const QString& caption, const QString& directory,
                                 const QStringList& filters, int* filterIndex = nullptr);
    static QString saveFile(QWidget* parent, const QString& caption, const QString& directory,
                            const QString& fileName, const QStringList& filters, int* filterIndex = nullptr);
    static QString folder(QWidget* parent, const QString& caption, const QString& directory);

    // While one exists, requests are recorded and answered from the queue;
    // with the queue empty every request is cancelled. Hooks nest.
    class TestHook {
    public:
        TestHook();
        ~TestHook();
        TestHook(const TestHook&) = delete;
        TestHook& operator=(const TestHook&) = delete;

        void queueResult(const Result& result) { results_.push_back(result); }
        // Queues an accepted answer of these files with the given filter.
        void queueFiles(const QStringList& files, int filterIndex = 0);
        void queueCancel() { results_.push_back(Result{}); }
        const std::vector<Request>& requests() const { return requests_; }

    private:
        friend class FileDialogService;
        Result answer(const Request& request);

        std::deque<Result> results_;
        std::vector<Request> requests_;
        TestHook* previous_ = nullptr;
    };
};
