#include "Combine.h"
#include "NumberEdit.h"

#include "BusyCursor.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandFrame.h"
#include "CommandGuard.h"
#include "ImageScrollBox.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"
#include "PreviewPane.h"
#include "VexiImage.h"
#include "progress.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

TCombineDlg::TCombineDlg(QWidget* owner) : TToolForm<QDialog>(owner) {
    setWindowTitle(QStringLiteral("Combine"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetHelpContext(HelpContextId);
    setMinimumSize(649, 533);

    Preview = new PreviewPane(this);
    Preview->View()->setZoom(100.0);

    MasterImage = new QComboBox(this);
    MasterImage->setObjectName(QStringLiteral("MasterImage"));
    Operation = new QComboBox(this);
    Operation->setObjectName(QStringLiteral("Operation"));
    Operation->addItems({"Add", "Subtract", "Multiply", "Divide", "Mean", "Median"});
    Operation->setCurrentIndex(0);
    CreateNewImage = new QCheckBox(QStringLiteral("Create new image"), this);
    CreateNewImage->setObjectName(QStringLiteral("CreateNewImage"));
    CreateNewImage->setChecked(true);
    NormalizeBackground = new QCheckBox(QStringLiteral("Normalize background to zero"), this);
    NormalizeBackground->setObjectName(QStringLiteral("NormalizeBackground"));
    NormalizeRange = new QCheckBox(QStringLiteral("Normalize range to master"), this);
    NormalizeRange->setObjectName(QStringLiteral("NormalizeRange"));
    ApplySigmaRejection = new QCheckBox(QStringLiteral("Apply sigma rejection threshold"), this);
    ApplySigmaRejection->setObjectName(QStringLiteral("ApplySigmaRejection"));
    Sigma = new TNumberEdit(this, 0.5, 5.0, 0.1, 1);
    Sigma->setObjectName(QStringLiteral("Sigma"));
    Sigma->setValue(1.0);

    ApplyBtn = new QPushButton(QStringLiteral("&Apply"), this);
    ApplyBtn->setObjectName(QStringLiteral("ApplyBtn"));
    ApplyBtn->setDefault(true);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setAutoDefault(false);
    HelpBtn = new QToolButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setText(QStringLiteral("?"));
    HelpBtn->setToolTip(QStringLiteral("Help"));

    auto* settings = new QFormLayout;
    settings->addRow(QStringLiteral("Master image:"), MasterImage);
    settings->addRow(QStringLiteral("Operation:"), Operation);
    settings->addRow(CreateNewImage);
    settings->addRow(NormalizeBackground);
    settings->addRow(NormalizeRange);
    settings->addRow(ApplySigmaRejection);
    settings->addRow(QStringLiteral("Sigma:"), Sigma);
    auto* side = new QVBoxLayout;
    side->addLayout(settings);
    side->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addWidget(Preview, 1);
    body->addLayout(side);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(HelpBtn);
    buttons->addStretch(1);
    buttons->addWidget(ApplyBtn);
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    connect(ApplyBtn, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ApplyBtnClick(); }); });
    connect(CloseBtn, &QPushButton::clicked, this, GuardedSlot(this, &TCombineDlg::CloseBtnClick));
    connect(HelpBtn, &QToolButton::clicked, this, GuardedSlot(this, &TCombineDlg::HelpBtnClick));
}

TCombineDlg::~TCombineDlg() = default;

void TCombineDlg::FormShow() {
    BusyCursor busy;
    QList<TMDIChild*> list;
    if (MainForm)
        for (QMdiSubWindow* w : MainForm->MdiArea->subWindowList(QMdiArea::StackingOrder))
            if (auto* c = qobject_cast<TMDIChild*>(w); c && c->IsGray()) list.push_back(c);
    // The master list and the preview list share one order, so an index
    // names the same window in both.
    std::sort(list.begin(), list.end(),
              [](const TMDIChild* a, const TMDIChild* b) { return a->windowTitle() < b->windowTitle(); });
    MasterImage->clear();
    for (TMDIChild* c : list) MasterImage->addItem(c->windowTitle());
    Preview->SetWindows(list);
    MasterImage->setCurrentIndex(list.isEmpty() ? -1 : 0);
}

void TCombineDlg::ApplyBtnClick() {
    BusyCursor busy;
    const int masterIndex = MasterImage->currentIndex();
    const QList<TMDIChild*> windows = Preview->Windows();
    if (masterIndex < 0 || masterIndex >= windows.size() || !windows[masterIndex]) {
        MessageService::error(this, QStringLiteral("Master image not selected."));
        return;
    }
    TMDIChild* master = windows[masterIndex];
    std::vector<CCDFile*> images;
    for (int i = 0; i < windows.size(); ++i)
        if (i != masterIndex && windows[i] && Preview->IsSelected(i)) images.push_back(windows[i]->File.get());
    if (images.empty()) {
        MessageService::error(this, QStringLiteral("Two or more images must be selected."));
        return;
    }
    const int op = Operation->currentIndex();
    const bool reject = ApplySigmaRejection->isChecked();
    const float sigma = static_cast<float>(Sigma->value());
    const bool background = NormalizeBackground->isChecked(), range = NormalizeRange->isChecked();
    auto combine = [=](CCDFile& target) {
        GrayEngine->CombineImages(&target, images, op, reject, sigma, background, range);
    };

    if (!CreateNewImage->isChecked()) {
        ImageCommand cmd{QStringLiteral("Combine"), false, combine, {}};
        cmd.notifyBeforeRedraw = true;
        if (RunImageCommand(cmd, master)) lastTarget_ = master;
        return;
    }
    // Combined before the window exists, off the GUI thread: a failed or
    // cancelled combine leaves no window behind.
    CCDFile result;
    result.Assign(*master->File);
    try {
        RunWithProgress(QStringLiteral("Combine"), [&] { combine(result); });
    } catch (const vexm5::Cancelled&) {
        return;
    }
    auto* child = new TMDIChild(MainForm, master->ImageType, true);
    child->CopyFrom(master);
    child->File->Assign(result);
    // The result has no file of its own: its first Save asks for a name, so
    // the master's file is never overwritten by accident.
    child->FileName.clear();
    MainForm->AddChild(child);
    child->SetModified(true);
    child->Notify(ieNewImage, 0, 0);
    child->RefreshImage(true);
    lastTarget_ = child;
}

void TCombineDlg::CloseBtnClick() { reject(); }

void TCombineDlg::HelpBtnClick() { ShowHelpTopic(HelpContextId); }

void TCombineDlg::closeEvent(QCloseEvent* event) {
    Preview->SetWindows({});
    QDialog::closeEvent(event);
}

void MultipleImageCombineExecute() {
    TCombineDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
