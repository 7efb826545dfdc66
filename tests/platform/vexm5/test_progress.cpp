// The progress and cancel hook of the row loops, and the banded separable
// convolution that lets a large blur see a cancel.
#include "filter.h"
#include "parallel.h"
#include "progress.h"
#include "vexm5.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

using namespace vexm5;

namespace {

TEST(Vexm5Progress, RowLoopsReportTheirRowsWithinTheStep) {
    const struct {
        int steps, step;
        double expected; // after one whole loop
    } cases[] = {{1, 0, 1.0}, {4, 0, 0.25}, {4, 2, 0.75}, {3, 5, 1.0}};
    for (const auto& c : cases) {
        Progress p;
        p.setSteps(c.steps);
        p.setStep(c.step);
        ProgressScope scope(&p);
        parallelRows(1000, [](int, int) {}, 1);
        EXPECT_NEAR(p.fraction(), c.expected, 1e-9) << c.steps << " steps, step " << c.step;
    }
    Progress p;
    {
        ProgressScope scope(&p);
        parallelRows(4000, [](int, int) {}, 1);
        parallelRows(10, [](int, int) {}, 1); // a short loop after a long one
    }
    EXPECT_NEAR(p.fraction(), 1.0, 1e-9) << "the bar never goes back within a step";
    // Unbound, the loop reports nowhere.
    parallelRows(1000, [](int, int) {}, 1);
    EXPECT_NEAR(p.fraction(), 1.0, 1e-9);
}

TEST(Vexm5Progress, ACancelEndsTheLoopOnTheCallersThread) {
    for (int minRows : {1, 100000}) { // shared over threads, and inline
        Progress p;
        std::atomic<int> blocks{0};
        p.afterBlock = [&] {
            if (++blocks == 1) p.cancel();
        };
        ProgressScope scope(&p);
        std::atomic<int> rows{0};
        bool cancelled = false;
        try {
            parallelRows(4096, [&](int b, int e) { rows += e - b; }, minRows);
        } catch (const Cancelled&) {
            cancelled = true;
        } catch (const std::exception&) {
            FAIL() << "a cancel must not look like an error";
        }
        EXPECT_TRUE(cancelled) << minRows;
        // The next loop of the same command does not start.
        rows = 0;
        EXPECT_THROW(parallelRows(16, [&](int b, int e) { rows += e - b; }), Cancelled);
        EXPECT_EQ(rows.load(), 0);
    }
    static_assert(!std::is_base_of_v<Exception, Cancelled>, "no error box for a cancel");
}

// The banded blur gives the rows one whole-image call gives, for a small and
// a large kernel and any thread count.
TEST(Vexm5Progress, BandedSeparableConvolutionEqualsOneWholeCall) {
    const int w = 301, h = 517;
    auto src = allocateFP(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) src->rowF(y)[x] = std::sin(0.37f * x) * 1000.0f + float((x * 7 + y * 13) % 101);
    for (int n : {3, 31, 201}) {
        std::vector<float> k(static_cast<std::size_t>(n));
        double sum = 0;
        for (int i = 0; i < n; ++i) sum += k[static_cast<std::size_t>(i)] = float(std::exp(-0.5 * std::pow((i - n / 2) / (n / 6.0), 2)));
        for (float& v : k) v = float(v / sum);
        cv::Mat in(h, w, CV_32FC1, src->data(), src->rowBytes());
        cv::Mat expected;
        cv::sepFilter2D(in, expected, CV_32F, cv::Mat(1, n, CV_32FC1, k.data()), cv::Mat(n, 1, CV_32FC1, k.data()),
                        cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
        const int threads = cv::getNumThreads();
        for (int t : {1, 3, threads}) {
            cv::setNumThreads(t);
            auto dst = allocateFP(w, h, true);
            convolveSepFP(*src, *dst, k.data(), n, k.data(), n);
            for (int y = 0; y < h; ++y)
                ASSERT_EQ(std::memcmp(dst->rowF(y), expected.ptr<float>(y), sizeof(float) * w), 0)
                    << "kernel " << n << ", " << t << " threads, row " << y;
        }
        cv::setNumThreads(threads);
    }
}

} // namespace
