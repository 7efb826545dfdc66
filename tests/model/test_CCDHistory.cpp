#include "CCDFile.h"
#include "CCDHistory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each test gets a data folder of its own, so stores never meet files of
// another test.
class CCDHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
        folder = CCDHistory::HistoryFolder();
        ASSERT_TRUE(folder.startsWith(dir.path())) << folder.toStdString();
        ASSERT_TRUE(folder.endsWith("/history/")) << folder.toStdString();
    }

    // A w x h document whose pixel at index i holds base + i.
    static std::unique_ptr<CCDFile> document(int w, int h, float base) {
        auto f = std::make_unique<CCDFile>();
        f->InitMinimalHeader("doc.fts", w, h);
        for (int i = 0; i < w * h; ++i)
            f->data->Pixels()[i] = base + static_cast<float>(i);
        f->UpdateHeader(false);
        return f;
    }

    static bool holds(const CCDFile& f, int w, int h, float base) {
        if (f.data->Width() != w || f.data->Height() != h) return false;
        for (int i = 0; i < w * h; ++i)
            if (f.data->GetPixelAt(i) != base + static_cast<float>(i)) return false;
        return true;
    }

    static int number(const QString& path) {
        static const QRegularExpression re(QStringLiteral("/TMP(\\d+)\\.\\$\\$\\$$"));
        const auto m = re.match(path);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    QTemporaryDir dir;
    QString folder;
};

QImage picture(int w, int h, int seed) {
    QImage img(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y,
                              QColor((x * 40 + seed) % 256, (y * 70 + seed) % 256, (x * y + seed) % 256));
    return img;
}

bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

} // namespace

TEST_F(CCDHistoryTest, FilesAreTakenInTheHistoryFolderOneNumberAfterAnother) {
    CCDHistory a;
    CCDHistory b;
    EXPECT_TRUE(a.enabled);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    for (const CCDHistory* h : {&a, &b}) {
        EXPECT_TRUE(h->undoFile.startsWith(folder));
        EXPECT_TRUE(QFileInfo::exists(h->undoFile));
        EXPECT_TRUE(QFileInfo::exists(h->redoFile));
        EXPECT_FALSE(h->canUndo);
        EXPECT_FALSE(h->canRedo);
        EXPECT_TRUE(h->undoCaption.isEmpty());
    }
    const int n = number(a.undoFile);
    ASSERT_GT(n, 0) << a.undoFile.toStdString();
    EXPECT_EQ(number(a.redoFile), n + 1);
    EXPECT_EQ(number(b.undoFile), n + 2);
    EXPECT_EQ(number(b.redoFile), n + 3);
}

TEST_F(CCDHistoryTest, ANameLeftByAnotherRunIsSkippedAndKept) {
    CCDHistory probe;
    const int n = number(probe.redoFile);
    QFile stale(folder + QStringLiteral("TMP%1.$$$").arg(n + 1));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("someone else's");
    stale.close();
    {
        CCDHistory h;
        EXPECT_EQ(number(h.undoFile), n + 2);
        EXPECT_EQ(number(h.redoFile), n + 3);
        auto doc = document(3, 3, 0.0f);
        h.SaveState(doc.get(), "Rotate");
    }
    ASSERT_TRUE(stale.open(QIODevice::ReadOnly));
    EXPECT_EQ(stale.readAll(), QByteArray("someone else's"));
}

TEST_F(CCDHistoryTest, DestructorDeletesBothFiles) {
    QString undo, redo;
    {
        CCDHistory h;
        auto doc = document(5, 4, 1.0f);
        h.SaveState(doc.get(), "Rotate");
        h.Undo(doc.get());
        undo = h.undoFile;
        redo = h.redoFile;
        EXPECT_GT(QFileInfo(undo).size(), 5 * 4 * 4);
        EXPECT_GT(QFileInfo(redo).size(), 5 * 4 * 4);
    }
    EXPECT_FALSE(QFileInfo::exists(undo));
    EXPECT_FALSE(QFileInfo::exists(redo));
}

TEST_F(CCDHistoryTest, UndoAndRedoAlternateWithCaptions) {
    CCDHistory h;
    auto doc = document(6, 4, 0.0f);
    h.SaveState(doc.get(), "Rotate");
    for (int i = 0; i < 24; ++i)
        doc->data->Pixels()[i] = 100.0f + static_cast<float>(i); // the "rotated" image
    doc->UpdateHeader(true);

    struct Step {
        bool undo;
        float base;
        const char* undoCaption;
        const char* redoCaption;
        bool canUndo, canRedo;
    } steps[] = {
        {true, 0.0f, "", "Rotate", false, true},
        {false, 100.0f, "Rotate", "", true, false},
        {true, 0.0f, "", "Rotate", false, true},
        {false, 100.0f, "Rotate", "", true, false},
    };
    EXPECT_EQ(h.undoCaption, "Rotate");
    EXPECT_TRUE(h.canUndo);
    for (const Step& s : steps) {
        doc->header->modified = false;
        if (s.undo)
            h.Undo(doc.get());
        else
            h.Redo(doc.get());
        EXPECT_TRUE(holds(*doc, 6, 4, s.base)) << (s.undo ? "undo" : "redo");
        EXPECT_EQ(h.undoCaption, s.undoCaption);
        EXPECT_EQ(h.redoCaption, s.redoCaption);
        EXPECT_EQ(h.canUndo, s.canUndo);
        EXPECT_EQ(h.canRedo, s.canRedo);
        EXPECT_TRUE(doc->header->modified);
        EXPECT_EQ(doc->data->max, s.base + 23.0f) << "statistics follow the restored pixels";
    }
    EXPECT_TRUE(h.enabled);
}

TEST_F(CCDHistoryTest, CropThenUndoRestoresSizeAndCards) {
    CCDHistory h;
    auto doc = document(100, 80, 0.0f);
    h.SaveState(doc.get(), "Crop");
    ASSERT_TRUE(doc->data->Allocate(40, 30, 0.0f, true));
    doc->UpdateHeader(true);
    EXPECT_EQ(doc->header->GetInteger("NAXIS1", 0), 40);
    h.Undo(doc.get());
    EXPECT_TRUE(holds(*doc, 100, 80, 0.0f));
    EXPECT_EQ(doc->data->count, 8000);
    EXPECT_EQ(doc->header->GetString("NAXIS1", ""), "100");
    EXPECT_EQ(doc->header->GetString("NAXIS2", ""), "80");
    h.Redo(doc.get());
    EXPECT_EQ(doc->data->Width(), 40);
    EXPECT_EQ(doc->header->GetInteger("NAXIS2", 0), 30);
}

TEST_F(CCDHistoryTest, ANewSnapshotForgetsTheRedoStep) {
    CCDHistory h;
    auto doc = document(3, 3, 0.0f);
    h.SaveState(doc.get(), "Rotate");
    h.Undo(doc.get());
    ASSERT_TRUE(h.canRedo);
    h.SaveState(doc.get(), "Shift");
    EXPECT_FALSE(h.canRedo);
    EXPECT_TRUE(h.redoCaption.isEmpty());
    EXPECT_EQ(h.undoCaption, "Shift");
    EXPECT_TRUE(h.canUndo);
    // Redo without a step does nothing.
    doc->data->SetPixel(0, 0, 50.0f);
    h.Redo(doc.get());
    EXPECT_EQ(doc->data->GetPixel(0, 0), 50.0f);
}

TEST_F(CCDHistoryTest, BlankPixelsComeBackBitForBit) {
    CCDHistory h;
    auto doc = document(4, 1, 0.0f);
    float* p = doc->data->Pixels();
    p[0] = std::numeric_limits<float>::quiet_NaN();
    p[1] = -std::numeric_limits<float>::infinity();
    p[2] = -0.0f;
    p[3] = std::numeric_limits<float>::denorm_min();
    float before[4];
    std::memcpy(before, p, sizeof before);
    h.SaveState(doc.get(), "Fill");
    std::fill(p, p + 4, 1.0f);
    h.Undo(doc.get());
    EXPECT_EQ(std::memcmp(doc->data->Pixels(), before, sizeof before), 0);
}

TEST_F(CCDHistoryTest, WorksWithAnExistingFolder) {
    ASSERT_TRUE(QDir().mkpath(folder));
    CCDHistory h;
    EXPECT_TRUE(h.enabled);
    auto doc = document(2, 2, 0.0f);
    h.SaveState(doc.get(), "Rotate");
    doc->data->SetPixel(0, 0, 9.0f);
    h.Undo(doc.get());
    EXPECT_TRUE(holds(*doc, 2, 2, 0.0f));
}

TEST_F(CCDHistoryTest, AFolderThatCannotBeMadeDisablesTheStore) {
    QFile blocker(folder.chopped(1)); // a file where the folder should be
    ASSERT_TRUE(QDir().mkpath(QFileInfo(blocker.fileName()).path()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CCDHistory h;
    EXPECT_FALSE(h.enabled);
    auto doc = document(2, 2, 0.0f);
    h.SaveState(doc.get(), "Rotate");
    EXPECT_FALSE(h.canUndo);
    EXPECT_TRUE(h.undoCaption.isEmpty());
}

// A snapshot that cannot be written must not leave an Undo that does
// nothing: no undo step, the reason told, and the next snapshot tries again.
TEST_F(CCDHistoryTest, AnUnwritableSnapshotLeavesNoUndoStepAndSaysWhy) {
    CCDHistory h;
    auto doc = document(3, 2, 0.0f);
    h.SaveState(doc.get(), "Rotate");
    ASSERT_TRUE(h.canUndo);
    // The history folder gives way to a plain file: no snapshot file can be made.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile blocker(folder.chopped(1));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    h.SaveState(doc.get(), "Pixel Math");
    EXPECT_FALSE(h.canUndo);
    EXPECT_TRUE(h.undoCaption.isEmpty());
    EXPECT_FALSE(h.failure.isEmpty());
    doc->data->SetPixel(0, 0, 42.0f);
    h.Undo(doc.get());
    EXPECT_EQ(doc->data->GetPixel(0, 0), 42.0f) << "there is nothing to undo";
    // A store made while the folder cannot be had says so as well.
    {
        CCDHistory fresh;
        fresh.SaveState(doc.get(), "Pixel Math");
        EXPECT_FALSE(fresh.canUndo);
        EXPECT_FALSE(fresh.failure.isEmpty());
    }
    // The folder comes back: the next snapshot works.
    ASSERT_TRUE(QFile::remove(folder.chopped(1)));
    ASSERT_TRUE(QDir().mkpath(folder));
    h.SaveState(doc.get(), "Pixel Math");
    EXPECT_TRUE(h.canUndo);
    EXPECT_TRUE(h.failure.isEmpty()) << h.failure.toStdString();
}

// The file-size limit stops the snapshot part-way (in a child process, so
// the limit ends with it): no undo step, the old one not overwritten by a
// half, and the reason is the system's.
TEST_F(CCDHistoryTest, AFileSizeLimitLeavesNoUndoStep) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        CCDHistory h;
        auto doc = document(64, 64, 5.0f); // 16 KB of pixels
        struct rlimit lim{4096, 4096};
        int code = setrlimit(RLIMIT_FSIZE, &lim) == 0 ? 0 : 10;
        h.SaveState(doc.get(), "Pixel Math");
        if (h.canUndo) code |= 1;
        if (!h.failure.contains("large", Qt::CaseInsensitive)) {
            fprintf(stderr, "reason: %s\n", qPrintable(h.failure));
            code |= 2;
        }
        doc->data->SetPixel(0, 0, 42.0f);
        h.Undo(doc.get());
        if (doc->data->GetPixel(0, 0) != 42.0f) code |= 4;
        std::_Exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: an undo step is offered, 2: the reason is not the size limit, "
                                         "4: undo changed the image, 10: no limit could be set";
}

// The undo file is damaged between the snapshot and the undo; the store must
// refuse it, keep the image and stop offering steps that cannot work.
TEST_F(CCDHistoryTest, ADamagedUndoFileIsRefused) {
    struct Case {
        const char* name;
        void (*damage)(QFile&);
    } cases[] = {
        {"missing", [](QFile& f) { f.remove(); }},
        {"empty", [](QFile& f) { f.resize(0); }},
        {"short header", [](QFile& f) { f.resize(20); }},
        {"short pixels", [](QFile& f) { f.resize(f.size() - 1); }},
        {"longer than its sizes",
         [](QFile& f) {
             f.open(QIODevice::Append);
             f.write("x");
             f.close();
         }},
        {"foreign magic",
         [](QFile& f) {
             f.open(QIODevice::ReadWrite);
             f.write("GARBAGE!");
             f.close();
         }},
        {"huge width",
         [](QFile& f) {
             f.open(QIODevice::ReadWrite);
             f.seek(16);
             const char big[4] = {0, 0, 0, 0x40};
             f.write(big, 4);
             f.close();
         }},
        {"sizes that disagree",
         [](QFile& f) {
             f.open(QIODevice::ReadWrite);
             f.seek(16);
             const char w[4] = {2, 0, 0, 0};
             f.write(w, 4);
             f.close();
         }},
        {"colour kind",
         [](QFile& f) {
             f.open(QIODevice::ReadWrite);
             f.seek(12);
             const char k[4] = {2, 0, 0, 0};
             f.write(k, 4);
             f.close();
         }},
    };
    for (const Case& c : cases) {
        CCDHistory h;
        auto doc = document(4, 3, 0.0f);
        h.SaveState(doc.get(), "Rotate");
        for (int i = 0; i < 12; ++i)
            doc->data->Pixels()[i] = 100.0f + static_cast<float>(i);
        QFile f(h.undoFile);
        c.damage(f);
        h.Undo(doc.get());
        EXPECT_TRUE(holds(*doc, 4, 3, 100.0f)) << c.name;
        EXPECT_FALSE(h.enabled) << c.name;
        h.Redo(doc.get());
        EXPECT_TRUE(holds(*doc, 4, 3, 100.0f)) << c.name;
    }
}

TEST_F(CCDHistoryTest, ColourUndoAndRedo) {
    CCDHistory h;
    QImage pic = picture(7, 5, 0);
    const QImage before = pic.copy();
    h.SaveColorState(pic, "Adjust Curves");
    EXPECT_EQ(h.undoCaption, "Adjust Curves");
    const QImage after = picture(9, 3, 77); // the command may change the size
    pic = after;
    h.UndoColor(pic);
    EXPECT_EQ(pic.format(), QImage::Format_BGR888);
    EXPECT_TRUE(samePixels(pic, before));
    EXPECT_EQ(h.redoCaption, "Adjust Curves");
    EXPECT_FALSE(h.canUndo);
    h.RedoColor(pic);
    EXPECT_TRUE(samePixels(pic, after));
    EXPECT_EQ(h.undoCaption, "Adjust Curves");
    EXPECT_TRUE(h.canUndo);
    h.UndoColor(pic);
    EXPECT_TRUE(samePixels(pic, before));
    EXPECT_TRUE(h.enabled);
}

TEST_F(CCDHistoryTest, ColourSnapshotOfAnotherFormatComesBackAsTrueColour) {
    CCDHistory h;
    QImage pic = picture(5, 4, 9).convertToFormat(QImage::Format_RGB32);
    const QImage before = pic.copy();
    h.SaveColorState(pic, "Brightness");
    pic.fill(Qt::black);
    h.UndoColor(pic);
    EXPECT_EQ(pic.format(), QImage::Format_BGR888);
    EXPECT_TRUE(samePixels(pic, before));
}

TEST_F(CCDHistoryTest, GrayAndColourFilesAreNotMixedUp) {
    CCDHistory h;
    auto doc = document(3, 3, 0.0f);
    h.SaveState(doc.get(), "Rotate");
    QImage pic = picture(3, 3, 1);
    const QImage kept = pic.copy();
    h.UndoColor(pic); // the undo file holds a gray snapshot
    EXPECT_TRUE(samePixels(pic, kept));
    EXPECT_FALSE(h.enabled);
}

TEST_F(CCDHistoryTest, ASmallerSnapshotReplacesALargerOne) {
    CCDHistory h;
    auto big = document(50, 40, 0.0f);
    h.SaveState(big.get(), "Rotate");
    auto doc = document(3, 2, 7.0f);
    h.SaveState(doc.get(), "Crop");
    EXPECT_EQ(QFileInfo(h.undoFile).size(), 40 + 3 * 2 * 4);
    doc->data->SetPixel(0, 0, -1.0f);
    h.Undo(doc.get());
    EXPECT_TRUE(h.enabled);
    EXPECT_TRUE(holds(*doc, 3, 2, 7.0f));
}

// Undo puts back the pixels and the cards the step changed; a card edited
// after the step (OBJECT in the header window) stays as edited, and Redo
// brings the step's own cards back in the same way.
TEST_F(CCDHistoryTest, UndoRestoresTheStepsCardsAndKeepsLaterEdits) {
    CCDHistory h;
    auto doc = document(4, 3, 0.0f);
    doc->header->SetString("OBJECT", "M31", "");
    doc->header->SetString("CRVAL1", "10.5", "");
    doc->header->SetString("FILTER", "R", "");
    ASSERT_TRUE(h.PrepareState(*doc));
    // The step: new pixels, a card it rewrites, one it drops, one it adds.
    doc->data->SetPixel(1, 1, 99.0f);
    doc->header->SetString("FILTER", "B", "");
    doc->header->Remove("CRVAL1");
    doc->header->AddString("HISTORY", "Pixel Math", "");
    doc->UpdateHeader(true);
    h.CommitState(*doc, "Pixel Math");
    // Edited afterwards.
    doc->header->SetString("OBJECT", "M33", "");
    doc->header->SetString("OBSERVER", "Ann", "");

    h.Undo(doc.get());
    EXPECT_EQ(doc->data->GetPixel(1, 1), 5.0f);
    const struct {
        const char* keyword;
        const char* afterUndo; // nullptr: no such card
        const char* afterRedo;
    } cases[] = {
        {"OBJECT", "M33", "M33"},   // edited after the step: kept both ways
        {"OBSERVER", "Ann", "Ann"}, // added after the step: kept
        {"FILTER", "R", "B"},       // rewritten by the step
        {"CRVAL1", "10.5", nullptr}, // dropped by the step
        {"HISTORY", nullptr, "Pixel Math"}, // added by the step
    };
    for (const auto& c : cases) {
        const Attribute_t* card = doc->header->Find(c.keyword);
        if (c.afterUndo) {
            ASSERT_NE(card, nullptr) << c.keyword << " after Undo";
            EXPECT_EQ(card->value, c.afterUndo) << c.keyword << " after Undo";
        } else {
            EXPECT_EQ(card, nullptr) << c.keyword << " after Undo";
        }
    }
    h.Redo(doc.get());
    EXPECT_EQ(doc->data->GetPixel(1, 1), 99.0f);
    for (const auto& c : cases) {
        const Attribute_t* card = doc->header->Find(c.keyword);
        if (c.afterRedo) {
            ASSERT_NE(card, nullptr) << c.keyword << " after Redo";
            EXPECT_EQ(card->value, c.afterRedo) << c.keyword << " after Redo";
        } else {
            EXPECT_EQ(card, nullptr) << c.keyword << " after Redo";
        }
    }
}

// A prepared snapshot that is dropped (the command failed or was cancelled)
// leaves the earlier undo step and its redo as they were.
TEST_F(CCDHistoryTest, ADiscardedSnapshotLeavesTheEarlierSteps) {
    CCDHistory h;
    auto doc = document(4, 3, 0.0f);
    h.SaveState(doc.get(), "Rotate");
    doc->data->SetPixel(0, 0, 50.0f);
    ASSERT_TRUE(h.PrepareState(*doc));
    h.DiscardState();
    EXPECT_TRUE(h.canUndo);
    EXPECT_EQ(h.undoCaption, "Rotate");
    h.Undo(doc.get());
    EXPECT_EQ(doc->data->GetPixel(0, 0), 0.0f) << "the undo file still holds the step before";
    ASSERT_TRUE(h.canRedo);
    ASSERT_TRUE(h.PrepareState(*doc));
    h.DiscardState();
    EXPECT_TRUE(h.canRedo);
    h.Redo(doc.get());
    EXPECT_EQ(doc->data->GetPixel(0, 0), 50.0f);
}
