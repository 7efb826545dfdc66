#include "parallel.h"
#include "threads.h"
#include "vexm5.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace vexm5;

TEST(Vexm5Image, AllocateGivesContiguousRowsOfTheRightKind) {
    struct Case {
        int w, h, channels;
        Depth depth;
        std::size_t rowBytes;
    } cases[] = {
        {1, 1, 1, Depth::F32, 4},
        {37, 5, 1, Depth::F32, 148},
        {37, 5, 3, Depth::U8, 111}, // no padding: rows are exactly w * 3 bytes
        {1024, 3, 3, Depth::U8, 3072},
    };
    for (const Case& c : cases) {
        auto img = allocate(c.w, c.h, c.channels, c.depth, true, 3.0);
        EXPECT_EQ(img->rowBytes(), c.rowBytes) << c.w << "x" << c.h;
        EXPECT_EQ(img->sizeBytes(), c.rowBytes * static_cast<std::size_t>(c.h));
        EXPECT_EQ(img->rowU8(c.h - 1), img->data() + c.rowBytes * static_cast<std::size_t>(c.h - 1));
        if (c.depth == Depth::F32)
            EXPECT_EQ(img->rowF(c.h - 1)[c.w - 1], 3.0f);
        else
            EXPECT_EQ(img->rowU8(c.h - 1)[c.rowBytes - 1], 3);
    }
}

TEST(Vexm5Image, BadSizesThrowInsteadOfEndingTheProcess) {
    for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-5, 10}, {MaxSide + 1, 1}})
        EXPECT_THROW(allocateFP(w, h, false), Error) << w << "x" << h;
    EXPECT_THROW(allocate(4, 4, 0, Depth::U8, false), Error);
}

TEST(Vexm5Image, HugeBufferIsUsable) {
    // Large enough to take the huge-page path.
    auto img = allocateFP(2048, 1024, true, -1.5f);
    EXPECT_EQ(img->pixelsF()[2048 * 1024 - 1], -1.5f);
}

TEST(Vexm5Image, CloneIsDeepAndKeepsRoiAndBorders) {
    auto a = allocateFP(8, 4, true, 1.0f);
    a->setROI(createROI(0, 1, 2, 3, 2));
    a->setBorderMode(BorderMode::Constant, SideLeft | SideTop, 9.0f);
    auto b = clone(*a);
    a->rowF(0)[0] = 5.0f;
    EXPECT_EQ(b->rowF(0)[0], 1.0f);
    ASSERT_NE(b->roi(), nullptr);
    EXPECT_EQ(b->roi()->xOffset, 1);
    EXPECT_EQ(b->roi()->height, 2);
    EXPECT_EQ(b->borderMode(SideLeft), BorderMode::Constant);
    EXPECT_EQ(b->borderMode(SideRight), BorderMode::Replicate);
    EXPECT_EQ(b->borderValue(), 9.0f);
}

TEST(Vexm5MinMax, SkipsNonFiniteAndHonoursRoi) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto img = allocateFP(5, 300, true, 2.0f);
    img->rowF(0)[0] = nan;
    img->rowF(1)[1] = inf;
    img->rowF(2)[2] = -inf;
    img->rowF(299)[4] = -7.0f;
    img->rowF(150)[3] = 11.0f;
    float mn = 0, mx = 0;
    minMaxFP(*img, &mn, &mx);
    EXPECT_EQ(mn, -7.0f);
    EXPECT_EQ(mx, 11.0f);

    img->setROI(createROI(0, 0, 0, 3, 3));
    minMaxFP(*img, &mn, &mx);
    EXPECT_EQ(mn, 2.0f);
    EXPECT_EQ(mx, 2.0f);

    // A region reaching past the image is clipped, not read past the end.
    img->setROI(createROI(0, 3, 290, 100, 100));
    minMaxFP(*img, &mn, &mx);
    EXPECT_EQ(mn, -7.0f);
    EXPECT_EQ(mx, 2.0f);
}

TEST(Vexm5MinMax, AllBlankGivesZeroAndBytesAreRefused) {
    auto img = allocateFP(3, 3, true, std::numeric_limits<float>::quiet_NaN());
    float mn = 1, mx = 1;
    minMaxFP(*img, &mn, &mx);
    EXPECT_EQ(mn, 0.0f);
    EXPECT_EQ(mx, 0.0f);
    auto bgr = allocateBGR(3, 3, true);
    EXPECT_THROW(minMaxFP(*bgr, &mn, &mx), Error);
}

TEST(Vexm5Parallel, EveryRowVisitedExactlyOnce) {
    for (int rows : {0, 1, 15, 16, 17, 1000, 4097}) {
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(rows));
        parallelRows(rows, [&](int b, int e) {
            for (int y = b; y < e; ++y) seen[static_cast<std::size_t>(y)]++;
        });
        for (int y = 0; y < rows; ++y) ASSERT_EQ(seen[static_cast<std::size_t>(y)].load(), 1) << rows;
    }
}

TEST(Vexm5Parallel, AnErrorInABodyReachesTheCallerAsTheProgramsException) {
    // Thrown from whichever worker runs row 700; without the hand-over it
    // would leave a worker thread and end the process.
    const auto run = [] {
        parallelRows(
            4096,
            [](int b, int e) {
                if (b <= 700 && 700 < e) throw Error("row 700 failed");
            },
            1);
    };
    try {
        run();
        FAIL() << "no error arrived";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "row 700 failed");
    }
}

TEST(Vexm5Threads, VexiThreadsSetsThePoolWhenItHoldsAWholeNumber) {
    const char* was = std::getenv("VEXI_THREADS");
    const std::string saved = was ? was : "";
    const int threads = threadCount();
    struct Case {
        const char* value;
        int setting; // 0: no setting, the pool keeps its count
    } cases[] = {{"3", 3}, {"1", 1}, {"2000", 1024}, {"0", 0}, {"-2", 0}, {"four", 0}, {"4x", 0}, {"", 0}};
    for (const Case& c : cases) {
        setenv("VEXI_THREADS", c.value, 1);
        EXPECT_EQ(threadSetting(), c.setting) << '"' << c.value << '"';
        if (c.setting == 0 || c.setting > 8) continue;
        setThreadCount(threads);
        EXPECT_EQ(applyThreadSetting(), c.setting) << '"' << c.value << '"';
        EXPECT_EQ(threadCount(), c.setting);
    }
    setenv("VEXI_THREADS", "nonsense", 1);
    setThreadCount(2);
    EXPECT_EQ(applyThreadSetting(), 2) << "a malformed value leaves the count alone";
    setThreadCount(threads);
    if (was)
        setenv("VEXI_THREADS", saved.c_str(), 1);
    else
        unsetenv("VEXI_THREADS");
}
