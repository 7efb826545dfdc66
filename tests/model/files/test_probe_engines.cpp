// vexi-probe's filter and geometry commands: the same engine calls as the
// dialogs, so a file through the probe equals the document through the
// engine, bit for bit; astropy reads what the probe writes.
#include "files_support.h"

#include "CCDFile.h"
#include "VexiImage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace files_test;
using ::testing::HasSubstr;

namespace {

const std::string kProbe = VEXI_PROBE;

// 24 x 18 with structure, a bright star and one blank pixel.
std::vector<double> field() {
    std::vector<double> v;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 24; ++x)
            v.push_back(x == 7 && y == 9 ? std::numeric_limits<double>::quiet_NaN()
                                         : 300.0 + (x * 17 + y * 29) % 40 + (x == 12 && y == 6 ? 5000.0 : 0.0));
    return v;
}

struct EngineCase {
    const char* name;
    std::vector<std::string> args; // after IN OUT; "KERNEL" stands for the kernel file
    std::function<void(VexiImage&, CCDFile&)> same;
    const char* command;
};

const float kKernel[6] = {1, 2, 1, 0, -1, 3}; // 3 columns x 2 rows

const EngineCase kCases[] = {
    {"fixed_median", {"--fixed", "17"}, [](VexiImage& e, CCDFile& d) { e.FilterImage(&d, 17); }, "filter"},
    {"fixed_kernel_5", {"--fixed", "5"}, [](VexiImage& e, CCDFile& d) { e.FilterImage(&d, 5); }, "filter"},
    {"kernel", {"--kernel", "KERNEL", "--anchor", "2", "0"},
     [](VexiImage& e, CCDFile& d) { e.ConvolveKernel(&d, 2, 3, 2, 0, kKernel); }, "filter"},
    {"unsharp", {"--unsharp", "1.5,2,4"}, [](VexiImage& e, CCDFile& d) { e.ApplyUnsharpMask(&d, 1.5f, 2.0f, 4.0f); },
     "filter"},
    {"ddp", {"--ddp", "300,285.7,1,10"}, [](VexiImage& e, CCDFile& d) { e.ApplyDDP(&d, 1.0f, 300.0f, 285, 10); },
     "filter"},
    {"rotate_cubic", {"--rotate", "17.25", "--interp", "cubic"},
     [](VexiImage& e, CCDFile& d) { e.RotateImage(&d, 12.0, 9.0, 17.25, 2, false, 0.0f); }, "geometry"},
    {"rotate_centre_enlarge", {"--rotate", "-30", "--centre", "3", "4", "--enlarge", "--fill", "7.5"},
     [](VexiImage& e, CCDFile& d) { e.RotateImage(&d, 3.0, 4.0, -30.0, 0, true, 7.5f); }, "geometry"},
    {"resize_linear", {"--resize", "31", "11", "--interp", "linear"},
     [](VexiImage& e, CCDFile& d) { e.ResizeImage(&d, 31, 11, 1); }, "geometry"},
    {"shift_linear", {"--shift", "2.5", "-1.25", "--interp", "linear"},
     [](VexiImage& e, CCDFile& d) { e.ShiftImage(&d, 2.5, -1.25, 1, 0.0f); }, "geometry"},
};

class ProbeEngines : public ::testing::TestWithParam<EngineCase> {};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

} // namespace

TEST_P(ProbeEngines, FileThroughTheProbeEqualsTheDocumentThroughTheEngine) {
    const EngineCase& c = GetParam();
    Scratch dir;
    const std::string in = dir.Path("in.fits"), out = dir.Path("out.fits"), kernel = dir.Path("k.txt");
    WriteFitsFixture(in, -32, {24, 18}, field());
    WriteBytes(kernel, std::string("1, 2, 1\n0 -1 3\n"));
    std::vector<std::string> args = {c.command, in, out};
    for (const std::string& a : c.args) args.push_back(a == "KERNEL" ? kernel : a);
    const ProcessResult r = files_test::Run(kProbe, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    CCDFile expected;
    ASSERT_TRUE(expected.ReadFITS(in));
    VexiImage engine;
    c.same(engine, expected);
    CCDFile got;
    ASSERT_TRUE(got.ReadFITS(out));
    ASSERT_EQ(got.data->Width(), expected.data->Width());
    ASSERT_EQ(got.data->Height(), expected.data->Height());
    for (int i = 0; i < expected.data->count; ++i)
        ASSERT_TRUE(sameBits(got.data->Pixels()[i], expected.data->Pixels()[i]))
            << "pixel " << i << ": " << got.data->Pixels()[i] << " vs " << expected.data->Pixels()[i];

    const AstropyImage img = AstropyDump(out);
    ASSERT_TRUE(img.ok) << img.error;
    EXPECT_EQ(img.Find("BITPIX")->value, "-32");
    ASSERT_EQ(img.pixels.size(), static_cast<std::size_t>(expected.data->count));
}

INSTANTIATE_TEST_SUITE_P(Commands, ProbeEngines, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProbeEngines, WrongArgumentsAreUsageErrors) {
    Scratch dir;
    const std::string in = dir.Path("in.fits"), out = dir.Path("out.fits");
    WriteFitsFixture(in, -32, {24, 18}, field());
    struct Row {
        std::vector<std::string> args;
        int exit;
        const char* message;
    } rows[] = {
        {{"filter", in, out}, 2, "usage: vexi-probe filter"},
        {{"filter", in, out, "--unsharp", "1,2"}, 2, "usage: vexi-probe filter"},
        {{"filter", in, out, "--fixed", "19"}, 1, "Unknown fixed filter code 19."},
        {{"filter", in, out, "--kernel", dir.Path("none.txt")}, 1, "Cannot read the kernel file"},
        {{"geometry", in, out, "--interp", "cubic"}, 2, "usage: vexi-probe geometry"},
        {{"geometry", in, out, "--rotate", "10", "--interp", "sinc"}, 2, "usage: vexi-probe geometry"},
        {{"geometry", in, out, "--resize", "30000", "10"}, 1, "Image width or height exceeds program limits."},
    };
    for (const Row& r : rows) {
        const ProcessResult p = files_test::Run(kProbe, r.args);
        EXPECT_EQ(p.exitCode, r.exit) << r.args.back();
        EXPECT_THAT(p.err, HasSubstr(r.message)) << r.args.back();
    }
}
