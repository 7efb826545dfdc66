#include "MagnifierDlg.h"

#include "CCDFile.h"
#include "ChildWin.h"
#include "Main.h"
#include "RGBImage.h"
#include "VexiImage.h"
#include "vexu.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <fitsio.h>

TZoomGrid::TZoomGrid(QWidget* parent) : QWidget(parent) {
    setFixedSize(Cells * CellSize, Cells * CellSize);
    cells_.fill(Qt::black);
}

void TZoomGrid::SetCells(const std::array<QColor, Cells * Cells>& cells) {
    cells_ = cells;
    update();
}

void TZoomGrid::paintEvent(QPaintEvent*) {
    // Painted from the stored cells, so a repaint keeps the picture.
    QPainter p(this);
    for (int r = 0; r < Cells; ++r)
        for (int c = 0; c < Cells; ++c)
            p.fillRect(c * CellSize, r * CellSize, CellSize, CellSize, Cell(c, r));
    p.setPen(QPen(Qt::red, 0));
    const int W = width(), H = height(), w = CellSize, h = CellSize;
    for (int x : {W / 2 - w / 2, W / 2 + w / 2})
        p.drawLine(x, 0, x, H);
    for (int y : {H / 2 - h / 2, H / 2 + h / 2})
        p.drawLine(0, y, W, y);
}

namespace {

QLabel* label(QVBoxLayout* box, const QString& caption) {
    auto* l = new QLabel(caption);
    box->addWidget(l);
    return l;
}

QString fixed(double v) {
    return QString::number(v, 'f', 3);
}

QString triple(const int v[3]) {
    return QStringLiteral("(%1,%2,%3)").arg(v[2]).arg(v[1]).arg(v[0]);
}

} // namespace

TMagnifierDlg::TMagnifierDlg(QWidget* owner)
    : TToolForm<QWidget>(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName("MagnifierDlg");
    setWindowTitle(tr("Magnifier"));
    SetHelpContext(HelpContextId);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    auto* zoomBox = new QGroupBox(this);
    auto* zoomLayout = new QVBoxLayout(zoomBox);
    ZoomGrid = new TZoomGrid(zoomBox);
    ZoomGrid->setObjectName("ZoomGrid");
    zoomLayout->addWidget(ZoomGrid, 0, Qt::AlignHCenter);
    layout->addWidget(zoomBox);
    auto group = [&](const QString& title) {
        auto* g = new QGroupBox(title, this);
        auto* l = new QVBoxLayout(g);
        l->setSpacing(0);
        layout->addWidget(g);
        return l;
    };
    QVBoxLayout* cursor = group(tr("Cursor position"));
    ZoomX = label(cursor, tr("X:"));
    ZoomY = label(cursor, tr("Y:"));
    ZoomValue = label(cursor, tr("Value:"));
    ZoomRA = label(cursor, tr("RA:"));
    ZoomDec = label(cursor, tr("Dec:"));
    QVBoxLayout* stats = group(tr("Cursor statistics"));
    ZoomRegMin = label(stats, tr("Min:"));
    ZoomRegMax = label(stats, tr("Max:"));
    ZoomRegMean = label(stats, tr("Mean:"));
    ZoomRegMedian = label(stats, tr("Median:"));
    ZoomRegStdDev = label(stats, tr("StdDev:"));
    QVBoxLayout* props = group(tr("Image properties"));
    ZoomImgMin = label(props, tr("Min:"));
    ZoomImgMax = label(props, tr("Max:"));
    ZoomImgWidth = label(props, tr("Width:"));
    ZoomImgHeight = label(props, tr("Height:"));
    ZoomImgObsJD = label(props, tr("Obs JD:"));
    layout->addStretch();
    setMinimumWidth(150);

    if (MainForm) MainForm->RegisterToolForm(this, Mask);
    SetPlacementSection(QStringLiteral("Windows\\\\Magnifier"));
}

TMagnifierDlg::~TMagnifierDlg() {
    if (MainForm) MainForm->RegisterToolForm(this, 0);
}

void TMagnifierDlg::ImageNotify(ImageEvent_t e) {
    if (!isVisible() || e.Code != ieMouseMove || !e.Child) return;
    TMDIChild* w = e.Child;
    const int x = e.X, y = e.Y, x0 = x - 7, y0 = y - 7;

    const QImage& shown = w->Picture();
    std::array<QColor, TZoomGrid::Cells * TZoomGrid::Cells> cells;
    for (int r = 0; r < TZoomGrid::Cells; ++r)
        for (int c = 0; c < TZoomGrid::Cells; ++c) {
            const int px = x0 + c, py = y0 + r;
            cells[static_cast<std::size_t>(r * TZoomGrid::Cells + c)] =
                shown.valid(px, py) ? QColor(shown.pixel(px, py)) : QColor(Qt::black);
        }
    ZoomGrid->SetCells(cells);
    ZoomX->setText(QStringLiteral("X: %1").arg(x));
    ZoomY->setText(QStringLiteral("Y: %1").arg(y));
    const TRect rect{x0, y0, x0 + 15, y0 + 15};

    if (w->IsGray()) {
        CCDFile* doc = w->File.get();
        double mean = 0, median = 0, sd = 0;
        float mn = 0, mx = 0;
        GrayEngine->RegionStatistics(doc, &rect, &mean, &median, &sd, &mn, &mx);
        ZoomValue->setText(QStringLiteral("Value: ") + fixed(doc->data->GetPixel(x, y)));
        QString ra, dec;
        if (!QString::fromStdString(doc->header->GetString("CRVAL1", "")).trimmed().isEmpty()) {
            // CFITSIO counts pixels from 1; a solution whose reference
            // values are 0 (a field at RA 0 or on the equator) is still one.
            const WorldCoordinates& s = doc->wcs;
            double lon = 0, lat = 0;
            int status = 0;
            char type[21] = {};
            const std::string t = s.CoordType();
            std::snprintf(type, sizeof type, "%s", t.c_str());
            ffwldp(x + 1.0, y + 1.0, s.xrefval, s.yrefval, s.xrefpix, s.yrefpix, s.xinc, s.yinc, s.rot, type,
                   &lon, &lat, &status);
            if (status == 0) {
                char text[64] = {};
                _DegToRAStr(lon, text);
                ra = QString::fromLatin1(text);
                _DegToDecStr(lat, text);
                dec = QString::fromLatin1(text);
            }
        }
        ZoomRA->setText(QStringLiteral("RA: ") + ra);
        ZoomDec->setText(QStringLiteral("Dec: ") + dec);
        ZoomRegMin->setText(QStringLiteral("Min: ") + fixed(mn));
        ZoomRegMax->setText(QStringLiteral("Max: ") + fixed(mx));
        ZoomRegMean->setText(QStringLiteral("Mean: ") + fixed(mean));
        ZoomRegMedian->setText(QStringLiteral("Median: ") + fixed(median));
        ZoomRegStdDev->setText(QStringLiteral("StdDev: ") + fixed(sd));
        ZoomImgMin->setText(QStringLiteral("Min: ") + fixed(doc->data->min));
        ZoomImgMax->setText(QStringLiteral("Max: ") + fixed(doc->data->max));
        ZoomImgWidth->setText(QStringLiteral("Width: %1").arg(doc->data->Width()));
        ZoomImgHeight->setText(QStringLiteral("Height: %1").arg(doc->data->Height()));
        const ObservationTime& t = doc->obsTime;
        double jd = 0;
        if (t.year && t.month && t.day)
            jd = _YMDHToJD(static_cast<short>(t.year), static_cast<short>(t.month), static_cast<short>(t.day),
                           _HMSToDec(static_cast<short>(t.hour), static_cast<short>(t.minute),
                                     static_cast<short>(t.second), static_cast<short>(t.fraction)));
        ZoomImgObsJD->setText(QStringLiteral("Obs JD: ") + QString::number(jd, 'g', 15));
        return;
    }
    int mean[3], mn[3], mx[3];
    float sd[3];
    const QImage& pic = w->Picture();
    ColorEngine->RegionStatistics(&pic, &rect, mean, sd, mn, mx);
    if (pic.valid(x, y)) {
        const QRgb c = pic.pixel(x, y);
        ZoomValue->setText(QStringLiteral("Value: (%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)));
    } else {
        ZoomValue->setText(QStringLiteral("Value: "));
    }
    ZoomRegMin->setText(QStringLiteral("Min: ") + triple(mn));
    ZoomRegMax->setText(QStringLiteral("Max: ") + triple(mx));
    ZoomRegMean->setText(QStringLiteral("Mean: ") + triple(mean));
    ZoomRegMedian->setText(QStringLiteral("Median: "));
    ZoomRegStdDev->setText(QStringLiteral("StdDev: "));
    ZoomImgMin->setText(QStringLiteral("Min: "));
    ZoomImgMax->setText(QStringLiteral("Max: "));
    ZoomImgObsJD->setText(QStringLiteral("Obs JD: "));
    ZoomRA->setText(QStringLiteral("RA: "));
    ZoomDec->setText(QStringLiteral("Dec: "));
    ZoomImgWidth->setText(QStringLiteral("Width: %1").arg(pic.width()));
    ZoomImgHeight->setText(QStringLiteral("Height: %1").arg(pic.height()));
}

TMagnifierDlg* MagnifierDlg() {
    static QPointer<TMagnifierDlg> form;
    if (!form) form = new TMagnifierDlg(MainForm);
    return form;
}

void ViewMagnifierExecute() {
    TMagnifierDlg* form = MagnifierDlg();
    form->setVisible(!form->isVisible());
}

void OpenMagnifier() {
    MagnifierDlg()->show();
}
