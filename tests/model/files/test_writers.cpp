// Every writer of the model fails the same way: with the file's name and the
// system's reason, leaving an old file of that name as it was and no
// temporary file beside it. A file-size limit makes the disk "full" part way
// through the write.
#include "files_support.h"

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
