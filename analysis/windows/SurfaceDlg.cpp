#include "SurfaceDlg.h"

#include "Main.h"
#include "PlotFrame.h"

#include <QCheckBox>
#include <QColor>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

std::vector<SurfaceCanvas::Quad> SurfaceCanvas::Mesh(const QRectF& area) const {
    std::vector<Quad> quads;
    const int n = Side();
    if (n < 2 || Values.size() != static_cast<std::size_t>(n) * n) return quads;
    const auto [lowest, highest] = std::minmax_element(Values.begin(), Values.end());
    // Plain copies: clang 14 cannot capture a structured binding in a lambda.
    const double low = *lowest, high = *highest;
    const double range = high > low ? high - low : 1.0;
    const double e = Elevation * M_PI / 180.0;
    const double ce = std::cos(e), se = std::sin(e);
    // Unit coordinates: x across, back from -1 (front row) to 1 (back row),
    // height 0..1; the screen's up is height * cos e + back * sin e.
    const double upMin = -se, upMax = ce + se;
    const double scaleX = area.width() / 2.0;
    const double scaleY = area.height() / (upMax - upMin);
    auto project = [&](int i, int j) {
        const double x = (2.0 * j) / (n - 1) - 1.0;
        const double back = 1.0 - (2.0 * i) / (n - 1);
        const double h = (Values[static_cast<std::size_t>(i) * n + j] - low) / range;
        const double up = h * ce + back * se;
        return QPointF(area.left() + (x + 1.0) * scaleX, area.bottom() - (up - upMin) * scaleY);
    };
    quads.reserve(static_cast<std::size_t>(n - 1) * (n - 1));
    // Row 0 of the patch is the farthest: drawn first.
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            const std::size_t k = static_cast<std::size_t>(i) * n + j;
            const double mean = (Values[k] + Values[k + 1] + Values[k + n] + Values[k + n + 1]) * 0.25;
            quads.push_back({QPolygonF({project(i, j), project(i, j + 1), project(i + 1, j + 1), project(i + 1, j)}),
                             (mean - low) / range});
        }
    return quads;
}

void SurfaceCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    double lo = 0, hi = 1;
    if (!Values.empty()) {
        const auto [a, b] = std::minmax_element(Values.begin(), Values.end());
        lo = *a;
        hi = *b > *a ? *b : *a + 1;
    }
    const QRectF area = PlotFrame::Draw(p, rect(), Title, ShowAxes, CentreX - Radius, CentreX + Radius, lo, hi,
                                        QStringLiteral("X"), QStringLiteral("Z  "), false);
    const std::vector<Quad> quads = Mesh(area.adjusted(4, 4, -4, -4));
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const Quad& q : quads) {
        // A smooth palette of 256 steps from blue (low) to red (high).
        const int step = std::clamp(static_cast<int>(q.height * 255.0 + 0.5), 0, 255);
        const QColor fill = QColor::fromHsv(240 - step * 240 / 255, 200, 235);
        p.setBrush(fill);
        p.setPen(QPen(fill.darker(140), 0));
        p.drawPolygon(q.corners);
    }
}

TSurfaceDlg::TSurfaceDlg(QWidget* owner)
    : TPatchPlotDlg(owner, QStringLiteral("Surface Plot"), QStringLiteral("Surface Plot"), 32, 64,
                    new SurfaceCanvas) {
    setObjectName(QStringLiteral("SurfaceDlg"));
    SetHelpContext(HelpContextId);
    Fixed->setText(QStringLiteral("Fixed"));
    // The first size and place; a stored placement replaces both.
    resize(500, 300);
    CentreOnScreen();
    SetPlacementSection(QStringLiteral("Windows\\\\Surface"));
}

TSurfaceDlg* SurfaceDlg() {
    static QPointer<TSurfaceDlg> form;
    if (!form) form = new TSurfaceDlg(MainForm);
    return form;
}

void AnalyzeSurfacePlotExecute() {
    TSurfaceDlg* form = SurfaceDlg();
    form->show();
    form->raise();
}
