#include "Projects.h"
#include "AtomicFile.h"

#include "CommandGuard.h"
#include "Exception.h"
#include "FileDialogService.h"
#include "FileOpen.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"
#include "Settings.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QStringDecoder>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>

// ---------------------------------------------------------------- file format

namespace ProjectsFile {

ReadResult Parse(const QByteArray& bytes) {
    ReadResult r;
    if (bytes.contains('\0')) {
        r.error = QStringLiteral("The projects file is not a text file.");
        return r;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        r.error = QStringLiteral("The projects file is not a text file.");
        return r;
    }
    // The path from the root to the last node read: path[d] is the node at
    // depth d.
    std::vector<Node*> path;
    int lastLevel = -1;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.size() > MaxLineLength) {
            r.error = QStringLiteral("The projects file holds a line of more than %1 characters.").arg(MaxLineLength);
            r.roots.clear();
            return r;
        }
        int level = 0;
        while (level < line.size() && (line[level] == QLatin1Char('\t') || line[level] == QLatin1Char(' ')))
            ++level;
        const QString item = line.mid(level);
        if (item.isEmpty()) continue;
        if (lastLevel < 0) level = 0; // the first line is always a top-level node
        if (level > lastLevel + 1) {
            r.error = QStringLiteral("Invalid level (%1) for item \"%2\"").arg(level).arg(item);
            return r;
        }
        Node node{item, {}};
        if (level == 0) {
            r.roots.push_back(std::move(node));
            path.assign(1, &r.roots.back());
        } else {
            Node* parent = path[level - 1];
            parent->children.push_back(std::move(node));
            path.resize(level);
            path.push_back(&parent->children.back());
        }
        lastLevel = level;
    }
    return r;
}

namespace {
void serialize(const Node& n, int depth, QByteArray& out) {
    out += QByteArray(depth, '\t');
    out += n.text.toUtf8();
    out += "\r\n";
    for (const Node& c : n.children) serialize(c, depth + 1, out);
}
} // namespace

QByteArray Serialize(const std::vector<Node>& roots) {
    QByteArray out;
    for (const Node& n : roots) serialize(n, 0, out);
    return out;
}

} // namespace ProjectsFile

// ---------------------------------------------------------------- window

namespace {

enum { kPictureProject = 0, kPictureSelectedProject = 1, kPictureFile = 2 };

bool isProject(const QTreeWidgetItem* item) { return item && !item->parent(); }

void addNodes(QTreeWidgetItem* parent, QTreeWidget* tree, const std::vector<ProjectsFile::Node>& nodes) {
    for (const ProjectsFile::Node& n : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, n.text);
        addNodes(item, tree, n.children);
    }
}

ProjectsFile::Node nodeOf(const QTreeWidgetItem* item) {
    ProjectsFile::Node n{item->text(0), {}};
    for (int i = 0; i < item->childCount(); ++i) n.children.push_back(nodeOf(item->child(i)));
    return n;
}

// Sorts the children of parent (the top level when null) by text with the
// locale-aware comparison, recursing when deep is set.
void sortLevel(QTreeWidget* tree, QTreeWidgetItem* parent, bool deep) {
    QList<QTreeWidgetItem*> items;
    if (parent)
        items = parent->takeChildren();
    else
        while (tree->topLevelItemCount() > 0) items << tree->takeTopLevelItem(0);
    std::stable_sort(items.begin(), items.end(), [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return QString::localeAwareCompare(a->text(0), b->text(0)) < 0;
    });
    if (parent)
        parent->addChildren(items);
    else
        tree->addTopLevelItems(items);
    if (deep)
        for (QTreeWidgetItem* i : items) sortLevel(tree, i, true);
}

} // namespace

TProjectsDlg::TProjectsDlg(QWidget* owner) : TToolForm<QDialog>(owner) {
    setObjectName(QStringLiteral("ProjectsDlg"));
    setWindowTitle(QStringLiteral("Projects"));
    SetHelpContext(HelpContextId);
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint) & ~Qt::WindowContextHelpButtonHint);
    setMinimumSize(300, 200);
    resize(360, 300);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    ToolBar = new QToolBar(QStringLiteral("Projects"), this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    top->addWidget(ToolBar);
    ProjectsTree = new QTreeWidget(this);
    ProjectsTree->setObjectName(QStringLiteral("ProjectsTree"));
    ProjectsTree->setHeaderHidden(true);
    ProjectsTree->setRootIsDecorated(false);
    ProjectsTree->setItemsExpandable(false);
    ProjectsTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ProjectsTree->setContextMenuPolicy(Qt::CustomContextMenu);
    top->addWidget(ProjectsTree);

    QStyle* st = style();
    auto action = [this](const char* name, const char* caption, const char* hint, QIcon icon,
                         void (TProjectsDlg::*handler)()) {
        auto* a = new QAction(icon, QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromUtf8(name));
        a->setToolTip(QString::fromUtf8(hint));
        a->setStatusTip(QString::fromUtf8(hint));
        connect(a, &QAction::triggered, this, [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); });
        addAction(a);
        return a;
    };
    NewProject = action("NewProject", "New Project...", "New Project", st->standardIcon(QStyle::SP_FileDialogNewFolder),
                        &TProjectsDlg::NewProjectExecute);
    OpenProject = action("OpenProject", "Open", "Open Project or File", st->standardIcon(QStyle::SP_DialogOpenButton),
                         &TProjectsDlg::OpenProjectExecute);
    AddFilesToProject = action("AddFilesToProject", "Add Files...", "Add Project or File",
                               st->standardIcon(QStyle::SP_FileIcon), &TProjectsDlg::AddFilesToProjectExecute);
    RenameProject = action("RenameProject", "Rename...", "Rename Project", QIcon(), &TProjectsDlg::RenameProjectExecute);
    DeleteProject = action("DeleteProject", "Delete", "Delete Project or File", st->standardIcon(QStyle::SP_TrashIcon),
                           &TProjectsDlg::DeleteProjectExecute);
    Help = action("Help", "Help", "Help", st->standardIcon(QStyle::SP_MessageBoxQuestion), &TProjectsDlg::HelpExecute);
    Help->setShortcut(QKeySequence(Qt::Key_F1));

    ToolBar->addAction(NewProject);
    ToolBar->addAction(OpenProject);
    ToolBar->addSeparator();
    ToolBar->addAction(AddFilesToProject);
    ToolBar->addAction(DeleteProject);
    ToolBar->addSeparator();
    ToolBar->addAction(Help);

    ToolbarItem = new QAction(QStringLiteral("Toolbar"), this);
    ToolbarItem->setObjectName(QStringLiteral("ToolbarItem"));
    ToolbarItem->setCheckable(true);
    ToolbarItem->setChecked(true);
    connect(ToolbarItem, &QAction::toggled, ToolBar, &QToolBar::setVisible);
    connect(ProjectsTree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(NewProject);
        menu.addAction(OpenProject);
        menu.addSeparator();
        menu.addAction(AddFilesToProject);
        menu.addAction(RenameProject);
        menu.addAction(DeleteProject);
        menu.addSeparator();
        menu.addAction(ToolbarItem);
        menu.addAction(Help);
        menu.exec(ProjectsTree->viewport()->mapToGlobal(at));
    });
    connect(ProjectsTree, &QTreeWidget::itemDoubleClicked, this, [this] { OpenProject->trigger(); });
    connect(ProjectsTree, &QTreeWidget::currentItemChanged, this, &TProjectsDlg::refreshPictures);
    // Nodes come from the file, New Project, Add Files and the sorts.
    connect(ProjectsTree->model(), &QAbstractItemModel::rowsInserted, this, &TProjectsDlg::refreshPictures);
    FormCreate();
}

TProjectsDlg::~TProjectsDlg() {
    // A window taken down without closing (the program ending) still keeps
    // its tree.
    if (!closed_) FormClose();
}

QString TProjectsDlg::DataFile() { return TSettings::ProgramFolder() + QStringLiteral("Projects.dat"); }

void TProjectsDlg::FormCreate() {
    Opener = std::make_unique<TFileOpen>();
    filters_ = TFileOpen::GetFilterList();
    loadTree();
}

void TProjectsDlg::loadTree() {
    QFile f(DataFile());
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly)) {
        MessageService::error(this, QStringLiteral("Cannot read ") + DataFile() + QLatin1Char('.'));
        return;
    }
    // Larger than any list of projects a person keeps: read no further.
    const QByteArray bytes = f.read(64 * 1024 * 1024 + 1);
    f.close();
    ProjectsFile::ReadResult r = ProjectsFile::Parse(bytes);
    if (bytes.size() > 64 * 1024 * 1024) r = {{}, QStringLiteral("The projects file is too large.")};
    addNodes(nullptr, ProjectsTree, r.roots);
    ProjectsTree->expandAll();
    if (r.error.isEmpty()) return;
    // What could not be read is kept aside, never overwritten by the next save.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = DataFile() + QStringLiteral(".damaged-") + stamp;
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = DataFile() + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    QString text = r.error;
    if (QFile::rename(DataFile(), aside))
        text += QStringLiteral("\n\nThe file was kept as ") + aside + QLatin1Char('.');
    MessageService::error(this, text);
}

std::vector<ProjectsFile::Node> TProjectsDlg::Tree() const {
    std::vector<ProjectsFile::Node> roots;
    for (int i = 0; i < ProjectsTree->topLevelItemCount(); ++i) roots.push_back(nodeOf(ProjectsTree->topLevelItem(i)));
    return roots;
}

void TProjectsDlg::SaveTree() const {
    QDir().mkpath(TSettings::ProgramFolder());
    const QByteArray bytes = ProjectsFile::Serialize(Tree());
    AtomicFile::WriteAll(QFile::encodeName(DataFile()).toStdString(), bytes.constData(),
                         static_cast<std::size_t>(bytes.size()));
}

void TProjectsDlg::done(int result) {
    closed_ = true;
    FormClose();
    TToolForm<QDialog>::done(result);
}

void TProjectsDlg::FormClose() { RunGuarded(this, [this] { SaveTree(); }); }

std::optional<QString> TProjectsDlg::askText(const QString& caption, const QString& prompt, const QString& start) {
    QInputDialog box(this);
    box.setObjectName(QStringLiteral("InputBox"));
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(start);
    if (ModalService::exec(&box) != QDialog::Accepted) return std::nullopt;
    return box.textValue();
}

void TProjectsDlg::refreshPictures() {
    QStyle* s = style();
    const QTreeWidgetItem* current = ProjectsTree->currentItem();
    const QIcon project = s->standardIcon(QStyle::SP_DirClosedIcon);
    const QIcon selected = s->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon file = s->standardIcon(QStyle::SP_FileIcon);
    for (QTreeWidgetItemIterator it(ProjectsTree); *it; ++it) {
        QTreeWidgetItem* item = *it;
        const int index = isProject(item) ? (item == current ? kPictureSelectedProject : kPictureProject) : kPictureFile;
        item->setIcon(0, index == kPictureFile ? file : index == kPictureProject ? project : selected);
        item->setData(0, Qt::UserRole, index);
    }
}

std::optional<QString> TProjectsDlg::askProjectName(const QString& caption, const QString& prompt,
                                                     const QString& start) {
    auto name = askText(caption, prompt, start);
    if (!name) return name;
    qsizetype lead = 0;
    while (lead < name->size() && (name->at(lead) == u' ' || name->at(lead) == u'\t')) ++lead;
    *name = name->mid(lead);
    if (name->trimmed().isEmpty()) {
        MessageService::error(this, QStringLiteral("Enter a name for the project."));
        return std::nullopt;
    }
    return name;
}

void TProjectsDlg::sortAfterChange(QTreeWidgetItem* item) {
    QTreeWidgetItem* current = ProjectsTree->currentItem();
    if (isProject(item))
        sortLevel(ProjectsTree, nullptr, true);
    else
        sortLevel(ProjectsTree, item->parent(), false);
    ProjectsTree->expandAll();
    if (current) ProjectsTree->setCurrentItem(current);
}

void TProjectsDlg::NewProjectExecute() {
    const auto name = askProjectName(QStringLiteral("New Project"),
                                     QStringLiteral("Enter the name for the new project."), QStringLiteral("New Project"));
    if (!name) return;
    auto* item = new QTreeWidgetItem(ProjectsTree);
    item->setText(0, *name);
    SaveTree();
}

void TProjectsDlg::AddFilesToProjectExecute() {
    const QStringList files = FileDialogService::openFiles(this, QStringLiteral("Add Files to Project"),
                                                           MainForm ? MainForm->Settings.ImagePath : QString(),
                                                           filters_);
    if (files.isEmpty()) return;
    QTreeWidgetItem* selected = ProjectsTree->currentItem();
    ProjectsTree->setUpdatesEnabled(false);
    for (const QString& f : files) {
        Opener->Open(f.toStdString());
        if (isProject(selected)) {
            auto* item = new QTreeWidgetItem(selected);
            item->setText(0, QFileInfo(f).absoluteFilePath());
        }
    }
    ProjectsTree->setUpdatesEnabled(true);
    ProjectsTree->expandAll();
    SaveTree();
}

bool TProjectsDlg::openOrLocate(QTreeWidgetItem* item) {
    const QString path = item->text(0);
    if (QFileInfo(path).isFile()) {
        Opener->Open(path.toStdString());
        return true;
    }
    FileDialogService::Request req;
    req.kind = FileDialogService::Kind::OpenFile;
    req.caption = QStringLiteral("File Not Found. Locate.");
    req.directory = QFileInfo(path).path();
    req.fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    req.filters = filters_;
    const FileDialogService::Result res = FileDialogService::run(this, req);
    if (!res.accepted || res.file().isEmpty()) return false;
    item->setText(0, res.file());
    Opener->Open(res.file().toStdString());
    sortAfterChange(item);
    SaveTree();
    return true;
}

void TProjectsDlg::OpenProjectExecute() {
    QTreeWidgetItem* item = ProjectsTree->currentItem();
    if (!item) return;
    if (!isProject(item)) {
        openOrLocate(item);
        return;
    }
    // Each file once, in the order they stand now: a located file that the
    // sort moves is neither taken again nor passed over.
    QList<QTreeWidgetItem*> files;
    for (int i = 0; i < item->childCount(); ++i) files << item->child(i);
    for (QTreeWidgetItem* f : files) openOrLocate(f);
    accept();
}

void TProjectsDlg::RenameProjectExecute() {
    QTreeWidgetItem* item = ProjectsTree->currentItem();
    if (!item) return;
    if (!isProject(item)) {
        MessageService::error(this, QStringLiteral("Only projects may be renamed."));
        return;
    }
    const auto name = askProjectName(QStringLiteral("Rename Project"), QStringLiteral("Enter the new name for the project."),
                                     item->text(0));
    if (!name) return;
    item->setText(0, *name);
    sortAfterChange(item);
    SaveTree();
}

void TProjectsDlg::DeleteProjectExecute() {
    QTreeWidgetItem* item = ProjectsTree->currentItem();
    if (!item) return;
    if (!isProject(item)) {
        delete item;
        SaveTree();
        return;
    }
    if (MessageService::question(this, QStringLiteral("Delete ") + item->text(0), QStringLiteral("Delete Project")) !=
        MessageService::Answer::Yes)
        return;
    ProjectsTree->setUpdatesEnabled(false);
    qDeleteAll(item->takeChildren());
    delete item;
    ProjectsTree->setUpdatesEnabled(true);
    SaveTree();
}

void TProjectsDlg::HelpExecute() { ShowHelpTopic(HelpContext()); }

void ShowProjectsDlg() {
    TProjectsDlg dlg(MainForm);
    ModalService::exec(&dlg);
}
