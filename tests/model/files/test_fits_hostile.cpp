// FITS files made to hurt the reader: headers CFITSIO cannot take, scaling
// keys that are no numbers, long-string headers, compressed files that would
// cost gigabytes, files too short for what they declare.
#include "files_support.h"

#include "CCDFile.h"
#include "Exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

using namespace files_test;
using ::testing::HasSubstr;

namespace {

std::string card(const std::string& text) {
    std::string c = text.substr(0, 80);
    c.resize(80, ' ');
    return c;
}

std::string valueCard(const std::string& keyword, const std::string& value) {
    std::string k = keyword;
    k.resize(8, ' ');
    std::string v = value;
    if (v.size() < 20) v.insert(0, 20 - v.size(), ' ');
    return card(k + "= " + v);
}

// A whole FITS file: the cards, END, the fill, then `data` bytes of zeros.
std::string fitsBytes(const std::vector<std::string>& cards, std::size_t data) {
    std::string h;
    for (const std::string& c : cards)
        h += c;
    h += card("END");
    h.resize((h.size() + 2879) / 2880 * 2880, ' ');
    return h + std::string(data, '\0') + std::string((2880 - data % 2880) % 2880, '\0');
}

// The mandatory cards of an 8-bit image with `naxis` axes, the first two of
// two pixels, the others of one.
std::vector<std::string> axes(int naxis, int bitpix = 8, long long w = 2, long long h = 2) {
    std::vector<std::string> c = {valueCard("SIMPLE", "T"), valueCard("BITPIX", std::to_string(bitpix)),
                                  valueCard("NAXIS", std::to_string(naxis))};
    for (int i = 1; i <= naxis; ++i)
        c.push_back(valueCard("NAXIS" + std::to_string(i), std::to_string(i == 1 ? w : i == 2 ? h : 1)));
    return c;
}

void writeGzip(const std::string& path, const std::vector<std::string>& members) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (const std::string& m : members) {
        // Each member a gzip stream of its own, one after the other.
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
        std::vector<unsigned char> out(deflateBound(&z, m.size()) + 64);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m.data()));
        z.avail_in = static_cast<uInt>(m.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        std::fwrite(out.data(), 1, z.total_out, f);
        deflateEnd(&z);
    }
    std::fclose(f);
}

std::string refusal(const std::function<void()>& read) {
    try {
        read();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no refusal)";
}

// Runs `work` in a child process and returns the growth of its peak resident
// memory, in MB, over a child that does nothing; the child's exit code is
// 0 when `work` returned true.
struct ChildRun {
    bool ok = false;
    double peakGrowthMB = 0;
};
double childPeakMB(const std::function<bool()>& work, bool* ok) {
    const pid_t pid = fork();
    if (pid == 0) _exit(work() ? 0 : 1);
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return static_cast<double>(use.ru_maxrss) / 1024.0;
}
ChildRun peakGrowth(const std::function<bool()>& work) {
    bool idleOk = false;
    const double idle = childPeakMB([] { return true; }, &idleOk);
    ChildRun r;
    r.peakGrowthMB = childPeakMB(work, &r.ok) - idle;
    return r;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

} // namespace

// ---------------------------------------------------------------- headers

struct HostileHeader {
    const char* name;
    std::vector<std::string> cards;
    const char* reason;
};

class ReadHostileHeader : public ::testing::TestWithParam<HostileHeader> {};

// The same refusal from a .fits name, from an unknown extension (tried as
// FITS, then as SBIG) and from the gzip-compressed file; never a crash.
TEST_P(ReadHostileHeader, RefusedWithTheReasonByEveryPath) {
    const HostileHeader& c = GetParam();
    Scratch dir;
    const std::string bytes = fitsBytes(c.cards, 8);
    for (const char* name : {"x.fits", "x.dat"})
        WriteBytes(dir.Path(name), bytes);
    writeGzip(dir.Path("x.fits.gz"), {bytes});
    for (const char* name : {"x.fits", "x.dat", "x.fits.gz"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.Path(name);
        const std::string message = refusal([&] {
            CCDFile doc;
            doc.Open(path, cftUnknown);
        });
        EXPECT_THAT(message, HasSubstr("\"" + path + "\""));
        EXPECT_THAT(message, HasSubstr(c.reason));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadHostileHeader,
    ::testing::Values(
        HostileHeader{"naxis_104", axes(104), "NAXIS = 104: images of more than 99 axes are not read"},
        HostileHeader{"naxis_999", axes(999), "NAXIS = 999: images of more than 99 axes are not read"},
        HostileHeader{"naxis_cards_missing",
                      {valueCard("SIMPLE", "T"), valueCard("BITPIX", "8"), valueCard("NAXIS", "104")},
                      "NAXIS = 104"},
        HostileHeader{"naxis3_missing",
                      {valueCard("SIMPLE", "T"), valueCard("BITPIX", "8"), valueCard("NAXIS", "3"),
                       valueCard("NAXIS1", "2"), valueCard("NAXIS2", "2")},
                      "no valid NAXIS3 card after NAXIS"},
        HostileHeader{"bitpix_7", axes(2, 7), "no valid BITPIX card"}),
    [](const auto& info) { return std::string(info.param.name); });

// NAXIS 1000 is built by hand: the table's generator would write its axes.
TEST(ReadFitsHostile, NaxisBeyondTheStandardIsNoValidNaxis) {
    Scratch dir;
    const std::string path = dir.Path("n.fits");
    WriteBytes(path, fitsBytes({valueCard("SIMPLE", "T"), valueCard("BITPIX", "8"), valueCard("NAXIS", "1000")}, 8));
    CCDFile doc;
    EXPECT_THAT(refusal([&] { doc.ReadFITS(path); }), HasSubstr("no valid NAXIS card"));
}

// The file without an END card: only its first block, no END anywhere.
TEST(ReadFitsHostile, HeaderWithoutEndIsRefused) {
    Scratch dir;
    const std::string path = dir.Path("noend.fits");
    std::string h;
    for (const std::string& c : axes(2))
        h += c;
    h.resize(2880 * 2, ' ');
    WriteBytes(path, h);
    CCDFile doc;
    EXPECT_THAT(refusal([&] { doc.ReadFITS(path); }), HasSubstr("the header ends before its END card"));
}

// vexi-probe dies of no signal on the file that killed CFITSIO's open.
TEST(ReadFitsHostile, ProbeRefusesAHundredAndFourAxes) {
    Scratch dir;
    const std::string path = dir.Path("naxis104.fit");
    WriteBytes(path, fitsBytes(axes(104), 8));
    const ProcessResult r = files_test::Run(VEXI_PROBE, {"info", path});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr("NAXIS = 104"));
}

// ---------------------------------------------------------------- scaling keys

struct ScalingCase {
    const char* name;
    const char* keyword;
    const char* value;
};

class ReadScalingKey : public ::testing::TestWithParam<ScalingCase> {};

TEST_P(ReadScalingKey, NotAFiniteNumberIsAnOpenError) {
    const ScalingCase& c = GetParam();
    Scratch dir;
    const std::string path = dir.Path("s.fits");
    std::vector<std::string> cards = axes(2, 16);
    cards.push_back(valueCard(c.keyword, c.value));
    WriteBytes(path, fitsBytes(cards, 8));
    CCDFile doc;
    EXPECT_THAT(refusal([&] { doc.ReadFITS(path); }),
                HasSubstr(std::string(c.keyword) + " = " + c.value + " is not a finite number"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadScalingKey,
                         ::testing::Values(ScalingCase{"bscale_1e400", "BSCALE", "1E400"},
                                           ScalingCase{"bscale_nan", "BSCALE", "NAN"},
                                           ScalingCase{"bscale_inf", "BSCALE", "-inf"},
                                           ScalingCase{"bscale_text", "BSCALE", "'one'"},
                                           ScalingCase{"bscale_letters", "BSCALE", "ABC"},
                                           ScalingCase{"bzero_1d999", "BZERO", "1D999"},
                                           ScalingCase{"bzero_nan", "BZERO", "nan"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- long strings

namespace {

// n long strings over three cards each; keyword i repeats every `distinct`.
std::string longStringHeader(int n, int distinct, int width = 100) {
    std::vector<std::string> cards = axes(2);
    for (int i = 0; i < n; ++i) {
        std::string k = "LS" + std::to_string(i % distinct);
        k.resize(8, ' ');
        const std::string tag = std::to_string(i);
        cards.push_back(card(k + "= 'first part of " + tag + "&'"));
        cards.push_back(card("CONTINUE  '" + std::string(static_cast<std::size_t>(width - 40), 'x') + "&'"));
        cards.push_back(card("CONTINUE  'end " + tag + "'"));
    }
    return fitsBytes(cards, 4);
}

} // namespace

// Each long string gets its own text, also where keywords repeat: the
// CONTINUE cards are the ones after it, not those of a namesake.
TEST(ReadFitsHostile, LongStringsAreJoinedFromTheirOwnCards) {
    Scratch dir;
    const std::string path = dir.Path("ls.fits");
    WriteBytes(path, longStringHeader(50, 7));
    CCDFile doc;
    ASSERT_TRUE(doc.ReadFITS(path));
    int seen = 0;
    for (const auto& c : doc.header->cards) {
        if (c->keyword.rfind("LS", 0) != 0) continue;
        const std::string tag = std::to_string(seen);
        EXPECT_EQ(c->value, "first part of " + tag + std::string(60, 'x') + "end " + tag) << c->keyword;
        ++seen;
    }
    EXPECT_EQ(seen, 50);
    EXPECT_EQ(doc.header->Find("CONTINUE"), nullptr);
}

// Only a hang guard: 16000 long strings took close to a minute when each was
// looked up by name; read in one pass they take well under a second (the
// figures are in bench/).
TEST(ReadFitsHostile, SixteenThousandLongStringsDoNotHang) {
    Scratch dir;
    const std::string path = dir.Path("many.fits");
    WriteBytes(path, longStringHeader(16000, 16000));
    CCDFile doc;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(doc.ReadFITS(path));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 30.0);
    EXPECT_NE(doc.header->Find("LS15999"), nullptr);
}

// ---------------------------------------------------------------- memory and size

// A 4096 x 4096 float frame gzipped to a few hundred KB costs the image and
// a bounded buffer, not the inflated file besides: measured in a child.
TEST(ReadFitsHostile, GzipFileCostsTheImageAndABoundedBuffer) {
    if (kSanitized) GTEST_SKIP() << "resident memory means nothing under a sanitizer";
    Scratch dir;
    const std::string path = dir.Path("big.fits.gz");
    {
        const std::string bytes = fitsBytes(axes(2, -32, 4096, 4096), std::size_t(4096) * 4096 * 4);
        // Header in one member, the data split over two more.
        const std::size_t h = 2880, half = (bytes.size() - h) / 2;
        writeGzip(path, {bytes.substr(0, h), bytes.substr(h, half), bytes.substr(h + half)});
    }
    const double imageMB = 4096.0 * 4096 * 4 / (1 << 20);
    const ChildRun r = peakGrowth([&] {
        CCDFile doc;
        return doc.ReadFITS(path) && doc.data->Width() == 4096 && doc.data->max == 0.0f;
    });
    EXPECT_TRUE(r.ok);
    std::printf("peak resident growth %.1f MB for a %.0f MB image\n", r.peakGrowthMB, imageMB);
    EXPECT_LT(r.peakGrowthMB, imageMB + 24) << "peak growth " << r.peakGrowthMB << " MB for a " << imageMB
                                             << " MB image";
}

// A 2880-byte header claiming 20480 x 20480 floats is refused from its size,
// before anything is allocated: a child with too little address space for
// the image gets the size reason, not a memory failure.
TEST(ReadFitsHostile, ShortPlainFileIsRefusedBeforeAllocating) {
    Scratch dir;
    const std::string path = dir.Path("short.fits");
    WriteBytes(path, fitsBytes(axes(2, -32, 20480, 20480), 0).substr(0, 2880));
    CCDFile doc;
    EXPECT_THAT(refusal([&] { doc.ReadFITS(path); }),
                HasSubstr("the file holds 2880 bytes, fewer than the 1677724480 bytes of header and data"));
    if (kSanitized) return; // the sanitizers reserve address space of their own
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        rlimit as{};
        getrlimit(RLIMIT_AS, &as);
        // Room for the program, not for 1.6 GB more.
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (!statm || std::fscanf(statm, "%lu", &pages) != 1) _exit(3);
        std::fclose(statm);
        as.rlim_cur = pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) + (512ul << 20);
        setrlimit(RLIMIT_AS, &as);
        CCDFile child;
        const std::string m = refusal([&] { child.ReadFITS(path); });
        if (write(pipeFd[1], m.data(), m.size()) < 0) _exit(4);
        _exit(0);
    }
    close(pipeFd[1]);
    std::string got;
    char buf[512];
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<std::size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_THAT(got, HasSubstr("fewer than the 1677724480 bytes"));
}

// A compressed file far too small for the image it declares is refused
// before the image is allocated; an honest one opens.
TEST(ReadFitsHostile, CompressedFileTooSmallForItsImageIsRefused) {
    Scratch dir;
    const std::string path = dir.Path("tiny.fits.gz");
    writeGzip(path, {fitsBytes(axes(2, -64, 20480, 20480), 0).substr(0, 2880)});
    CCDFile doc;
    EXPECT_THAT(refusal([&] { doc.ReadFITS(path); }), HasSubstr("the compressed file is damaged"));

    const std::string shortData = dir.Path("short.fits.gz");
    writeGzip(shortData, {fitsBytes(axes(2, 16, 100, 100), 100)});
    EXPECT_THAT(refusal([&] {
                    CCDFile d;
                    d.ReadFITS(shortData);
                }),
                HasSubstr("the file ends before its data"));
}
