// File > Projects: named lists of image files shown as a two-level tree
// (projects, then their files), kept in "Projects.dat" in the per-user data
// folder: one line a node, one leading tab per level, CR LF line ends.
#pragma once

#include "ToolForm.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TFileOpen;

// The file's text format, apart from the window so it can be read and written
// without one.
namespace ProjectsFile {

struct Node {
    QString text;
    std::vector<Node> children;
};

struct ReadResult {
    std::vector<Node> roots;  // the nodes read before any bad line
    QString error;            // empty when the whole file was read
};

// Longest line taken; anything longer marks the file as damaged.
inline constexpr int MaxLineLength = 32768;

// Every leading tab or space counts as one level; a line may be at most one
// level deeper than the one before it, the first line is always a top-level
// node. Empty lines are skipped. A file that is not text (a NUL byte, bytes
// that are not UTF-8) or holds an overlong line is refused as a whole.
ReadResult Parse(const QByteArray& bytes);
// Depth-first, one tab per level, each line ended by CR LF.
QByteArray Serialize(const std::vector<Node>& roots);

} // namespace ProjectsFile

class TProjectsDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1019;

    QToolBar* ToolBar = nullptr;
    QTreeWidget* ProjectsTree = nullptr;
    QAction* NewProject = nullptr;
    QAction* OpenProject = nullptr;
    QAction* AddFilesToProject = nullptr;
    QAction* RenameProject = nullptr;
    QAction* DeleteProject = nullptr;
    QAction* Help = nullptr;
    QAction* ToolbarItem = nullptr;

    explicit TProjectsDlg(QWidget* owner = nullptr);
    ~TProjectsDlg() override;

    // The full path of "Projects.dat".
    static QString DataFile();

    void NewProjectExecute();
    void OpenProjectExecute();
    void AddFilesToProjectExecute();
    void RenameProjectExecute();
    void DeleteProjectExecute();
    void HelpExecute();

    // Writes the tree to "Projects.dat" through a temporary file, so a failed
    // save never leaves it empty; a failure raises Exception.
    void SaveTree() const;
    // The tree as nodes (for tests and saving).
    std::vector<ProjectsFile::Node> Tree() const;

protected:
    void done(int result) override;

private:
    void FormCreate();
    void FormClose();
    void loadTree();
    // Opens the file of a file node, or asks where it went; true when opened.
    bool openOrLocate(QTreeWidgetItem* item);
    void sortAfterChange(QTreeWidgetItem* item);
    // A project name as it is kept: leading blanks would count as depth in
    // the file, so they go; an empty name is refused with a message.
    std::optional<QString> askProjectName(const QString& caption, const QString& prompt, const QString& start);
    // Every node's picture: a project (selected or not) or a file.
    void refreshPictures();
    std::optional<QString> askText(const QString& caption, const QString& prompt, const QString& start);

    std::unique_ptr<TFileOpen> Opener;
    bool closed_ = false;
    QStringList filters_;
};

// File > Projects: shows the window modally.
void ShowProjectsDlg();
