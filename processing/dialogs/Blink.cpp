#include "Blink.h"
#include "CommandGuard.h"

#include "BusyCursor.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "ImageScrollBox.h"
#include "Main.h"
#include "ModalService.h"
#include "PreviewPane.h"
#include "vexu.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

double observationJD(const TMDIChild* w) {
    if (!w || !w->IsGray() || !w->File) return 0.0;
    const ObservationTime& t = w->File->obsTime;
    if (t.year == 0 || t.month == 0 || t.day == 0) return 0.0;
    const double hours = _HMSToDec(static_cast<short>(t.hour), static_cast<short>(t.minute),
                                   static_cast<short>(t.second), static_cast<short>(t.fraction));
    return _YMDHToJD(static_cast<short>(t.year), static_cast<short>(t.month), static_cast<short>(t.day), hours);
}

qint64 fileTime(const TMDIChild* w) {
    if (!w) return 0;
    const QFileInfo info(QString::fromStdString(w->FileName));
    return info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
}

QToolButton* toolButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(text);
    return b;
}

} // namespace

TBlinkDlg::TBlinkDlg(QWidget* owner) : TToolForm<QDialog>(owner) {
    setWindowTitle(QStringLiteral("Blink"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);
    SetHelpContext(HelpContextId);
    setMinimumSize(644, 502);

    Preview = new PreviewPane(this);
    Preview->SetSelectionEnabled(false);
    Preview->View()->setZoom(100.0);
    Preview->View()->setCursor(Qt::CrossCursor);
    Preview->View()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Preview->View()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PlayBtn = toolButton(this, "PlayBtn", QStringLiteral("Play"));
    StopBtn = toolButton(this, "StopBtn", QStringLiteral("Stop"));

    ImageListBox = new QListWidget(this);
    ImageListBox->setObjectName(QStringLiteral("ImageListBox"));
    SelectBtn = new QPushButton(QStringLiteral("Select"), this);
    SelectBtn->setObjectName(QStringLiteral("SelectBtn"));
    BitBtn1 = new QPushButton(QStringLiteral("Select All"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setToolTip(QStringLiteral("Select All Images"));
    BitBtn2 = new QPushButton(QStringLiteral("Unselect All"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setToolTip(QStringLiteral("Unselect All Images"));
    for (QPushButton* b : {SelectBtn, BitBtn1, BitBtn2}) b->setAutoDefault(false);
    SortBy = new QComboBox(this);
    SortBy->setObjectName(QStringLiteral("SortBy"));
    SortBy->addItems({"File Name", "File Date and Time", "Observation Date and Time"});
    BlinkRateGrp = new QGroupBox(QStringLiteral("Frame rate"), this);
    BlinkRateGrp->setObjectName(QStringLiteral("BlinkRateGrp"));
    FrameRate = new QSpinBox(BlinkRateGrp);
    FrameRate->setObjectName(QStringLiteral("FrameRate"));
    // Wider than 1..32 so that a typed value reaches the change handler,
    // which brings it into range.
    FrameRate->setRange(-9999, 9999);
    FrameRate->setValue(4);
    auto* rateForm = new QFormLayout(BlinkRateGrp);
    rateForm->addRow(QStringLiteral("Frames per second:"), FrameRate);
    Timer = new QTimer(this);
    Timer->setTimerType(Qt::PreciseTimer);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setDefault(true);
    HelpBtn = toolButton(this, "HelpBtn", QStringLiteral("Help"));

    auto* play = new QHBoxLayout;
    play->addWidget(PlayBtn);
    play->addWidget(StopBtn);
    play->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addWidget(Preview, 1);
    left->addLayout(play);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Image list:"), this));
    right->addWidget(ImageListBox, 1);
    right->addWidget(SelectBtn);
    right->addWidget(BitBtn1);
    right->addWidget(BitBtn2);
    auto* sort = new QFormLayout;
    sort->addRow(QStringLiteral("Sort images by:"), SortBy);
    right->addLayout(sort);
    right->addWidget(BlinkRateGrp);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(right);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(HelpBtn);
    bottom->addStretch(1);
    bottom->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(bottom);

    connect(Preview, &PreviewPane::currentChanged, this, [this] { showFrame(); });
    // While playing and after Stop the frame on screen is not the pane's
    // current entry: the pointer is reported to the window shown instead.
    disconnect(Preview->View(), &ImageScrollBox::imageMouseMove, Preview, nullptr);
    connect(Preview->View(), &ImageScrollBox::imageMouseMove, this,
            [this](Qt::MouseButtons, Qt::KeyboardModifiers, double x, double y) { previewMouseMove(x, y); });
    connect(PlayBtn, &QToolButton::clicked, this, GuardedSlot(this, &TBlinkDlg::PlayBtnClick));
    connect(StopBtn, &QToolButton::clicked, this, GuardedSlot(this, &TBlinkDlg::StopBtnClick));
    connect(Timer, &QTimer::timeout, this, &TBlinkDlg::TimerTimer);
    connect(SelectBtn, &QPushButton::clicked, this, GuardedSlot(this, &TBlinkDlg::SelectBtnClick));
    connect(BitBtn1, &QPushButton::clicked, this, GuardedSlot(this, &TBlinkDlg::BitBtn1Click));
    connect(BitBtn2, &QPushButton::clicked, this, GuardedSlot(this, &TBlinkDlg::BitBtn2Click));
    connect(ImageListBox, &QListWidget::itemClicked, this, &TBlinkDlg::ImageListBoxClick);
    connect(SortBy, &QComboBox::currentIndexChanged, this, &TBlinkDlg::SortByChange);
    connect(FrameRate, &QSpinBox::valueChanged, this, &TBlinkDlg::FrameRateValueChanged);
    connect(CloseBtn, &QPushButton::clicked, this, GuardedSlot(this, &TBlinkDlg::CloseBtnClick));
    connect(HelpBtn, &QToolButton::clicked, this, GuardedSlot(this, &TBlinkDlg::HelpBtnClick));
}

TBlinkDlg::~TBlinkDlg() = default;

int TBlinkDlg::CurrentIndex() const { return Preview->CurrentIndex(); }

TMDIChild* TBlinkDlg::ShownWindow() const { return shown_.data(); }

bool TBlinkDlg::Playing() const { return Timer->isActive(); }

void TBlinkDlg::SortImages(std::vector<Blink_>& images, int key) {
    const auto less = [key](const Blink_& a, const Blink_& b) {
        switch (key) {
        case 1: return fileTime(a.window) < fileTime(b.window);
        case 2: return observationJD(a.window) < observationJD(b.window);
        default: {
            // Byte order, upper case first.
            const QByteArray ca = a.window ? a.window->windowTitle().toUtf8() : QByteArray();
            const QByteArray cb = b.window ? b.window->windowTitle().toUtf8() : QByteArray();
            return ca < cb;
        }
        }
    };
    std::stable_sort(images.begin(), images.end(), less);
}

void TBlinkDlg::FormShow() {
    {
        BusyCursor busy;
        images_.clear();
        if (MainForm) {
            // Window order, front first; the sort keeps it among equals.
            for (TMDIChild* c : MainForm->ChildrenInWindowOrder()) images_.push_back({c, true});
        }
        SortImages(images_, SortBy->currentIndex());
    }
    fillListBox();
    QList<TMDIChild*> windows;
    for (const Blink_& b : images_) windows.push_back(b.window.data());
    Preview->SetWindows(windows);
    showFrame();
}

void TBlinkDlg::fillListBox() {
    if (images_.empty()) return;
    ImageListBox->clear();
    for (const Blink_& b : images_) {
        auto* item = new QListWidgetItem(b.window ? b.window->windowTitle() : QString(), ImageListBox);
        item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsSelectable);
        item->setCheckState(b.selected ? Qt::Checked : Qt::Unchecked);
    }
}

void TBlinkDlg::showWindow(TMDIChild* window) {
    ImageScrollBox* view = Preview->View();
    shown_ = window;
    if (!window) {
        Preview->Label()->setText(QStringLiteral("Image"));
        view->setPicture(QImage());
        view->Redraw();
        return;
    }
    const int h = view->horizontalScrollBar()->value(), v = view->verticalScrollBar()->value();
    Preview->Label()->setText(window->windowTitle());
    // The picture is shared with the window, not copied: a frame costs the
    // repaint only.
    view->setPicture(window->Picture());
    view->Redraw();
    view->horizontalScrollBar()->setValue(h);
    view->verticalScrollBar()->setValue(v);
}

void TBlinkDlg::previewMouseMove(double x, double y) {
    TMDIChild* w = shown_.data();
    const QImage& pic = Preview->View()->picture();
    if (!w || pic.isNull() || !std::isfinite(x) || !std::isfinite(y)) return;
    w->Notify(ieMouseMove, std::clamp(static_cast<int>(std::trunc(x)), 0, pic.width() - 1),
              std::clamp(static_cast<int>(std::trunc(y)), 0, pic.height() - 1));
}

void TBlinkDlg::showFrame() {
    if (images_.empty()) {
        showWindow(nullptr);
        return;
    }
    if (Playing()) {
        // Stepping while playing moves the current index; the view stays
        // with the play list.
        if (lastPlayed_ >= 0 && lastPlayed_ < static_cast<int>(playList_.size()))
            showWindow(playList_[static_cast<std::size_t>(lastPlayed_)]);
        return;
    }
    const int i = std::clamp(CurrentIndex(), 0, static_cast<int>(images_.size()) - 1);
    showWindow(images_[static_cast<std::size_t>(i)].window);
}

void TBlinkDlg::PlayBtnClick() {
    if (images_.empty()) return;
    BlinkRateGrp->setEnabled(false);
    ImageListBox->setEnabled(false);
    SortBy->setEnabled(false);
    playList_.clear();
    for (const Blink_& b : images_)
        if (b.selected) playList_.push_back(b.window);
    playPosition_ = 0;
    lastPlayed_ = -1;
    Timer->start(IntervalFor(std::clamp(FrameRate->value(), 1, 32)));
}

void TBlinkDlg::StopBtnClick() {
    BlinkRateGrp->setEnabled(true);
    ImageListBox->setEnabled(true);
    SortBy->setEnabled(true);
    Timer->stop();
}

void TBlinkDlg::TimerTimer() {
    if (playList_.empty()) return;
    if (playPosition_ >= static_cast<int>(playList_.size())) playPosition_ = 0;
    lastPlayed_ = playPosition_;
    showWindow(playList_[static_cast<std::size_t>(playPosition_)]);
    playPosition_ = playPosition_ + 1 >= static_cast<int>(playList_.size()) ? 0 : playPosition_ + 1;
}

void TBlinkDlg::SelectBtnClick() {
    if (images_.empty()) return;
    Blink_& b = images_[static_cast<std::size_t>(std::clamp(CurrentIndex(), 0, static_cast<int>(images_.size()) - 1))];
    b.selected = !b.selected;
    fillListBox();
}

void TBlinkDlg::BitBtn1Click() {
    for (Blink_& b : images_) b.selected = true;
    fillListBox();
}

void TBlinkDlg::BitBtn2Click() {
    for (Blink_& b : images_) b.selected = false;
    fillListBox();
}

void TBlinkDlg::ImageListBoxClick(QListWidgetItem* item) {
    // Only the line clicked: nothing without one.
    const int row = item ? ImageListBox->row(item) : -1;
    if (images_.empty() || row < 0 || row >= static_cast<int>(images_.size())) return;
    images_[static_cast<std::size_t>(row)].selected = !images_[static_cast<std::size_t>(row)].selected;
    fillListBox();
}

void TBlinkDlg::SortByChange() {
    SortImages(images_, SortBy->currentIndex());
    fillListBox();
    QList<TMDIChild*> windows;
    for (const Blink_& b : images_) windows.push_back(b.window.data());
    Preview->SetWindows(windows); // current index 0
    showFrame();
}

void TBlinkDlg::FrameRateValueChanged() {
    // Above 32 is 32; 0 and below would give no interval at all, so 1.
    const int v = FrameRate->value();
    if (v > 32) FrameRate->setValue(32);
    if (v < 1) FrameRate->setValue(1);
}

void TBlinkDlg::CloseBtnClick() {
    Timer->stop();
    close();
}

void TBlinkDlg::HelpBtnClick() { ShowHelpTopic(HelpContextId); }

void TBlinkDlg::closeEvent(QCloseEvent* event) {
    Timer->stop();
    images_.clear();
    playList_.clear();
    Preview->SetWindows({});
    showWindow(nullptr);
    QDialog::closeEvent(event);
}

void AnalyzeBlinkExecute() {
    TBlinkDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
