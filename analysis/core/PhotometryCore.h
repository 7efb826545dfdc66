// The measuring side of the photometry and measure dialogs, without windows:
// the star and image records, marking a star (centring, aperture photometry,
// sky coordinates), differential magnitudes, the text reports and the graph's
// points. The dialogs and vexi-probe call these, so both measure alike.
#pragma once

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class CCDFile;

// The value of a magnitude that has not been measured (2^-126).
constexpr double UnmeasuredMagnitude = 1.17549435082228750797e-38;

// One star or object of an image.
struct Object_ {
    double x = -1.0, y = -1.0;     // image pixels, zero-based
    double ra = -1.0, dec = -1.0;  // degrees
    bool hasSky = false;           // ra and dec hold a conversion that succeeded
    double magnitude = UnmeasuredMagnitude;
    double flux = -1.0;            // sum of sky-subtracted disk pixels
    double background = -1.0;      // sky per pixel
    double fwhmX = -1.0, fwhmY = -1.0;
    QString label;
    bool Measured() const { return magnitude != UnmeasuredMagnitude; }
};

// The aperture and centring choices of the dialogs.
struct ApertureSettings {
    int diskRadius = 6;
    int ringInside = 9;
    int ringOutside = 12;
    std::uint8_t background = 2; // 0 minimum, 1 mean, 2 median
    bool alignOnCentroid = true;
};

// One image of the photometry list: its document and caption, then the
// comparison, variable and check stars.
struct Photometry_ {
    enum Star { Comparison = 0, Variable = 1, Check = 2 };
    CCDFile* doc = nullptr;
    QString caption;
    char documentType = 4;
    Object_ stars[3];
};

// One image of the measure list.
struct Measure_ {
    CCDFile* doc = nullptr;
    QString caption;
    std::vector<Object_> objects;
    bool hasReference = false; // objects[0] was placed as the reference point
};

namespace photometry {

// Centres (when asked) and measures a star clicked at (x, y): position, net
// flux, sky, and sky coordinates from the centred position. False, with the
// star untouched, when centring finds no star.
bool MeasureStar(CCDFile* doc, int x, int y, const ApertureSettings& settings, Object_* star);

// Sky coordinates of an image position through the document's
// world-coordinate solution (pixel x + 1, y + 1 in FITS's one-based
// convention). nullopt without a solution or when the conversion fails.
std::optional<QPointF> SkyPosition(const CCDFile* doc, double x, double y);

// -2.5 log10(flux / comparisonFlux) - comparisonMagnitude; nullopt when the
// ratio is not above 0.
std::optional<double> DifferentialMagnitude(double flux, double comparisonFlux, double comparisonMagnitude = 0.0);

// The magnitudes of an image's variable and check stars against its
// comparison star, or unmeasured where one cannot be had.
void UpdateMagnitudes(Photometry_* image);

// Julian Date of the document's observation date, 0 without one.
double ObservationJD(const CCDFile* doc);

// The results page of the photometry dialog.
QStringList PhotometryReport(const std::vector<Photometry_>& images, const ApertureSettings& settings,
                             const QString& methodText, const QString& backgroundText, const QDateTime& now);

// The graph: V-C and K-C points of the measured stars against the frame
// number or the MJD reduced by the first dated image's, and the bottom title.
struct GraphData {
    QList<QPointF> variable, check;
    QString bottomTitle;
};
GraphData PhotometryGraph(const std::vector<Photometry_>& images);

// Measure's operations and its report. The report centres and measures into
// the text only; the stored objects stay as they were.
enum MeasureOperation { moCentroidFWHM = 0, moDistanceAngle = 1, moStatistics = 2 };
QStringList MeasureReport(const std::vector<Measure_>& images, int operation, const QString& operationText,
                          const ApertureSettings& settings, const QString& backgroundText, const QDateTime& now);

// The star of a report line: centred again from its truncated position and
// its widths measured with the disk radius as half width.
Object_ RemeasureForReport(CCDFile* doc, const Object_& object, const ApertureSettings& settings);

} // namespace photometry
