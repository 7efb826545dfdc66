#include "PhotometryCore.h"

#include "CCDFile.h"
#include "ReportDate.h"
#include "VexiImage.h"
#include "vexu.h"

#include <fitsio.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace photometry {
namespace {

// printf-style formatting in the C locale's number format.
QString fmt(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return QString::fromLatin1(buf);
}

VexiImage& engine() {
    static VexiImage fallback;
    return GrayEngine ? *GrayEngine : fallback;
}

QString fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

void radiusLines(const ApertureSettings& s, QStringList& out) {
    out << QStringLiteral("Aperture Disk Radius...............: ") + QString::number(s.diskRadius)
        << QStringLiteral("Aperture Ring Inside Radius........: ") + QString::number(s.ringInside)
        << QStringLiteral("Aperture Ring Outside Radius.......: ") + QString::number(s.ringOutside);
}

QString raText(const Object_& o) {
    if (!o.hasSky) return {};
    char text[VEXU_TEXT_MAX] = {};
    _DegToRAStr(o.ra, text);
    return QString::fromLatin1(text);
}

QString decText(const Object_& o) {
    if (!o.hasSky) return {};
    char text[VEXU_TEXT_MAX] = {};
    _DegToDecStr(o.dec, text);
    return QString::fromLatin1(text);
}

QString cardOr(const CCDFile* doc, const char* key) {
    const std::string v = doc && doc->header ? doc->header->GetString(key, "") : std::string();
    return v.empty() ? QStringLiteral(" ") : QString::fromStdString(v);
}

} // namespace

std::optional<QPointF> SkyPosition(const CCDFile* doc, double x, double y) {
    if (!doc || !doc->header || doc->header->GetString("CRVAL1", "").empty()) return std::nullopt;
    const WorldCoordinates& w = doc->wcs;
    if (w.xinc == 0.0 && w.yinc == 0.0) return std::nullopt;
    std::string type = w.CoordType();
    type.resize(std::max<std::size_t>(type.size(), 8), '\0');
    double ra = 0.0, dec = 0.0;
    int status = 0;
    ffwldp(x + 1.0, y + 1.0, w.xrefval, w.yrefval, w.xrefpix, w.yrefpix, w.xinc, w.yinc, w.rot, type.data(), &ra,
           &dec, &status);
    if (status != 0 || !std::isfinite(ra) || !std::isfinite(dec)) return std::nullopt;
    return QPointF(ra, dec);
}

bool MeasureStar(CCDFile* doc, int x, int y, const ApertureSettings& s, Object_* star) {
    double px = x, py = y;
    if (s.alignOnCentroid) {
        double cx = -1.0, cy = -1.0, bg = 0.0;
        engine().FindCentroid(doc, x, y, s.diskRadius, s.ringInside, s.ringOutside, s.background, &cx, &cy, &bg);
        if (cx == -1.0 || cy == -1.0) return false;
        px = cx;
        py = cy;
    }
    double flux = 0.0, sky = 0.0;
    engine().AperturePhotometry(doc, px, py, s.diskRadius, s.ringInside, s.ringOutside, s.background, &flux, &sky);
    star->x = px;
    star->y = py;
    star->flux = flux;
    star->background = sky;
    // From the centred position: the clicked pixel may lie a few pixels off.
    if (const auto sky = SkyPosition(doc, px, py)) {
        star->ra = sky->x();
        star->dec = sky->y();
        star->hasSky = true;
    } else {
        star->ra = star->dec = -1.0;
        star->hasSky = false;
    }
    return true;
}

std::optional<double> DifferentialMagnitude(double flux, double comparisonFlux, double comparisonMagnitude) {
    if (!std::isfinite(flux) || !std::isfinite(comparisonFlux) || comparisonFlux == 0.0) return std::nullopt;
    const double ratio = flux / comparisonFlux;
    if (!(ratio > 0.0) || !std::isfinite(ratio)) return std::nullopt;
    return -2.5 * std::log10(ratio) - comparisonMagnitude;
}

void UpdateMagnitudes(Photometry_* image) {
    const Object_& c = image->stars[Photometry_::Comparison];
    for (int s : {Photometry_::Variable, Photometry_::Check}) {
        Object_& star = image->stars[s];
        const bool placed = star.x != -1.0 || star.y != -1.0;
        const auto m = (placed && c.Measured()) ? DifferentialMagnitude(star.flux, c.flux, c.magnitude) : std::nullopt;
        star.magnitude = m ? *m : UnmeasuredMagnitude;
    }
}

double ObservationJD(const CCDFile* doc) {
    if (!doc) return 0.0;
    const ObservationTime& t = doc->obsTime;
    if (t.year == 0 || t.month == 0 || t.day == 0) return 0.0;
    return _YMDHToJD(static_cast<short>(t.year), static_cast<short>(t.month), static_cast<short>(t.day),
                     _HMSToDec(static_cast<short>(t.hour), static_cast<short>(t.minute), static_cast<short>(t.second),
                               static_cast<short>(t.fraction)));
}

QStringList PhotometryReport(const std::vector<Photometry_>& images, const ApertureSettings& settings,
                             const QString& methodText, const QString& backgroundText, const QDateTime& now) {
    QStringList out;
    out << QStringLiteral("Photometry Method Used.............: ") + methodText
        << QStringLiteral("Current Date/Time..................: ") + ReportDateTime(now)
        << QString();
    radiusLines(settings, out);
    out << QStringLiteral("Background Estimation Method.......: ") + backgroundText << QString();

    QString previous;
    std::vector<double> kc;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const Photometry_& img = images[i];
        if (i == 0 || img.caption != previous) {
            const bool sbig = img.documentType == 7;
            const QString date = cardOr(img.doc, sbig ? "SBIGDATE" : "DATE-OBS");
            const QString time = cardOr(img.doc, sbig ? "SBIGTIME" : "TIME-OBS");
            out << fmt("[ %s: %s %s JD = %f ]", img.caption.toUtf8().constData(), date.toUtf8().constData(),
                       time.toUtf8().constData(), ObservationJD(img.doc));
        }
        previous = img.caption;
        out << QStringLiteral("T       X       Y            RA            Dec V-C Mag K-C Mag   Star-Sky  Sky Bkgnd")
            << QStringLiteral("- ------- ------- ------------- -------------- ------- ------- ---------- ----------");
        static const char letters[3] = {'C', 'V', 'K'};
        for (int s = 0; s < 3; ++s) {
            const Object_& o = img.stars[s];
            if (!o.Measured()) {
                out << fmt("%c unmeasured", letters[s]);
                continue;
            }
            const QByteArray ra = raText(o).toLatin1(), dec = decText(o).toLatin1();
            if (s == Photometry_::Comparison)
                out << fmt("C %7.2f %7.2f %13s %14s %7s %7s %10.2f %10.2f", o.x, o.y, ra.constData(), dec.constData(),
                           "", "", o.flux, o.background);
            else if (s == Photometry_::Variable)
                out << fmt("V %7.2f %7.2f %13s %14s %7.3f %7s %10.2f %10.2f", o.x, o.y, ra.constData(),
                           dec.constData(), o.magnitude, "", o.flux, o.background);
            else
                out << fmt("K %7.2f %7.2f %13s %14s %7s %7.3f %10.2f %10.2f", o.x, o.y, ra.constData(),
                           dec.constData(), "", o.magnitude, o.flux, o.background);
        }
        out << QStringLiteral(" ");
        if (img.stars[Photometry_::Check].Measured()) kc.push_back(img.stars[Photometry_::Check].magnitude);
    }
    // Only measured check stars enter; the lines need two of them.
    if (images.size() >= 2 && kc.size() >= 2) {
        double sum = 0.0;
        for (double v : kc) sum += v;
        const double mean = sum / static_cast<double>(kc.size());
        double sq = 0.0;
        for (double v : kc) sq += (v - mean) * (v - mean);
        const double sd = std::sqrt(sq / static_cast<double>(kc.size() - 1));
        out << QStringLiteral("Mean of K-C Magnitude...................: ") + fixed(mean, 3)
            << QStringLiteral("Standard Deviation of K-C Magnitude.....: ") + fixed(sd, 3);
    }
    return out;
}

GraphData PhotometryGraph(const std::vector<Photometry_>& images) {
    GraphData g;
    g.bottomTitle = QStringLiteral("Frame Number");
    std::optional<double> base;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const double jd = ObservationJD(images[i].doc);
        double x = static_cast<double>(i);
        if (jd != 0.0) {
            const double mjd = jd - 2400000.5;
            // The first image that has a date sets the base.
            if (!base) {
                base = mjd;
                g.bottomTitle = fmt("MJD of Observation (%f + x)", mjd);
            }
            x = mjd - *base;
        }
        const Object_& v = images[i].stars[Photometry_::Variable];
        const Object_& k = images[i].stars[Photometry_::Check];
        if (v.Measured()) g.variable.push_back(QPointF(x, v.magnitude));
        if (k.Measured()) g.check.push_back(QPointF(x, k.magnitude));
    }
    return g;
}

Object_ RemeasureForReport(CCDFile* doc, const Object_& object, const ApertureSettings& s) {
    Object_ o = object;
    double cx = -1.0, cy = -1.0, bg = 0.0;
    engine().FindCentroid(doc, static_cast<int>(std::trunc(object.x)), static_cast<int>(std::trunc(object.y)),
                          s.diskRadius, s.ringInside, s.ringOutside, s.background, &cx, &cy, &bg);
    o.x = cx;
    o.y = cy;
    o.background = bg;
    o.fwhmX = o.fwhmY = -1.0;
    if (cx != -1.0 || cy != -1.0) engine().MeasureFWHM(doc, cx, cy, s.diskRadius, bg, &o.fwhmX, &o.fwhmY);
    return o;
}

QStringList MeasureReport(const std::vector<Measure_>& images, int operation, const QString& operationText,
                          const ApertureSettings& settings, const QString& backgroundText, const QDateTime& now) {
    QStringList out;
    out << QStringLiteral("Measured...........................: ") + operationText
        << QStringLiteral("Current Date/Time..................: ") + ReportDateTime(now)
        << QString();
    if (operation == moCentroidFWHM) {
        radiusLines(settings, out);
        out << QStringLiteral("Background Estimation Method.......: ") + backgroundText << QString();
    }
    for (const Measure_& img : images) {
        switch (operation) {
        case moCentroidFWHM: {
            out << QStringLiteral("[ ") + img.caption + QStringLiteral(" ]")
                << QStringLiteral("   #       X       Y   FWHM X   FWHM Y Background")
                << QStringLiteral("---- ------- ------- -------- -------- ----------");
            double sumX = 0.0, sumY = 0.0;
            int nX = 0, nY = 0;
            for (std::size_t j = 0; j < img.objects.size(); ++j) {
                const Object_ o = RemeasureForReport(img.doc, img.objects[j], settings);
                out << fmt("%4d %7.2f %7.2f %8.2f %8.2f %10.2f", static_cast<int>(j), o.x, o.y, o.fwhmX, o.fwhmY,
                           o.background);
                // A width that was not found is not a width.
                if (o.fwhmX != -1.0) sumX += o.fwhmX, ++nX;
                if (o.fwhmY != -1.0) sumY += o.fwhmY, ++nY;
            }
            if (!img.objects.empty()) {
                out << QString();
                if (nX > 0) out << QStringLiteral("Mean FWHM X = ") + fixed(sumX / nX, 2);
                if (nY > 0) out << QStringLiteral("Mean FWHM Y = ") + fixed(sumY / nY, 2);
                out << QString();
            }
            break;
        }
        case moDistanceAngle: {
            out << QStringLiteral("[ ") + img.caption + QStringLiteral(" ]")
                << QStringLiteral("   #       X       Y Distance    Angle")
                << QStringLiteral("---- ------- ------- -------- --------");
            if (!img.objects.empty()) {
                const Object_& r = img.objects[0];
                out << fmt("   0 %7.2f %7.2f", r.x, r.y);
                for (std::size_t j = 1; j < img.objects.size(); ++j) {
                    const Object_& o = img.objects[j];
                    double d = 0.0, a = 0.0;
                    engine().DistanceAngle(img.doc, r.x, r.y, o.x, o.y, &d, &a);
                    out << fmt("%4d %7.2f %7.2f %8.2f %8.2f", static_cast<int>(j), o.x, o.y, d, a);
                }
            }
            break;
        }
        default: {
            const int w = img.doc && img.doc->data ? img.doc->data->Width() : 0;
            const int h = img.doc && img.doc->data ? img.doc->data->Height() : 0;
            const TRect all{0, 0, w, h};
            double mean = 0, median = 0, sd = 0;
            float mn = 0, mx = 0;
            engine().RegionStatistics(img.doc, &all, &mean, &median, &sd, &mn, &mx);
            const double bg = engine().SigmaClippedBackground(img.doc, 100.0f, 3.0f, 10);
            out << QStringLiteral("Image name         = ") + img.caption
                << QStringLiteral("Width              = ") + QString::number(w)
                << QStringLiteral("Height             = ") + QString::number(h)
                << QStringLiteral("Mean               = ") + fixed(mean, 2)
                << QStringLiteral("Median             = ") + fixed(median, 2)
                << QStringLiteral("Standard Deviation = ") + fixed(sd, 2)
                << QStringLiteral("Minimum            = ") + fixed(mn, 2)
                << QStringLiteral("Maximum            = ") + fixed(mx, 2)
                << QStringLiteral("Background         = ") + fixed(bg, 2);
            break;
        }
        }
        out << QString();
    }
    return out;
}

} // namespace photometry
