#include "CalendarDlg.h"

#include "Main.h"
#include "ModalService.h"
#include "vexu.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <ctime>

namespace {
constexpr double SynodicMonth = 29.530588853;
// New moon of 2000-01-06 18:14 UT.
constexpr double KnownNewMoonJD = 2451550.26;

double julianDate(const QDateTime& when) {
    const QDateTime utc = when.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    const double hours = t.hour() + (t.minute() + t.second() / 60.0) / 60.0;
    return _YMDHToJD(short(d.year()), short(d.month()), short(d.day()), hours);
}
} // namespace

TMoon::TMoon(QWidget* parent) : QWidget(parent) { setFixedSize(64, 64); }

double TMoon::AgeAt(const QDateTime& when) {
    const double age = std::fmod(julianDate(when) - KnownNewMoonJD, SynodicMonth);
    return age < 0 ? age + SynodicMonth : age;
}

void TMoon::SetDate(const QDateTime& when) {
    age_ = AgeAt(when);
    update();
}

void TMoon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::black);
    const QRectF disc(2, 2, width() - 4, height() - 4);
    const double r = disc.width() / 2, cx = disc.center().x(), cy = disc.center().y();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(disc);

    // The lit part: a half disc on the sunward side plus or minus the
    // terminator's half ellipse. Waxing lights the right side (northern view).
    const double phase = age_ / SynodicMonth;                // 0 new, 0.5 full
    const double k = std::cos(2 * M_PI * phase);             // terminator's x half-axis / r
    const bool waxing = phase < 0.5;
    QPainterPath lit;
    const int steps = 48;
    for (int i = 0; i <= steps; ++i) {
        const double a = -M_PI / 2 + M_PI * i / steps;
        const double x = cx + (waxing ? 1 : -1) * r * std::cos(a);
        const double y = cy + r * std::sin(a);
        if (i == 0)
            lit.moveTo(x, y);
        else
            lit.lineTo(x, y);
    }
    for (int i = steps; i >= 0; --i) {
        const double a = -M_PI / 2 + M_PI * i / steps;
        const double x = cx + (waxing ? 1 : -1) * k * r * std::cos(a);
        lit.lineTo(x, cy + r * std::sin(a));
    }
    p.setBrush(QColor(235, 235, 210));
    p.drawPath(lit);

    // Apollo 11: Mare Tranquillitatis, 0.67 N 23.47 E.
    const QPointF site(cx + r * std::sin(23.47 * M_PI / 180), cy - r * std::sin(0.67 * M_PI / 180));
    p.setBrush(Qt::red);
    p.drawEllipse(site, 1.5, 1.5);
}

TCalendarDlg::TCalendarDlg(QWidget* owner) : TToolForm<QDialog>(owner) {
    setObjectName("CalendarDlg");
    setWindowTitle(tr("Astronomical Calendar"));
    SetHelpContext(HelpContextId);

    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    auto* moonBox = new QVBoxLayout();
    Moon = new TMoon(this);
    moonBox->addWidget(Moon, 0, Qt::AlignHCenter);
    moonBox->addWidget(new QLabel(tr("Current phase of moon"), this));
    row->addLayout(moonBox);
    auto* labels = new QVBoxLayout();
    JulianDate = new QLabel(tr("Julian date:"), this);
    JulianDate->setObjectName("JulianDate");
    LocalDate = new QLabel(tr("Local date:"), this);
    LocalDate->setObjectName("LocalDate");
    for (QLabel* l : {JulianDate, LocalDate}) {
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setMinimumWidth(300);
        labels->addWidget(l);
    }
    labels->addStretch();
    row->addLayout(labels);
    top->addLayout(row);
    Calendar = new QCalendarWidget(this);
    top->addWidget(Calendar);
    auto* buttons = new QHBoxLayout();
    auto* close = new QPushButton(tr("Close"), this);
    close->setDefault(true);
    auto* help = new QPushButton(tr("Help"), this);
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addWidget(help);
    top->addLayout(buttons);

    Timer = new QTimer(this);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TCalendarDlg::Update);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(HelpContextId); });
    Timer->start();
    SetSizeable(false);
}

void TCalendarDlg::showEvent(QShowEvent* event) {
    TToolForm<QDialog>::showEvent(event);
    Update();
}

QString TCalendarDlg::JulianDateText(const QDateTime& when) {
    return QStringLiteral("Julian Date: ") + QLocale::c().toString(julianDate(when), 'f', 6);
}

void TCalendarDlg::Update() {
    const QDateTime now = QDateTime::currentDateTime();
    UpdateAt(now.addMSecs(-now.time().msec()));
}

void TCalendarDlg::UpdateAt(const QDateTime& when) {
    Moon->SetDate(when);
    const std::time_t t = static_cast<std::time_t>(when.toSecsSinceEpoch());
    std::tm local{};
    localtime_r(&t, &local);
    char text[64] = {};
    asctime_r(&local, text);
    LocalDate->setText(QStringLiteral("Local Date: ") + QString::fromLatin1(text).trimmed());
    JulianDate->setText(JulianDateText(when));
}

void ToolsCalendarExecute() {
    TCalendarDlg dialog(MainForm);
    ModalService::exec(&dialog);
}
