// Phase of the moon, local date and time, the Julian Date of universal time
// and a month calendar, updated once a second.
#pragma once

#include "ToolForm.h"

#include <QDateTime>
#include <QDialog>
#include <QWidget>

class QCalendarWidget;
class QLabel;
class QTimer;

// The moon as it shows on a date: dark disc, the lit part, and the Apollo 11
// landing site.
class TMoon : public QWidget {
    Q_OBJECT
public:
    explicit TMoon(QWidget* parent = nullptr);
    void SetDate(const QDateTime& when);
    // Days since new moon, 0 to 29.53.
    double Age() const { return age_; }
    // Moon age of a moment (mean synodic month from a known new moon).
    static double AgeAt(const QDateTime& when);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double age_ = 0;
};

class TCalendarDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1043;

    explicit TCalendarDlg(QWidget* owner = nullptr);

    // Shows the clock's time.
    void Update();
    // Shows a given moment (tests pass one).
    void UpdateAt(const QDateTime& when);
    // "Julian Date: " and the Julian Date of the moment in universal time.
    static QString JulianDateText(const QDateTime& when);

    TMoon* Moon = nullptr;
    QLabel* JulianDate = nullptr;
    QLabel* LocalDate = nullptr;
    QCalendarWidget* Calendar = nullptr;
    QTimer* Timer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// Tools > Calendar.
void ToolsCalendarExecute();
