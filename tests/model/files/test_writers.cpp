// Every writer of the model fails the same way: with the file's name and the
// system's reason, leaving an old file of that name as it was and no
// temporary file beside it. A file-size limit makes the disk "full" part way
// through the write.
#include "files_support.h"

#include "AtomicFile.h"
#include "CCDData.h"
#include "CCDExport.h"
#include "CCDFile.h"
#include "Exception.h"

#include <QImage>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <random>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace files_test;
using ::testing::HasSubstr;

namespace {

// Caps the size of files this process writes while it lives; writes past
// the cap fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit capped = old_;
        capped.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &capped);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

void makeNoise(CCDFile& doc) {
    doc.InitMinimalHeader("noise.fit", 96, 96);
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> d(0.0f, 60000.0f);
    for (int i = 0; i < 96 * 96; ++i)
        doc.data->Pixels()[i] = d(gen);
    doc.UpdateHeader(false);
}

QImage noisePicture() {
    QImage img(96, 96, QImage::Format_BGR888);
    std::mt19937 gen(9);
    for (int y = 0; y < img.height(); ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < img.width() * 3; ++x)
            row[x] = static_cast<uchar>(gen());
    }
    return img;
}

struct WriterCase {
    const char* name;
    const char* target; // the name the writer really writes
    std::function<bool(CCDFile&, const std::string&)> write;
};

} // namespace

class WriterFailure : public ::testing::TestWithParam<WriterCase> {};

TEST_P(WriterFailure, DiskFullLeavesTheOldFileAndSaysWhy) {
    const WriterCase& c = GetParam();
    Scratch dir;
    const std::string target = dir.Path(c.target);
    WriteBytes(target, std::string("old content"));
    CCDFile doc;
    makeNoise(doc);
    {
        const FileSizeLimit limit(4000);
        try {
            c.write(doc, target);
            ADD_FAILURE() << "the write reported success";
        } catch (const Exception& e) {
            EXPECT_THAT(e.Message(), HasSubstr("File too large"));
        }
    }
    const std::vector<std::uint8_t> bytes = ReadBytes(target);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old content");
    EXPECT_EQ(FolderEntries(dir.Folder()), std::vector<std::string>{c.target}) << "a temporary file was left";

    // Without the limit the same write replaces the file.
    EXPECT_TRUE(c.write(doc, target));
    EXPECT_GT(ReadBytes(target).size(), 4000u);
    EXPECT_EQ(FolderEntries(dir.Folder()), std::vector<std::string>{c.target});
}

INSTANTIATE_TEST_SUITE_P(
    Writers, WriterFailure,
    ::testing::Values(
        WriterCase{"fits", "out.fit", [](CCDFile& d, const std::string& p) { return d.WriteFITS(p, PixelTypeFloat); }},
        WriterCase{"fits_gzip", "out.fit.gz",
                   [](CCDFile& d, const std::string& p) { return CCDExport::WriteFITSGzip(&d, p, PixelTypeFloat); }},
        WriterCase{"sbig", "out.st8", [](CCDFile& d, const std::string& p) { return d.WriteSBIG(p, ""); }},
        WriterCase{"tiff16", "out.tif", [](CCDFile& d, const std::string& p) { return d.WriteTIFF(p); }},
        WriterCase{"psd16", "out.psd", [](CCDFile& d, const std::string& p) { return d.WritePSD(p); }},
        WriterCase{"picture_png", "out.png",
                   [](CCDFile&, const std::string& p) {
                       return CCDExport::SaveColorPNG(noisePicture(), QString::fromStdString(p), 5, 0, false,
                                                      false, false);
                   }},
        WriterCase{"picture_bmp", "out.bmp",
                   [](CCDFile&, const std::string& p) {
                       return CCDExport::SaveColorBMP(noisePicture(), QString::fromStdString(p), 5, false, false);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// Saving over a file keeps who may read it; a new file gets the usual mode.
TEST(WriterReplace, KeepsThePermissionsOfTheFileItReplaces) {
    Scratch dir;
    const std::string target = dir.Path("private.st8");
    WriteBytes(target, std::string("old"));
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    CCDFile doc;
    makeNoise(doc);
    ASSERT_TRUE(doc.WriteSBIG(target, ""));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_GT(st.st_size, 4000);
}

// Saving through a symbolic link writes the file it points to and keeps the link.
TEST(WriterReplace, ASymbolicLinkKeepsPointingAtTheNewFile) {
    Scratch dir;
    const std::string real = dir.Path("real.st8"), link = dir.Path("link.st8");
    WriteBytes(real, std::string("old"));
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    CCDFile doc;
    makeNoise(doc);
    ASSERT_TRUE(doc.WriteSBIG(link, ""));
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_GT(ReadBytes(real).size(), 4000u);
}

// The one rule for the target, the same for every writer: a read-only file
// and a symbolic link that leads nowhere are refused with a message naming
// them, and nothing changes on the disk; a link to a file is written through.
struct TargetCase {
    const char* name;
    // Prepares `target` in `dir`; returns the file whose content must stay
    // (empty: none).
    std::function<std::string(Scratch&, const std::string& target)> prepare;
    const char* reason; // empty: the write goes through
};

class WriterTarget : public ::testing::TestWithParam<std::tuple<WriterCase, TargetCase>> {};

TEST_P(WriterTarget, OneRuleForReadOnlyFilesAndLinks) {
    const auto& [w, t] = GetParam();
    Scratch dir;
    const std::string target = dir.Path(w.target);
    const std::string kept = t.prepare(dir, target);
    const std::vector<std::string> before = FolderEntries(dir.Folder());
    CCDFile doc;
    makeNoise(doc);
    if (std::string(t.reason).empty()) {
        EXPECT_TRUE(w.write(doc, target));
        struct stat st {};
        ASSERT_EQ(::lstat(target.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
        EXPECT_GT(ReadBytes(kept).size(), 100u) << "the file it names holds the new content";
    } else {
        try {
            w.write(doc, target);
            ADD_FAILURE() << "the write reported success";
        } catch (const Exception& e) {
            EXPECT_THAT(e.Message(), HasSubstr(target));
            EXPECT_THAT(e.Message(), HasSubstr(t.reason));
        }
        if (!kept.empty()) {
            const std::vector<std::uint8_t> bytes = ReadBytes(kept);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old content");
        }
    }
    EXPECT_EQ(FolderEntries(dir.Folder()), before) << "no temporary file, nothing replaced";
}

const TargetCase kTargets[] = {
    {"read_only",
     [](Scratch&, const std::string& target) {
         WriteBytes(target, std::string("old content"));
         ::chmod(target.c_str(), 0444);
         return target;
     },
     "read-only"},
    {"dangling_link",
     [](Scratch& dir, const std::string& target) {
         EXPECT_EQ(::symlink(dir.Path("missing/none").c_str(), target.c_str()), 0);
         return std::string();
     },
     "symbolic link to a file that does not exist"},
    {"looping_link",
     [](Scratch&, const std::string& target) {
         EXPECT_EQ(::symlink(target.c_str(), target.c_str()), 0);
         return std::string();
     },
     "Too many levels of symbolic links"},
    {"link_to_read_only",
     [](Scratch& dir, const std::string& target) {
         const std::string real = dir.Path("real.dat");
         WriteBytes(real, std::string("old content"));
         ::chmod(real.c_str(), 0444);
         EXPECT_EQ(::symlink(real.c_str(), target.c_str()), 0);
         return real;
     },
     "read-only"},
    {"link_to_a_file",
     [](Scratch& dir, const std::string& target) {
         const std::string real = dir.Path("real.dat");
         WriteBytes(real, std::string("old content"));
         EXPECT_EQ(::symlink(real.c_str(), target.c_str()), 0);
         return real;
     },
     ""},
};

const WriterCase kAllWriters[] = {
    {"fits_float", "out.fit", [](CCDFile& d, const std::string& p) { return d.WriteFITS(p, PixelTypeFloat); }},
    {"fits_uint16", "out.fits", [](CCDFile& d, const std::string& p) { return d.WriteFITS(p, PixelTypeUInt16); }},
    {"fits_gzip", "out.fit.gz",
     [](CCDFile& d, const std::string& p) { return CCDExport::WriteFITSGzip(&d, p, PixelTypeFloat); }},
    {"sbig", "out.st8", [](CCDFile& d, const std::string& p) { return d.WriteSBIG(p, ""); }},
    {"tiff16", "out.tif", [](CCDFile& d, const std::string& p) { return d.WriteTIFF(p); }},
    {"psd16", "out.psd", [](CCDFile& d, const std::string& p) { return d.WritePSD(p); }},
    {"picture_png", "out.png",
     [](CCDFile&, const std::string& p) {
         return CCDExport::SaveColorPNG(noisePicture(), QString::fromStdString(p), 5, 0, false, false, false);
     }},
    {"picture_jpeg", "out.jpg",
     [](CCDFile&, const std::string& p) {
         return CCDExport::SaveColorJPEG(noisePicture(), QString::fromStdString(p), 5, 90, false, false, false);
     }},
    {"picture_tiff", "out.tif",
     [](CCDFile&, const std::string& p) {
         return CCDExport::SaveColorTIFF(noisePicture(), QString::fromStdString(p), 5, 0, false, false);
     }},
    {"picture_tga", "out.tga",
     [](CCDFile&, const std::string& p) {
         return CCDExport::SaveColorTGA(noisePicture(), QString::fromStdString(p), 5, false, false);
     }},
    {"picture_pcx", "out.pcx",
     [](CCDFile&, const std::string& p) {
         return CCDExport::SaveColorPCX(noisePicture(), QString::fromStdString(p), 5, false, false);
     }},
    // what the text writers (comma text, reports, bad pixel maps, projects,
    // downloads) call
    {"whole_file", "out.txt",
     [](CCDFile&, const std::string& p) {
         const std::string text(4096, 'x');
         AtomicFile::WriteAll(p, text.data(), text.size());
         return true;
     }},
};

INSTANTIATE_TEST_SUITE_P(Writers, WriterTarget,
                         ::testing::Combine(::testing::ValuesIn(kAllWriters), ::testing::ValuesIn(kTargets)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// A file-size limit must not end the program: vexi-probe, like the program,
// ignores SIGXFSZ, so the write fails with its reason, exit code 1, and
// leaves neither a temporary file nor a changed target. The child starts
// with the signal's default action, as from a shell.
TEST(WriterFileSizeLimit, ProbeReportsTheReasonInsteadOfDying) {
    Scratch dir;
    CCDFile doc;
    makeNoise(doc);
    ASSERT_TRUE(doc.WriteFITS(dir.Path("in.fit"), PixelTypeFloat));
    WriteBytes(dir.Path("out.fit"), std::string("old content"));
    int pipeFd[2];
    ASSERT_EQ(::pipe(pipeFd), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(pipeFd[1], 2);
        ::close(pipeFd[0]);
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4000;
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string in = dir.Path("in.fit"), out = dir.Path("out.fit");
        ::execl(VEXI_PROBE, VEXI_PROBE, "convert", in.c_str(), out.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFd[1]);
    std::string err;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFd[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_THAT(err, HasSubstr("File too large"));
    EXPECT_THAT(err, HasSubstr("out.fit"));
    const std::vector<std::uint8_t> bytes = ReadBytes(dir.Path("out.fit"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old content");
    EXPECT_EQ(FolderEntries(dir.Folder()), (std::vector<std::string>{"in.fit", "out.fit"}));
}
