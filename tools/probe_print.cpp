// vexi-probe's `print`: an image printed to a PDF file the way File > Print
// sends it (the picture as the image window displays it, from the preview's
// margins, Scale printer dots a pixel, copies sent again and again), so the
// output can be checked from the outside.
#include "probe.h"

#include "CCDFile.h"
#include "CCDRender.h"
#include "Exception.h"
#include "PageSheets.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kUsage = "print IMAGE OUT.pdf [--scale S] [--dpi D] [--copies N] [--collate]";

template <typename T> std::optional<T> parse(const std::string& text) {
    T v{};
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

// The displayed 24-bit picture: a colour picture as it is, a gray document
// rendered with its stored display settings.
QImage displayed(const std::string& path) {
    if (std::optional<probe::Picture> pic = probe::ReadPicture(path)) return pic->image;
    const auto doc = probe::OpenDocument(path);
    const CCDRender renderer;
    QImage view;
    renderer.Render(doc.get(), 0, 0, &view);
    if (view.isNull()) throw Exception("The image could not be rendered.");
    return view;
}

int print(const std::vector<std::string>& args) {
    std::vector<std::string> names;
    double scale = 1.0;
    int dpi = 600, copies = 1;
    bool collate = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--collate") {
            collate = true;
            continue;
        }
        if (!a.starts_with("--")) {
            names.push_back(a);
            continue;
        }
        if (i + 1 >= args.size()) {
            std::cerr << "vexi-probe: " << a << " wants a value\n";
            return 2;
        }
        const std::string& v = args[++i];
        // The preview's ranges: Scale 0.1 to 10, Copies 1 to 1000.
        if (a == "--scale") {
            const auto s = parse<double>(v);
            if (!s || !(*s >= 0.1 && *s <= 10.0)) {
                std::cerr << "vexi-probe: --scale wants 0.1 to 10, not \"" << v << "\"\n";
                return 2;
            }
            scale = *s;
        } else if (a == "--dpi") {
            const auto d = parse<int>(v);
            if (!d || *d < 72 || *d > 4800) {
                std::cerr << "vexi-probe: --dpi wants 72 to 4800, not \"" << v << "\"\n";
                return 2;
            }
            dpi = *d;
        } else if (a == "--copies") {
            const auto c = parse<int>(v);
            if (!c || *c < 1 || *c > 1000) {
                std::cerr << "vexi-probe: --copies wants 1 to 1000, not \"" << v << "\"\n";
                return 2;
            }
            copies = *c;
        } else {
            std::cerr << "vexi-probe: unknown option \"" << a << "\"\n";
            return 2;
        }
    }
    if (names.size() != 2) {
        std::cerr << "usage: vexi-probe " << kUsage << '\n';
        return 2;
    }
    // Fonts and painting want a GUI application; no window is opened.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vexi-probe";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
    if (!QGuiApplication::instance()) app = std::make_unique<QGuiApplication>(argc, argv);

    const QImage picture = displayed(names[0]);
    // One page as the preview records it: the picture from the margins,
    // counted from the border a PDF keeps free.
    PageLayers page(1);
    const int margin = int(std::lround((kPreviewMarginInches - kPdfGutterInches) * dpi));
    page[0].Image = picture;
    page[0].Target = PictureDestination(QPoint(margin, margin), picture.size(), scale);

    QSaveFile out(QString::fromStdString(names[1]));
    if (!out.open(QIODevice::WriteOnly)) throw Exception("Error writing file.");
    {
        QPdfWriter pdf(&out);
        pdf.setResolution(dpi);
        const double g = kPdfGutterInches;
        pdf.setPageLayout(QPageLayout(DefaultPaper(), QPageLayout::Portrait, QMarginsF(g, g, g, g), QPageLayout::Inch));
        QPainter painter;
        if (!painter.begin(&pdf)) throw Exception("Error writing file.");
        const auto sheets = SheetOrder(1, 0, 0, copies, collate);
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            if (i > 0) pdf.newPage();
            ReplayPage(painter, page);
        }
        painter.end();
    }
    if (!out.commit()) throw Exception("Error writing file.");
    std::cout << "sheets: " << copies << '\n'
              << "picture: " << picture.width() << " x " << picture.height() << '\n'
              << "dots: " << page[0].Target.width() << " x " << page[0].Target.height() << " at " << dpi << " dpi\n";
    return 0;
}

void registerAll() { probe::AddCommand({"print", kUsage, print}); }
const probe::Registrar registrar(registerAll);

} // namespace
