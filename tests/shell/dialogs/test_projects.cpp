// File > Projects: the stored file's format, damaged files, and the window's
// commands as a user drives them.
#include "CCDFile.h"
#include "ChildWin.h"
#include "Commands.h"
#include "FileDialogService.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"
#include "Projects.h"
#include "Settings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using ProjectsFile::Node;

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A tree as one line of text: "Alpha[a,b] Beta".
QString shape(const std::vector<Node>& nodes) {
    QStringList parts;
    for (const Node& n : nodes)
        parts << (n.children.empty() ? n.text : n.text + "[" + shape(n.children).replace(' ', ',') + "]");
    return parts.join(' ');
}

TEST(ProjectsFileTest, ReadsLevelsFromLeadingTabsAndSpaces) {
    struct Case {
        const char* text;
        const char* shape;
        const char* error;
    } cases[] = {
        {"", "", ""},
        {"Alpha\r\n\t/a.fit\r\n\t/b.fit\r\n", "Alpha[/a.fit,/b.fit]", ""},
        {"Alpha\n\t/a.fit\nBeta\n", "Alpha[/a.fit] Beta", ""},
        {"\t\tFirst\r\n\tsecond\r\n", "First[second]", ""},          // the first line is always top level
        {"A\r\n B\r\n", "A[B]", ""},                                    // a space counts as a level
        {"A\r\n\r\n\tb\r\n", "A[b]", ""},                               // blank lines are skipped
        {"A\r\n\t\tdeep\r\nB\r\n", "A", "Invalid level (2) for item \"deep\""},
        {"A\r\n\tb\r\n\t\t\tc\r\n", "A[b]", "Invalid level (3) for item \"c\""},
    };
    for (const Case& k : cases) {
        const ProjectsFile::ReadResult r = ProjectsFile::Parse(QByteArray(k.text));
        EXPECT_EQ(shape(r.roots), QString(k.shape)) << k.text;
        EXPECT_EQ(r.error, QString(k.error)) << k.text;
    }
}

TEST(ProjectsFileTest, RefusesFilesThatAreNotText) {
    const QByteArray cases[] = {
        QByteArray("Alpha\r\n\0\x01\x02", 10),
        QByteArray("Alpha\r\n\t\xff\xfe\r\n"),
        QByteArray("Alpha\r\n\t") + QByteArray(ProjectsFile::MaxLineLength + 1, 'x') + "\r\n",
    };
    for (const QByteArray& bytes : cases) {
        const ProjectsFile::ReadResult r = ProjectsFile::Parse(bytes);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_TRUE(r.roots.empty());
    }
}

TEST(ProjectsFileTest, WritesOneTabPerLevelAndCrLf) {
    const std::vector<Node> tree = {{"Alpha", {{"/data/a.fit", {}}, {"/data/b.fit", {}}}}, {"Empty", {}}};
    EXPECT_EQ(ProjectsFile::Serialize(tree), QByteArray("Alpha\r\n\t/data/a.fit\r\n\t/data/b.fit\r\nEmpty\r\n"));
    EXPECT_EQ(ProjectsFile::Serialize({}), QByteArray());
    const QByteArray utf8 = QString("Nébuleuse\r\n\t/données/m42.fit\r\n").toUtf8();
    EXPECT_EQ(ProjectsFile::Serialize(ProjectsFile::Parse(utf8).roots), utf8);
}

class ProjectsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TMainForm();
        InstallCommands(*form);
        form->show();
        QApplication::processEvents();
        QFile::remove(TProjectsDlg::DataFile());
    }
    void TearDown() override {
        for (TMDIChild* c : form->Children()) c->SetModified(false);
        form->close();
        delete form;
    }
    // A small FITS file in the temporary folder.
    QString fitsFile(const QString& name) {
        CCDFile doc;
        doc.InitMinimalHeader(name.toStdString(), 8, 4);
        const QString path = dir.path() + "/" + name;
        doc.WriteFITS(path.toStdString(), PixelTypeFloat);
        return path;
    }
    // Answers the next input box with text (or cancels it).
    void typeIntoInputBox(const QString& expectedCaption, const QString* text) {
        modal.queue([expectedCaption, text](QDialog* d) {
            auto* box = qobject_cast<QInputDialog*>(d);
            EXPECT_NE(box, nullptr);
            if (!box) return int(QDialog::Rejected);
            EXPECT_EQ(box->windowTitle(), expectedCaption);
            if (!text) return int(QDialog::Rejected);
            box->setTextValue(*text);
            return int(QDialog::Accepted);
        });
    }
    QTreeWidgetItem* top(TProjectsDlg& d, int i) { return d.ProjectsTree->topLevelItem(i); }

    TMainForm* form = nullptr;
    QTemporaryDir dir;
    ModalService::TestHook modal;
    FileDialogService::TestHook files;
    MessageService::TestHook boxes;
};

TEST_F(ProjectsWindowTest, FirstUseStartsEmptyAndLeavesAnEmptyFile) {
    {
        TProjectsDlg d(form);
        EXPECT_EQ(d.ProjectsTree->topLevelItemCount(), 0);
        d.reject();
    }
    EXPECT_TRUE(QFile::exists(TProjectsDlg::DataFile()));
    EXPECT_EQ(readAll(TProjectsDlg::DataFile()), QByteArray());
}

TEST_F(ProjectsWindowTest, NewAddRenameAndDeleteKeepTheFileUpToDate) {
    const QString a = fitsFile("a.fit"), b = fitsFile("b.fit");
    TProjectsDlg d(form);
    const QString beta = "Beta", alpha = "Alpha", gamma = "Gamma";
    typeIntoInputBox("New Project", &beta);
    d.NewProject->trigger();
    typeIntoInputBox("New Project", &alpha);
    d.NewProject->trigger();
    typeIntoInputBox("New Project", nullptr); // Cancel adds nothing
    d.NewProject->trigger();
    ASSERT_EQ(d.ProjectsTree->topLevelItemCount(), 2);
    EXPECT_EQ(top(d, 0)->text(0), "Beta") << "new projects are appended";
    EXPECT_EQ(readAll(TProjectsDlg::DataFile()), QByteArray("Beta\r\nAlpha\r\n"));

    // Add Files opens them and adds them under the selected project.
    d.ProjectsTree->setCurrentItem(top(d, 1));
    files.queueFiles({a, b});
    d.AddFilesToProject->trigger();
    EXPECT_EQ(form->Children().size(), 2);
    EXPECT_EQ(readAll(TProjectsDlg::DataFile()), ("Beta\r\nAlpha\r\n\t" + a + "\r\n\t" + b + "\r\n").toUtf8());

    // With a file selected, Add Files only opens.
    d.ProjectsTree->setCurrentItem(top(d, 1)->child(0));
    files.queueFiles({a});
    d.AddFilesToProject->trigger();
    EXPECT_EQ(top(d, 1)->childCount(), 2);
    EXPECT_EQ(form->Children().size(), 3);

    // Rename of a file is refused; of a project it sorts the tree.
    d.RenameProject->trigger();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Only projects may be renamed.");
    d.ProjectsTree->setCurrentItem(top(d, 0));
    typeIntoInputBox("Rename Project", &gamma);
    d.RenameProject->trigger();
    EXPECT_EQ(top(d, 0)->text(0), "Alpha");
    EXPECT_EQ(top(d, 1)->text(0), "Gamma");

    // Deleting a file asks nothing; deleting a project asks, and No keeps it.
    d.ProjectsTree->setCurrentItem(top(d, 0)->child(1));
    d.DeleteProject->trigger();
    EXPECT_EQ(top(d, 0)->childCount(), 1);
    d.ProjectsTree->setCurrentItem(top(d, 0));
    boxes.queueAnswer(MessageService::Answer::No);
    d.DeleteProject->trigger();
    EXPECT_EQ(d.ProjectsTree->topLevelItemCount(), 2);
    EXPECT_EQ(boxes.shown().back().text, "Delete Alpha");
    EXPECT_EQ(boxes.shown().back().caption, "Delete Project");
    EXPECT_EQ(boxes.shown().back().defaultButton, MessageService::Answer::Yes);
    boxes.queueAnswer(MessageService::Answer::Yes);
    d.DeleteProject->trigger();
    EXPECT_EQ(d.ProjectsTree->topLevelItemCount(), 1);
    EXPECT_EQ(readAll(TProjectsDlg::DataFile()), QByteArray("Gamma\r\n"));
}

// A name that the file could not give back (empty, or with leading blanks
// that read as depth) never reaches the tree: the names survive a reload.
TEST_F(ProjectsWindowTest, ProjectNamesSurviveASaveAndReload) {
    const struct {
        QString typed;
        const char* kept; // nullptr: refused with a message
    } cases[] = {{"Alpha", "Alpha"}, {"  Leading", "Leading"}, {"\tTabbed name", "Tabbed name"},
                 {"", nullptr},      {"   ", nullptr},          {"\t \t", nullptr}};
    QStringList kept;
    {
        TProjectsDlg d(form);
        for (const auto& c : cases) {
            const size_t shown = boxes.shown().size();
            typeIntoInputBox("New Project", &c.typed);
            d.NewProject->trigger();
            if (c.kept) {
                kept << c.kept;
                EXPECT_EQ(boxes.shown().size(), shown) << c.typed.toStdString();
            } else {
                ASSERT_EQ(boxes.shown().size(), shown + 1) << c.typed.toStdString();
                EXPECT_EQ(boxes.shown().back().text, "Enter a name for the project.");
                EXPECT_EQ(boxes.shown().back().caption, "Error");
            }
        }
        // Renaming follows the same rule.
        d.ProjectsTree->setCurrentItem(top(d, 0));
        const QString blank = " ";
        typeIntoInputBox("Rename Project", &blank);
        d.RenameProject->trigger();
        EXPECT_EQ(top(d, 0)->text(0), "Alpha");
        d.close();
    }
    TProjectsDlg again(form);
    QStringList reread;
    for (int i = 0; i < again.ProjectsTree->topLevelItemCount(); ++i) {
        reread << top(again, i)->text(0);
        EXPECT_EQ(top(again, i)->childCount(), 0) << "no project became a file of another";
    }
    EXPECT_EQ(reread, kept);
}

// Every node has its picture, not only the current and the last one.
TEST_F(ProjectsWindowTest, EveryNodeHasItsPicture) {
    writeAll(TProjectsDlg::DataFile(), "Alpha\r\n\t/a.fit\r\n\t/b.fit\r\nBeta\r\n\t/c.fit\r\nGamma\r\n");
    TProjectsDlg d(form);
    d.ProjectsTree->setCurrentItem(top(d, 1));
    enum { project = 0, selectedProject = 1, file = 2 };
    const struct {
        QTreeWidgetItem* item;
        int picture;
    } cases[] = {{top(d, 0), project},          {top(d, 0)->child(0), file}, {top(d, 0)->child(1), file},
                 {top(d, 1), selectedProject}, {top(d, 1)->child(0), file}, {top(d, 2), project}};
    for (const auto& c : cases) {
        EXPECT_FALSE(c.item->icon(0).isNull()) << c.item->text(0).toStdString();
        EXPECT_EQ(c.item->data(0, Qt::UserRole).toInt(), c.picture) << c.item->text(0).toStdString();
    }
    const QString delta = "Delta";
    typeIntoInputBox("New Project", &delta);
    d.NewProject->trigger();
    EXPECT_FALSE(top(d, 3)->icon(0).isNull()) << "a new project has its picture at once";
}

TEST_F(ProjectsWindowTest, OpeningAProjectLocatesAMovedFileAndCloses) {
    const QString a = fitsFile("a.fit"), moved = fitsFile("moved.fit");
    const QString gone = dir.path() + "/old/b.fit";
    writeAll(TProjectsDlg::DataFile(), ("Alpha\r\n\t" + a + "\r\n\t" + gone + "\r\n").toUtf8());
    TProjectsDlg d(form);
    ASSERT_EQ(top(d, 0)->childCount(), 2);
    d.ProjectsTree->setCurrentItem(top(d, 0));
    files.queueFiles({moved});
    d.OpenProject->trigger();
    ASSERT_EQ(files.requests().size(), 1u);
    EXPECT_EQ(files.requests()[0].caption, "File Not Found. Locate.");
    EXPECT_EQ(files.requests()[0].fileName, "b.fit");
    EXPECT_EQ(form->Children().size(), 2);
    EXPECT_EQ(d.result(), QDialog::Accepted) << "opening a whole project closes the window";
    EXPECT_EQ(readAll(TProjectsDlg::DataFile()), ("Alpha\r\n\t" + a + "\r\n\t" + moved + "\r\n").toUtf8());
}

TEST_F(ProjectsWindowTest, ADamagedFileIsReportedOnceAndKeptAside) {
    const QByteArray damaged("Alpha\r\n\t/a.fit\r\n\t\t\tbad\r\nBeta\r\n\t/b.fit\r\n");
    writeAll(TProjectsDlg::DataFile(), damaged);
    {
        TProjectsDlg d(form);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_TRUE(boxes.shown()[0].text.startsWith("Invalid level (3) for item \"bad\""));
        EXPECT_EQ(d.ProjectsTree->topLevelItemCount(), 1) << "the nodes before the bad line";
        d.reject();
    }
    // The damaged file survives beside the rewritten one.
    const QStringList aside = QDir(TSettings::ProgramFolder()).entryList({"Projects.dat.damaged-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(TSettings::ProgramFolder() + aside[0]), damaged);
    EXPECT_EQ(readAll(TProjectsDlg::DataFile()), QByteArray("Alpha\r\n\t/a.fit\r\n"));
    {
        TProjectsDlg again(form);
        EXPECT_EQ(boxes.shown().size(), 1u) << "reported once";
        again.reject();
    }
}

TEST_F(ProjectsWindowTest, FileMenuOpensTheWindowModally) {
    modal.queue([](QDialog* d) {
        EXPECT_NE(qobject_cast<TProjectsDlg*>(d), nullptr);
        EXPECT_EQ(d->windowTitle(), "Projects");
        return int(QDialog::Rejected);
    });
    form->UpdateActions();
    form->Action("FileProjects")->trigger();
    EXPECT_EQ(modal.shownCount(), 1);
}

} // namespace
