#include "Calibrate.h"

#include "BusyCursor.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandFrame.h"
#include "CommandGuard.h"
#include "FileDialogService.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"
#include "VexiImage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

QPointer<TCalibrateDlg> theDialog;

QComboBox* historyBox(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(280);
    return box;
}

// Puts a used name at the top of its box's history, once.
void remember(QComboBox* box, const QString& name) {
    if (name.isEmpty()) return;
    const int at = box->findText(name);
    if (at >= 0) box->removeItem(at);
    box->insertItem(0, name);
    while (box->count() > TCalibrateDlg::HistoryLength) box->removeItem(box->count() - 1);
    box->setCurrentIndex(0);
}

// The gray windows from the bottom of the stack to the top.
QList<TMDIChild*> grayWindows() {
    QList<TMDIChild*> list;
    if (!MainForm) return list;
    for (QMdiSubWindow* w : MainForm->MdiArea->subWindowList(QMdiArea::StackingOrder))
        if (auto* c = qobject_cast<TMDIChild*>(w); c && c->IsGray()) list.push_back(c);
    return list;
}

} // namespace

TCalibrateDlg::TCalibrateDlg(QWidget* owner) : TToolForm<QDialog>(owner) {
    setWindowTitle(QStringLiteral("Calibrate"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetHelpContext(HelpContextId);
    SetSizeable(false);

    auto* imageGroup = new QGroupBox(QStringLiteral("Image list"), this);
    CalibrationImageList = new QListWidget(imageGroup);
    CalibrationImageList->setObjectName(QStringLiteral("CalibrationImageList"));
    // Long paths give up their middle, never the file name; the whole path
    // is the item's tip.
    CalibrationImageList->setTextElideMode(Qt::ElideMiddle);
    CalibrationImageList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CalibrationImageList->setMinimumWidth(CalibrationImageList->fontMetrics().averageCharWidth() * 44);
    (new QVBoxLayout(imageGroup))->addWidget(CalibrationImageList);

    auto* frameGroup = new QGroupBox(QStringLiteral("Calibration images"), this);
    auto* grid = new QGridLayout(frameGroup);
    BiasFrame = historyBox(frameGroup, "BiasFrame");
    DarkFrame = historyBox(frameGroup, "DarkFrame");
    FlatFrame = historyBox(frameGroup, "FlatFrame");
    auto fileButton = [&](const char* name) {
        auto* b = new QToolButton(frameGroup);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
        return b;
    };
    BiasFileBtn = fileButton("BiasFileBtn");
    DarkFileBtn = fileButton("DarkFileBtn");
    FlatFileBtn = fileButton("FlatFileBtn");
    int row = 0;
    for (auto [label, box, button] : {std::tuple{"Bias:", BiasFrame, BiasFileBtn}, std::tuple{"Dark:", DarkFrame, DarkFileBtn},
                                      std::tuple{"Flat:", FlatFrame, FlatFileBtn}}) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), frameGroup), row, 0);
        grid->addWidget(box, row, 1);
        grid->addWidget(button, row, 2);
        ++row;
    }

    ApplyBtn = new QPushButton(QStringLiteral("&Apply"), this);
    ApplyBtn->setObjectName(QStringLiteral("ApplyBtn"));
    ApplyBtn->setToolTip(QStringLiteral("Apply Settings"));
    ApplyBtn->setDefault(true);
    ResetBtn = new QPushButton(QStringLiteral("Reset"), this);
    ResetBtn->setObjectName(QStringLiteral("ResetBtn"));
    ResetBtn->setToolTip(QStringLiteral("Reset Dialog"));
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setToolTip(QStringLiteral("Close Dialog"));
    HelpBtn = new QToolButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setText(QStringLiteral("?"));
    HelpBtn->setToolTip(QStringLiteral("Help"));
    for (QPushButton* b : {ResetBtn, CloseBtn}) b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(HelpBtn);
    buttons->addStretch(1);
    buttons->addWidget(ApplyBtn);
    buttons->addWidget(ResetBtn);
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(imageGroup, 1);
    layout->addWidget(frameGroup);
    layout->addLayout(buttons);

    connect(BiasFileBtn, &QToolButton::clicked, this, GuardedSlot(this, &TCalibrateDlg::BiasFileBtnClick));
    connect(DarkFileBtn, &QToolButton::clicked, this, GuardedSlot(this, &TCalibrateDlg::DarkFileBtnClick));
    connect(FlatFileBtn, &QToolButton::clicked, this, GuardedSlot(this, &TCalibrateDlg::FlatFileBtnClick));
    connect(ApplyBtn, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ApplyBtnClick(); }); });
    connect(ResetBtn, &QPushButton::clicked, this, GuardedSlot(this, &TCalibrateDlg::ResetBtnClick));
    connect(CloseBtn, &QPushButton::clicked, this, GuardedSlot(this, &TCalibrateDlg::CloseBtnClick));
    connect(HelpBtn, &QToolButton::clicked, this, GuardedSlot(this, &TCalibrateDlg::HelpBtnClick));
}

void TCalibrateDlg::FormShow() {
    BusyCursor busy;
    CalibrationImageList->clear();
    windows_.clear();
    for (TMDIChild* c : grayWindows()) {
        const QString text = c->FileName.empty() ? c->windowTitle() : QString::fromStdString(c->FileName);
        auto* item = new QListWidgetItem(text, CalibrationImageList);
        item->setToolTip(text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
        windows_.emplace_back(c);
    }
}

void TCalibrateDlg::chooseFrame(QComboBox* box, const QString& caption) {
    const QString dir = MainForm ? MainForm->Settings.ImagePath : QString();
    const QString file = FileDialogService::openFile(
        this, caption, dir, {QStringLiteral("CCD Image File (*.255 *.237 *.st? *.fits *.fts *.fit *.gz)")});
    if (!file.isEmpty()) box->setEditText(file);
}

void TCalibrateDlg::BiasFileBtnClick() { chooseFrame(BiasFrame, QStringLiteral("Open Bias Frame")); }
void TCalibrateDlg::DarkFileBtnClick() { chooseFrame(DarkFrame, QStringLiteral("Open Dark Frame")); }
void TCalibrateDlg::FlatFileBtnClick() { chooseFrame(FlatFrame, QStringLiteral("Open Flat Frame")); }

void TCalibrateDlg::ApplyBtnClick() {
    QList<TMDIChild*> images;
    for (int i = 0; i < CalibrationImageList->count(); ++i) {
        QListWidgetItem* item = CalibrationImageList->item(i);
        if (item->checkState() != Qt::Checked) continue;
        // A window closed since the list was built is passed over.
        if (TMDIChild* c = windows_[static_cast<std::size_t>(i)]) images.push_back(c);
    }
    if (images.isEmpty()) {
        MessageService::warning(this, QStringLiteral("No images were selected for calibration."));
        return;
    }

    BusyCursor busy;
    // Every frame is read and every image checked against it before the
    // first snapshot, so a bad frame leaves all images as they were.
    std::unique_ptr<CCDFile> frames[3];
    QComboBox* boxes[3] = {BiasFrame, DarkFrame, FlatFrame};
    for (int i = 0; i < 3; ++i) {
        const QString name = boxes[i]->currentText().trimmed();
        if (name.isEmpty()) continue;
        auto doc = std::make_unique<CCDFile>();
        bool ok = false;
        try {
            ok = doc->Open(name.toStdString(), cftUnknown) && doc->data && doc->data->image;
        } catch (const std::exception&) {
            ok = false;
        }
        if (!ok) {
            MessageService::error(this, QStringLiteral("Cannot read calibration frame ") + name + QStringLiteral("."));
            return;
        }
        remember(boxes[i], name);
        frames[i] = std::move(doc);
    }
    QString frameNames[3];
    for (int i = 0; i < 3; ++i) frameNames[i] = boxes[i]->currentText().trimmed();
    for (TMDIChild* c : images)
        for (int i = 0; i < 3; ++i)
            if (frames[i] && !VexiImage::SameSize(c->File.get(), frames[i].get())) {
                MessageService::error(this, QString::fromStdString(VexiImage::SizeMessage(
                                                frameNames[i].toStdString(), frames[i].get(),
                                                c->FileName.empty() ? c->windowTitle().toStdString() : c->FileName,
                                                c->File.get())));
                return;
            }

    CCDFile* bias = frames[0].get();
    CCDFile* dark = frames[1].get();
    CCDFile* flat = frames[2].get();
    const ImageCommand cmd{QStringLiteral("Calibration"), false,
                           [=](CCDFile& doc) { GrayEngine->CalibrateImage(&doc, bias, dark, flat); }, {}};
    CommandBatch batch(QStringLiteral("Calibration"), static_cast<int>(images.size()));
    for (int i = 0; i < static_cast<int>(images.size()); ++i) {
        TMDIChild* c = images[i];
        batch.setStep(i, QStringLiteral("Calibrating %1 (%2 of %3)")
                             .arg(c->windowTitle())
                             .arg(i + 1)
                             .arg(images.size()));
        if (!RunImageCommand(cmd, c)) break;
    }
}

void TCalibrateDlg::ResetBtnClick() {
    for (QComboBox* box : {BiasFrame, DarkFrame, FlatFrame}) box->setEditText(QString());
}

void TCalibrateDlg::CloseBtnClick() { reject(); }

void TCalibrateDlg::HelpBtnClick() { ShowHelpTopic(HelpContextId); }

TCalibrateDlg* CalibrateDlg() { return theDialog.data(); }

void MultipleImageCalibrateExecute() {
    if (!theDialog) theDialog = new TCalibrateDlg(MainForm);
    theDialog->FormShow();
    ModalService::exec(theDialog);
}
