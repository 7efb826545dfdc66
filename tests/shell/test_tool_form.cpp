#include "ToolForm.h"

#include "SettingsStore.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QGuiApplication>
#include <QScreen>
#include <QToolBar>
#include <QSettings>
#include <QSizeGrip>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Catches what the forms hand to the desktop instead of opening it.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
    std::vector<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

namespace {

class Dialog : public TToolForm<QDialog> {
public:
    explicit Dialog(bool sizeable, QWidget* parent = nullptr) : TToolForm<QDialog>(parent) {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        layout->addWidget(edit);
        resize(300, 200);
        SetSizeable(sizeable);
    }
    QLineEdit* edit;
};

class Listener : public TToolForm<QWidget> {
public:
    void ImageNotify(ImageEvent_t event) override { events.push_back(event); }
    std::vector<ImageEvent_t> events;
};

QSizeGrip* visibleGrip(QWidget* form) {
    for (QSizeGrip* g : form->findChildren<QSizeGrip*>())
        if (g->isVisible()) return g;
    return nullptr;
}

TEST(ToolFormGrip, ShownOnlyOnSizeableFormsInTheCornerSquare) {
    Dialog sizeable(true), fixed(false);
    sizeable.show();
    fixed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sizeable));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixed));

    EXPECT_EQ(visibleGrip(&fixed), nullptr);
    QSizeGrip* grip = visibleGrip(&sizeable);
    ASSERT_NE(grip, nullptr);
    const int extent = sizeable.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &sizeable);
    const QRect client = sizeable.rect();
    EXPECT_EQ(grip->geometry(), QRect(client.width() - extent, client.height() - extent, extent, extent));

    // The grip follows the corner when the form grows or shrinks.
    for (QSize size : {QSize(420, 330), QSize(250, 160)}) {
        sizeable.resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(grip->geometry(), QRect(size.width() - extent, size.height() - extent, extent, extent))
            << size.width() << "x" << size.height();
    }

    // A form that is not sizeable cannot be resized either.
    const QSize before = fixed.size();
    fixed.resize(before + QSize(100, 100));
    QCoreApplication::processEvents();
    EXPECT_EQ(fixed.size(), before);
}

TEST(ToolFormGrip, DraggingTheGripSizesTheFormFromTheBottomRight) {
    Dialog form(true);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QRect before = form.geometry();
    QSizeGrip* grip = visibleGrip(&form);
    ASSERT_NE(grip, nullptr);
    // Pressed near the square's top-left corner, away from the form's edge.
    QTest::mousePress(grip, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    QTest::mouseMove(grip, QPoint(41, 31));
    QTest::mouseRelease(grip, Qt::LeftButton, Qt::NoModifier, QPoint(41, 31));
    QCoreApplication::processEvents();
    EXPECT_EQ(form.geometry().topLeft(), before.topLeft());
    EXPECT_EQ(form.width(), before.width() + 40);
    EXPECT_EQ(form.height(), before.height() + 30);
}

TEST(ToolFormGrip, AMainWindowUsesItsStatusBarGrip) {
    TToolForm<QMainWindow> main;
    main.setCentralWidget(new QWidget);
    main.statusBar();
    main.resize(400, 300);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_TRUE(main.statusBar()->isSizeGripEnabled());
    const auto grips = main.findChildren<QSizeGrip*>();
    int visible = 0;
    for (QSizeGrip* g : grips)
        visible += g->isVisible();
    EXPECT_EQ(visible, 1);
    main.SetSizeable(false);
    EXPECT_FALSE(main.statusBar()->isSizeGripEnabled());
}

TEST(ToolFormGrip, AnImageWindowIsSizedByItsFrameNotAGrip) {
    QMdiArea area;
    auto* child = new TToolForm<QMdiSubWindow>;
    child->setWidget(new QWidget);
    area.addSubWindow(child);
    area.resize(500, 400);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    child->resize(200, 150);
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleGrip(child), nullptr);
}

TEST(ToolFormListener, TheDefaultHookIgnoresEventsAndOverridesReceiveThem) {
    Dialog plain(true);
    Listener listening;
    std::vector<TToolFormBase*> forms = {&plain, &listening};
    const ImageEvent_t event{ieMouseMove, nullptr, 12, -3};
    for (TToolFormBase* f : forms)
        f->ImageNotify(event);
    ASSERT_EQ(listening.events.size(), 1u);
    EXPECT_EQ(listening.events[0].Code, ieMouseMove);
    EXPECT_EQ(listening.events[0].X, 12);
    EXPECT_EQ(listening.events[0].Y, -3);
}

TEST(ImageEventCodes, AreSingleBitsInTheirOrder) {
    const std::uint16_t codes[] = {ieNewImage,  ieFileOpened,     ieClosing,         ieImageChanged,
                                   ieActivated, ieLeftButtonDown, ieRightButtonDown, ieMouseMove,
                                   ieRefreshed, ieButtonUp};
    for (size_t i = 0; i < std::size(codes); ++i)
        EXPECT_EQ(codes[i], 1u << i) << i;
}

class ToolFormHelp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        TToolFormBase::SetHelpFolder(folder.path());
    }
    void TearDown() override { TToolFormBase::SetHelpFolder(QString()); }
    void makeFile(const QString& relative) {
        QDir(folder.path()).mkpath(QFileInfo(relative).path());
        QFile f(QDir(folder.path()).filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QTemporaryDir folder;
    UrlCatcher catcher;
};

TEST_F(ToolFormHelp, AMissingHelpFileIsSilent) {
    TToolFormBase::ShowHelpTopic(1006);
    EXPECT_TRUE(catcher.urls.empty());
}

TEST_F(ToolFormHelp, OpensTheTopicPageElseTheIndexByAbsolutePath) {
    makeFile("help/index.html");
    makeFile("help/1036.html");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QDir::tempPath())); // as a file dialog might
    TToolFormBase::ShowHelpTopic(1036);
    TToolFormBase::ShowHelpTopic(1006);
    QDir::setCurrent(previous);
    ASSERT_EQ(catcher.urls.size(), 2u);
    EXPECT_EQ(catcher.urls[0].toLocalFile(), QDir(folder.path()).filePath("help/1036.html"));
    EXPECT_EQ(catcher.urls[1].toLocalFile(), QDir(folder.path()).filePath("help/index.html"));
}

TEST_F(ToolFormHelp, F1AsksForTheHelpOfTheInnermostForm) {
    makeFile("help/1006.html");
    makeFile("help/1036.html");
    Dialog outer(true);
    outer.SetHelpContext(1006);
    auto* inner = new Dialog(true);
    inner->setWindowFlags(Qt::Widget);
    inner->SetHelpContext(1036);
    outer.layout()->addWidget(inner);
    outer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outer));

    QTest::keyClick(inner->edit, Qt::Key_F1);
    QTest::keyClick(outer.edit, Qt::Key_F1);
    // A form without a help context passes F1 on to its parent.
    inner->SetHelpContext(0);
    QTest::keyClick(inner->edit, Qt::Key_F1);
    ASSERT_EQ(catcher.urls.size(), 3u);
    EXPECT_TRUE(catcher.urls[0].toLocalFile().endsWith("help/1036.html"));
    EXPECT_TRUE(catcher.urls[1].toLocalFile().endsWith("help/1006.html"));
    EXPECT_TRUE(catcher.urls[2].toLocalFile().endsWith("help/1006.html"));
}

TEST(ToolFormPlacement, IsKeptUnderTheFormsSectionAcrossInstances) {
    QSettings(SettingsStore::Organization, SettingsStore::Application).clear();
    const QString section = "Windows\\\\Statistics";
    QRect where;
    {
        Dialog first(true);
        first.SetPlacementSection(section);
        first.setGeometry(120, 90, 333, 222);
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        where = first.geometry();
        first.close();
    }
    EXPECT_TRUE(QSettings(SettingsStore::Organization, SettingsStore::Application)
                    .contains("Windows/Statistics/Geometry"));
    Dialog second(true);
    second.SetPlacementSection(section);
    EXPECT_EQ(second.size(), where.size());
}

struct FreePlaceCase {
    const char* name;
    QRect menus, image;
    QList<QRect> others;
};

void PrintTo(const FreePlaceCase& c, std::ostream* os) { *os << c.name; }

class ToolFormFreePlace : public ::testing::TestWithParam<FreePlaceCase> {};

TEST_P(ToolFormFreePlace, CoversNeitherTheMenusNorTheImageWhereTheScreenHasRoom) {
    const FreePlaceCase& c = GetParam();
    const QRect screen(0, 0, 1600, 1000);
    const QSize frame(420, 300);
    const QPoint at = TToolFormBase::FreePlace(frame, screen, {c.menus}, {c.image}, c.others, c.image.topRight());
    const QRect spot(at, frame);
    EXPECT_TRUE(screen.contains(spot)) << at.x() << "," << at.y();
    EXPECT_FALSE(spot.intersects(c.menus)) << at.x() << "," << at.y();
    EXPECT_FALSE(spot.intersects(c.image)) << at.x() << "," << at.y();
    for (const QRect& other : c.others) EXPECT_FALSE(spot.intersects(other)) << at.x() << "," << at.y();
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ToolFormFreePlace,
    ::testing::Values(
        // The frame over the whole screen, one image at the workspace's top left.
        FreePlaceCase{"image top left", QRect(0, 0, 1600, 110), QRect(0, 110, 700, 600), {}},
        // The image fills the left and the top: room only at the bottom right.
        FreePlaceCase{"image wide", QRect(0, 0, 1600, 110), QRect(0, 110, 1500, 560), {}},
        // Another tool window already takes the spot beside the image.
        FreePlaceCase{"beside a tool", QRect(0, 0, 1600, 110), QRect(0, 110, 700, 600), {QRect(701, 110, 420, 300)}},
        // A frame in the middle of the screen: the free screen around it.
        FreePlaceCase{"small frame", QRect(400, 300, 800, 100), QRect(400, 400, 300, 200), {}}));

TEST(ToolFormPlacement, AFullScreenStillKeepsTheMenusClear) {
    const QRect screen(0, 0, 1600, 1000);
    const QRect menus(0, 0, 1600, 110), image(0, 110, 1600, 890);
    const QPoint at = TToolFormBase::FreePlace(QSize(600, 400), screen, {menus}, {image}, {}, image.topRight());
    EXPECT_FALSE(QRect(at, QSize(600, 400)).intersects(menus)) << at.x() << "," << at.y();
}

TEST(ToolFormPlacement, WithinScreenMovesAndShrinksOnlyWhatLeavesIt) {
    const QRect screen(0, 20, 1600, 980);
    EXPECT_EQ(TToolFormBase::WithinScreen(QRect(100, 100, 300, 200), screen), QRect(100, 100, 300, 200));
    EXPECT_EQ(TToolFormBase::WithinScreen(QRect(5000, -300, 300, 200), screen), QRect(1300, 20, 300, 200));
    EXPECT_EQ(TToolFormBase::WithinScreen(QRect(-50, 900, 2000, 200), screen), QRect(0, 800, 1600, 200));
}

// A tool window with a kept placement, as the analysis windows are.
class ToolWindow : public TToolForm<QWidget> {
public:
    explicit ToolWindow(const QString& section = QString()) : TToolForm<QWidget>(nullptr, Qt::Tool) {
        resize(300, 200);
        if (!section.isEmpty()) SetPlacementSection(section);
    }
};

// Leaves the settings section as the test found it.
struct SectionGuard {
    QString group;
    explicit SectionGuard(const QString& g) : group(g) {
        QSettings(SettingsStore::Organization, SettingsStore::Application).remove(group);
    }
    ~SectionGuard() { QSettings(SettingsStore::Organization, SettingsStore::Application).remove(group); }
};

TEST(ToolFormPlacement, AToolWindowOpensClearOfTheFramesMenusAndActiveImage) {
    QMainWindow main;
    auto* area = new QMdiArea(&main);
    main.setCentralWidget(area);
    main.addToolBar("Standard")->addAction("New");
    main.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    auto* image = area->addSubWindow(new QWidget);
    image->setGeometry(0, 0, 300, 200);
    image->show();
    area->setActiveSubWindow(image);
    QApplication::processEvents();

    ToolWindow tool;
    tool.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
    const int workTop = area->mapToGlobal(QPoint(0, 0)).y();
    const QRect menus(main.frameGeometry().left(), main.frameGeometry().top(), main.frameGeometry().width(),
                      workTop - main.frameGeometry().top());
    const QRect shownImage(image->mapToGlobal(QPoint(0, 0)), image->size());
    EXPECT_FALSE(tool.frameGeometry().intersects(menus));
    EXPECT_FALSE(tool.frameGeometry().intersects(shownImage));

    // Moved, closed and shown again, it comes back where it was left.
    tool.move(tool.pos() + QPoint(40, 30));
    const QPoint left = tool.pos();
    tool.close();
    tool.show();
    EXPECT_EQ(tool.pos(), left);
}

TEST(ToolFormPlacement, AKeptPlaceOffTheScreenComesBackOntoIt) {
    const SectionGuard guard("Windows/Offscreen Test");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        ToolWindow first("Windows\\\\Offscreen Test");
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        first.move(screen.right() + 2000, screen.bottom() + 1500);
        first.close();
    }
    ToolWindow second("Windows\\\\Offscreen Test");
    second.show();
    EXPECT_TRUE(screen.contains(second.geometry())) << second.x() << "," << second.y();
}

TEST(ToolFormPlacement, ACentredFormOpensAtTheScreensCentre) {
    ToolWindow tool;
    tool.SetFirstPlace(TToolFormBase::FirstPlace::ScreenCentre);
    tool.show();
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((tool.frameGeometry().center() - centre).manhattanLength(), 4);
}

} // namespace

#include "test_tool_form.moc"

namespace {

TEST(ToolFormPlacement, WithoutRoomBesideTheImageAToolWindowKeepsOffTheOtherTools) {
    // The image covers most of the workspace: every spot covers some of it,
    // the new window still does not land on the one already open.
    const QRect screen(0, 0, 1600, 1000), menus(0, 0, 1600, 110), image(0, 110, 1220, 850);
    const QRect open(879, 137, 720, 240);
    const QPoint at = TToolFormBase::FreePlace(QSize(640, 400), screen, {menus}, {image}, {open}, image.topRight());
    const QRect spot(at, QSize(640, 400));
    EXPECT_FALSE(spot.intersects(menus)) << at.x() << "," << at.y();
    EXPECT_FALSE(spot.intersects(open)) << at.x() << "," << at.y();
}

} // namespace
