// The chart of the plotting windows: a titled two-dimensional line chart with
// a bottom and a left axis, line series without point symbols, an optional
// legend, a linear or logarithmic left axis, copying as a bitmap and the
// "Graph Options" dialog over titles, series visibility, colour and width.
#pragma once

#include <QChartView>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <vector>

class QLineSeries;
class QAbstractAxis;
class QValueAxis;

class TChartPanel : public QChartView {
    Q_OBJECT
public:
    explicit TChartPanel(QWidget* parent = nullptr);

    void SetTitle(const QString& title, bool bold = true);
    QString Title() const;
    void SetAxisTitles(const QString& bottom, const QString& left);
    QString BottomTitle() const;
    QString LeftTitle() const;

    // Adds a line series; the chart keeps it.
    QLineSeries* AddSeries(const QString& name, const QColor& color);
    const std::vector<QLineSeries*>& Series() const { return series_; }
    // Replaces a series' points in one step and fits the axes.
    void SetPoints(int series, const QList<QPointF>& points);
    void ClearPoints();
    // Replaces the points of every series at once (lists[i] for series i,
    // missing lists empty) and fits the axes first, so each series lays out
    // its new points once: the path of a redraw on every pointer move.
    void SetAllPoints(const std::vector<QList<QPointF>>& lists);

    // A logarithmic left axis drops points at or below 0 from its range.
    // An axis of pixel positions or frame numbers: ticks on whole numbers
    // only, labelled without decimals.
    void SetWholeNumbers(Qt::Orientation orientation, bool whole);
    bool WholeNumbers(Qt::Orientation orientation) const {
        return orientation == Qt::Horizontal ? wholeX_ : wholeY_;
    }
    void SetLogarithmic(bool log);
    bool Logarithmic() const { return log_; }
    void SetLegendVisible(bool visible);
    bool LegendVisible() const;

    // Fits both axes to the visible points (a small range around a single value).
    void Rescale();
    // Room left beyond the outermost points, as a fraction of each axis's
    // span (0 by default): point markers on the edge are then drawn whole.
    void SetRangePadding(double fraction) { padding_ = fraction; }
    double AxisMin(Qt::Orientation o) const;
    double AxisMax(Qt::Orientation o) const;

    // The chart as a bitmap, and the same on the clipboard.
    QImage Grab();
    void CopyToClipboard();
    // The "Graph Options" dialog captioned as given; applies on OK.
    void ShowOptions(const QString& caption);

private:
    void rebuildAxes();
    void setRanges(double x0, double x1, double y0, double y1);
    static void applyTicks(QValueAxis* axis, bool whole, double lo, double hi);

    double padding_ = 0.0;
    QAbstractAxis* xAxis_ = nullptr;
    QAbstractAxis* yAxis_ = nullptr;
    std::vector<QLineSeries*> series_;
    QString bottomTitle_, leftTitle_;
    bool log_ = false;
    bool wholeX_ = false, wholeY_ = false;
};
