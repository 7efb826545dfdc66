#include "StatusPanels.h"

#include <QLabel>
#include <QStatusBar>

namespace {

QString fixed2(double v) { return QString::number(v, 'f', 2); }

} // namespace

TStatusPanels::TStatusPanels(QStatusBar* bar) {
    struct PanelDef {
        const char* hint;
        int width;
    } panels[Count] = {{"Messages", 180},  {"Cursor X", 60},   {"Cursor Y", 60},
                      {"Cursor Z", 120}, {"Zoom Level", 120}, {"Region of Interest", 240}};
    for (int i = 0; i < Count; ++i) {
        auto* l = new QLabel(bar);
        l->setObjectName(QStringLiteral("Panel%1").arg(i));
        l->setToolTip(QString::fromUtf8(panels[i].hint));
        l->setMinimumWidth(panels[i].width);
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        if (i == 0)
            bar->addWidget(l, 1);
        else
            bar->addPermanentWidget(l);
        panels_[i] = l;
    }
}

QString TStatusPanels::RegionText(const TRect& s) {
    return QStringLiteral(" Region = (%1,%2) to (%3,%4) = (%5 x %6)")
        .arg(s.left)
        .arg(s.top)
        .arg(s.right - 1)
        .arg(s.bottom - 1)
        .arg(s.right - s.left)
        .arg(s.bottom - s.top);
}

void TStatusPanels::showCursor(int x, int y, double zoom, const TRect& selection) {
    panels_[1]->setText(QStringLiteral(" X = ") + QString::number(x));
    panels_[2]->setText(QStringLiteral(" Y = ") + QString::number(y));
    panels_[4]->setText(QStringLiteral(" Zoom = ") + fixed2(zoom) + QLatin1Char('%'));
    ShowRegion(selection);
}

void TStatusPanels::ShowGray(int x, int y, float value, double zoom, const TRect& selection) {
    showCursor(x, y, zoom, selection);
    panels_[3]->setText(QStringLiteral(" Z = ") + fixed2(value));
}

void TStatusPanels::ShowColor(int x, int y, int red, int green, int blue, double zoom, const TRect& selection) {
    showCursor(x, y, zoom, selection);
    panels_[3]->setText(QStringLiteral(" RGB = (%1,%2,%3)").arg(red).arg(green).arg(blue));
}

void TStatusPanels::ShowRegion(const TRect& selection) { panels_[5]->setText(RegionText(selection)); }

void TStatusPanels::Clear() {
    for (int i = 1; i < Count; ++i) panels_[i]->clear();
}
