#include "ContourDlg.h"

#include "Main.h"
#include "PlotFrame.h"

#include <QCheckBox>
#include <QColor>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

#include <algorithm>

void ContourCanvas::Trace(int count) {
    const int n = Side();
    std::vector<ContourSegment> scratch;
    Levels.clear();
    if (Values.size() != static_cast<std::size_t>(n) * n || n < 2) return;
    const auto [lo, hi] = std::minmax_element(Values.begin(), Values.end());
    for (double level : ContourLevels(*lo, *hi, count)) {
        scratch.clear();
        TraceContour(Values.data(), n, n, level, scratch);
        Levels.push_back({level, scratch});
    }
}

void ContourCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int n = Side();
    const QRectF area = PlotFrame::Draw(p, rect(), Title, ShowAxes, CentreX - Radius, CentreX + Radius,
                                        CentreY - Radius, CentreY + Radius, QStringLiteral("X"), QStringLiteral("Y"),
                                        true);
    if (n < 2 || Levels.empty()) return;
    const double sx = area.width() / (n - 1), sy = area.height() / (n - 1);
    p.setClipRect(area);
    const int count = static_cast<int>(Levels.size());
    for (int i = 0; i < count; ++i) {
        // Low levels blue, high levels red, over 256 steps of hue.
        const int step = count > 1 ? i * 255 / (count - 1) : 255;
        p.setPen(QPen(QColor::fromHsv(240 - step * 240 / 255, 255, 210), 1.2));
        for (const ContourSegment& s : Levels[i].segments)
            p.drawLine(QPointF(area.left() + s.x0 * sx, area.top() + s.y0 * sy),
                       QPointF(area.left() + s.x1 * sx, area.top() + s.y1 * sy));
    }
}

TContourDlg::TContourDlg(QWidget* owner)
    : TPatchPlotDlg(owner, QStringLiteral("Contour Plot"), QStringLiteral("Contour Plot"), 16, 256,
                    new ContourCanvas) {
    setObjectName(QStringLiteral("ContourDlg"));
    SetHelpContext(HelpContextId);
    ContourLevels = new QLineEdit(QStringLiteral("32"));
    ContourLevels->setObjectName(QStringLiteral("ContourLevels"));
    addField(QStringLiteral("Contour levels:"), ContourLevels);
    Fixed->setText(QStringLiteral("Fixed cursor"));
    // The first size and place; a stored placement replaces both.
    resize(501, 301);
    CentreOnScreen();
    SetPlacementSection(QStringLiteral("Windows\\\\Contour"));
}

void TContourDlg::valuesChanged() { Graph()->Trace(FieldValue(ContourLevels, 256)); }

TContourDlg* ContourDlg() {
    static QPointer<TContourDlg> form;
    if (!form) form = new TContourDlg(MainForm);
    return form;
}

void AnalyzeContourPlotExecute() {
    TContourDlg* form = ContourDlg();
    form->show();
    form->raise();
}
