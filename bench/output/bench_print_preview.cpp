// The print preview's step on a 4096 x 4096 picture (a scale, margin or
// orientation change: record the page again and paint it once), and its
// repaint, beside their peer in the same run: one plain QImage::scaled of
// the picture to the size the preview shows it at. The old way (the picture
// recorded into the page's drawing and replayed) is listed for reference.
#include "PagePrinter.h"
#include "PrintPreviewDlg.h"

#include <QApplication>
#include <QPainter>
#include <QPicture>
#include <QPrinter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kSide = 4096;

const QImage& picture() {
    static const QImage image = [] {
        QImage img(kSide, kSide, QImage::Format_BGR888);
        uchar* bits = img.bits();
        for (int y = 0; y < kSide; ++y) {
            uchar* row = bits + qsizetype(y) * img.bytesPerLine();
            for (int x = 0; x < kSide * 3; ++x) row[x] = uchar((x * 7 + y * 13) & 255);
        }
        return img;
    }();
    return image;
}

struct Preview {
    Preview() {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(600);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        pp = std::make_unique<TPagePrinter>(printer);
        pp->ShowProgress = false;
        pp->SetZoomPercent(33);
        pp->resize(640, 520);
        for (auto set : {&TPagePrinter::SetMarginLeft, &TPagePrinter::SetMarginRight, &TPagePrinter::SetMarginTop,
                         &TPagePrinter::SetMarginBottom})
            ((*pp).*set)(0.25);
    }
    void record(double scale) {
        pp->BeginDoc();
        pp->DrawImage(TPrintPreviewDlg::Destination(pp->PageOrigin(), picture().size(), scale), picture());
        pp->EndDoc();
    }
    // The picture's size in the preview at this scale.
    QSize shown(double scale) const {
        const double factor = pp->logicalDpiX() * pp->ZoomPercent() / 100.0 / printer.resolution();
        return QSize(int(kSide * scale * factor + 0.5), int(kSide * scale * factor + 0.5));
    }
    QPrinter printer{QPrinter::HighResolution};
    std::unique_ptr<TPagePrinter> pp;
};

void BM_PreviewStep(benchmark::State& state) {
    Preview p;
    double scale = 1.0;
    for (auto _ : state) {
        scale = scale == 1.0 ? 1.05 : 1.0;
        p.record(scale);
        const QPixmap shot = p.pp->grab();
        benchmark::DoNotOptimize(shot.cacheKey());
    }
    state.SetLabel("record + paint, 4096^2 at 33 %");
}
BENCHMARK(BM_PreviewStep)->Unit(benchmark::kMillisecond);

void BM_PreviewRepaint(benchmark::State& state) {
    Preview p;
    p.record(1.0);
    p.pp->grab();
    for (auto _ : state) {
        const QPixmap shot = p.pp->grab();
        benchmark::DoNotOptimize(shot.cacheKey());
    }
}
BENCHMARK(BM_PreviewRepaint)->Unit(benchmark::kMillisecond);

void BM_PeerScaled(benchmark::State& state) {
    Preview p;
    const QSize size = p.shown(1.0);
    for (auto _ : state) {
        const QImage scaled = picture().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(scaled.constBits());
    }
    state.SetLabel(QStringLiteral("QImage::scaled to %1 x %2").arg(size.width()).arg(size.height()).toStdString());
}
BENCHMARK(BM_PeerScaled)->Unit(benchmark::kMillisecond);

void BM_ReferenceRecordedIntoPicture(benchmark::State& state) {
    Preview p;
    const QSize size = p.shown(1.0);
    QImage out(size, QImage::Format_RGB32);
    for (auto _ : state) {
        QPicture page;
        {
            QPainter rec(&page);
            rec.drawImage(QRect(0, 0, kSide, kSide), picture());
        }
        QPainter play(&out);
        play.scale(double(size.width()) / kSide, double(size.height()) / kSide);
        play.drawPicture(0, 0, page);
    }
    state.SetLabel("the picture inside a QPicture, record + replay");
}
BENCHMARK(BM_ReferenceRecordedIntoPicture)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
