#include "ChartPanel.h"

#include "ModalService.h"

#include <QApplication>
#include <QCheckBox>
#include <QChart>
#include <QClipboard>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPushButton>
#include <QSpinBox>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

TChartPanel::TChartPanel(QWidget* parent) : QChartView(new QChart(), parent) {
    setRenderHint(QPainter::Antialiasing);
    chart()->legend()->setVisible(false);
    chart()->setBackgroundRoundness(0);
    rebuildAxes();
}

void TChartPanel::SetTitle(const QString& title, bool bold) {
    // Unchanged, it costs no new layout of the chart.
    if (chart()->title() == title && chart()->titleFont().bold() == bold && !title.isEmpty()) return;
    QFont font = chart()->titleFont();
    font.setBold(bold);
    chart()->setTitleFont(font);
    chart()->setTitleBrush(Qt::black);
    chart()->setTitle(title);
}

QString TChartPanel::Title() const { return chart()->title(); }

void TChartPanel::SetAxisTitles(const QString& bottom, const QString& left) {
    if (bottom == bottomTitle_ && left == leftTitle_) return;
    bottomTitle_ = bottom;
    leftTitle_ = left;
    xAxis_->setTitleText(bottom);
    yAxis_->setTitleText(left);
}

QString TChartPanel::BottomTitle() const { return bottomTitle_; }
QString TChartPanel::LeftTitle() const { return leftTitle_; }

QLineSeries* TChartPanel::AddSeries(const QString& name, const QColor& color) {
    auto* s = new QLineSeries();
    s->setName(name);
    QPen pen(color);
    pen.setWidth(1);
    s->setPen(pen);
    s->setPointsVisible(false);
    chart()->addSeries(s);
    s->attachAxis(xAxis_);
    s->attachAxis(yAxis_);
    series_.push_back(s);
    return s;
}

void TChartPanel::SetPoints(int series, const QList<QPointF>& points) {
    QList<QPointF> shown;
    if (log_) {
        shown.reserve(points.size());
        for (const QPointF& p : points)
            if (p.y() > 0) shown.push_back(p);
    }
    series_.at(series)->replace(log_ ? shown : points);
    Rescale();
}

void TChartPanel::SetAllPoints(const std::vector<QList<QPointF>>& lists) {
    std::vector<QList<QPointF>> shown(series_.size());
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
    for (std::size_t i = 0; i < series_.size() && i < lists.size(); ++i) {
        for (const QPointF& p : lists[i]) {
            if (log_ && p.y() <= 0) continue;
            shown[i].push_back(p);
            if (!series_[i]->isVisible()) continue;
            x0 = std::min(x0, p.x());
            x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y());
            y1 = std::max(y1, p.y());
        }
    }
    // Emptied first, so the new ranges do not lay out the old points.
    for (QLineSeries* s : series_)
        if (s->count() > 0) s->clear();
    setRanges(x0, x1, y0, y1);
    for (std::size_t i = 0; i < series_.size(); ++i)
        if (!shown[i].isEmpty()) series_[i]->replace(shown[i]);
}

void TChartPanel::ClearPoints() {
    for (QLineSeries* s : series_) s->clear();
    Rescale();
}

void TChartPanel::rebuildAxes() {
    if (xAxis_) {
        for (QLineSeries* s : series_) s->detachAxis(xAxis_);
        chart()->removeAxis(xAxis_);
        delete xAxis_;
    }
    if (yAxis_) {
        for (QLineSeries* s : series_) s->detachAxis(yAxis_);
        chart()->removeAxis(yAxis_);
        delete yAxis_;
    }
    xAxis_ = new QValueAxis();
    if (log_) {
        auto* y = new QLogValueAxis();
        y->setBase(10);
        yAxis_ = y;
    } else {
        yAxis_ = new QValueAxis();
    }
    xAxis_->setTitleText(bottomTitle_);
    yAxis_->setTitleText(leftTitle_);
    chart()->addAxis(xAxis_, Qt::AlignBottom);
    chart()->addAxis(yAxis_, Qt::AlignLeft);
    for (QLineSeries* s : series_) {
        s->attachAxis(xAxis_);
        s->attachAxis(yAxis_);
    }
}

void TChartPanel::SetLogarithmic(bool log) {
    if (log == log_) return;
    log_ = log;
    rebuildAxes();
    Rescale();
}

void TChartPanel::SetLegendVisible(bool visible) { chart()->legend()->setVisible(visible); }
bool TChartPanel::LegendVisible() const { return chart()->legend()->isVisible(); }

void TChartPanel::Rescale() {
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
    for (QLineSeries* s : series_) {
        if (!s->isVisible()) continue;
        for (const QPointF& p : s->points()) {
            if (log_ && p.y() <= 0) continue;
            x0 = std::min(x0, p.x());
            x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y());
            y1 = std::max(y1, p.y());
        }
    }
    setRanges(x0, x1, y0, y1);
}

void TChartPanel::setRanges(double x0, double x1, double y0, double y1) {
    if (!(x0 <= x1)) x0 = 0, x1 = 1, y0 = log_ ? 1 : 0, y1 = log_ ? 10 : 1;
    if (x0 == x1) x0 -= 0.5, x1 += 0.5;
    if (y0 == y1) {
        if (log_)
            y0 /= 2, y1 *= 2;
        else
            y0 -= 0.5, y1 += 0.5;
    }
    if (padding_ > 0) {
        const double dx = (x1 - x0) * padding_;
        x0 -= dx, x1 += dx;
        if (log_) {
            const double f = std::pow(y1 / y0, padding_);
            y0 /= f, y1 *= f;
        } else {
            const double dy = (y1 - y0) * padding_;
            y0 -= dy, y1 += dy;
        }
    }
    xAxis_->setRange(x0, x1);
    yAxis_->setRange(y0, y1);
    if (auto* x = qobject_cast<QValueAxis*>(xAxis_)) applyTicks(x, wholeX_, x0, x1);
    if (auto* y = qobject_cast<QValueAxis*>(yAxis_)) applyTicks(y, wholeY_, y0, y1);
}

void TChartPanel::SetWholeNumbers(Qt::Orientation orientation, bool whole) {
    (orientation == Qt::Horizontal ? wholeX_ : wholeY_) = whole;
    Rescale();
}

void TChartPanel::applyTicks(QValueAxis* axis, bool whole, double lo, double hi) {
    if (!whole) {
        axis->setTickType(QValueAxis::TicksFixed);
        return;
    }
    // Steps of 1, 2 or 5 times a power of ten, about eight over the range,
    // never under one.
    const double raw = std::max(1.0, (hi - lo) / 8.0);
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    double step = decade;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * decade >= raw) {
            step = m * decade;
            break;
        }
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(std::ceil(lo / step) * step);
    axis->setTickInterval(step);
    axis->setLabelFormat(QStringLiteral("%.0f"));
}

double TChartPanel::AxisMin(Qt::Orientation o) const {
    const QAbstractAxis* a = o == Qt::Horizontal ? xAxis_ : yAxis_;
    if (auto* v = qobject_cast<const QValueAxis*>(a)) return v->min();
    if (auto* l = qobject_cast<const QLogValueAxis*>(a)) return l->min();
    return 0;
}

double TChartPanel::AxisMax(Qt::Orientation o) const {
    const QAbstractAxis* a = o == Qt::Horizontal ? xAxis_ : yAxis_;
    if (auto* v = qobject_cast<const QValueAxis*>(a)) return v->max();
    if (auto* l = qobject_cast<const QLogValueAxis*>(a)) return l->max();
    return 0;
}

QImage TChartPanel::Grab() { return grab().toImage(); }

void TChartPanel::CopyToClipboard() { QApplication::clipboard()->setImage(Grab()); }

void TChartPanel::ShowOptions(const QString& caption) {
    QDialog dialog(this);
    dialog.setWindowTitle(caption);
    auto* form = new QFormLayout(&dialog);
    auto* title = new QLineEdit(Title(), &dialog);
    auto* bottom = new QLineEdit(bottomTitle_, &dialog);
    auto* left = new QLineEdit(leftTitle_, &dialog);
    title->setObjectName("Title");
    bottom->setObjectName("BottomTitle");
    left->setObjectName("LeftTitle");
    form->addRow(tr("Title:"), title);
    form->addRow(tr("Bottom axis:"), bottom);
    form->addRow(tr("Left axis:"), left);
    auto* legend = new QCheckBox(tr("Legend"), &dialog);
    legend->setObjectName("Legend");
    legend->setChecked(LegendVisible());
    form->addRow(legend);
    struct Row {
        QCheckBox* visible;
        QSpinBox* width;
        QPushButton* colour;
        QColor chosen;
    };
    std::vector<Row> rows;
    for (QLineSeries* s : series_) {
        Row r{new QCheckBox(s->name(), &dialog), new QSpinBox(&dialog), new QPushButton(tr("Color..."), &dialog),
              s->pen().color()};
        r.visible->setChecked(s->isVisible());
        r.visible->setObjectName(s->name());
        r.width->setRange(1, 10);
        r.width->setValue(std::max(1, s->pen().width()));
        auto* line = new QHBoxLayout();
        line->addWidget(r.visible);
        line->addWidget(r.width);
        line->addWidget(r.colour);
        form->addRow(line);
        rows.push_back(r);
    }
    for (size_t i = 0; i < rows.size(); ++i)
        connect(rows[i].colour, &QPushButton::clicked, &dialog, [&rows, i, &dialog] {
            QColorDialog colours(rows[i].chosen, &dialog);
            if (ModalService::exec(&colours) == QDialog::Accepted) rows[i].chosen = colours.selectedColor();
        });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (ModalService::exec(&dialog) != QDialog::Accepted) return;
    SetTitle(title->text(), chart()->titleFont().bold());
    SetAxisTitles(bottom->text(), left->text());
    SetLegendVisible(legend->isChecked());
    for (size_t i = 0; i < rows.size(); ++i) {
        QPen pen(rows[i].chosen);
        pen.setWidth(rows[i].width->value());
        series_[i]->setPen(pen);
        series_[i]->setVisible(rows[i].visible->isChecked());
    }
    Rescale();
}
