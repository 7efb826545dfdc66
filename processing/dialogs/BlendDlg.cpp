#include "BlendDlg.h"

#include "BusyCursor.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "ColorDialogParts.h"
#include "CommandGuard.h"
#include "FileOpen.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"
#include "NewImageWindow.h"
#include "RGBImage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>

TBlendDlg::TBlendDlg(QWidget* parent) : TToolForm<QDialog>(parent) {
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("BlendDlg"));
    setWindowTitle(QStringLiteral("Blend"));
    SetHelpContext(HelpContextId);
    SetSizeable(false);
    QHBoxLayout* buttons = MakeApplyCloseHelp(this, &ApplyBtn, &CloseBtn, &HelpBtn);
    Image1 = new QComboBox(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image2 = new QComboBox(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image1Amount = new QSpinBox(this);
    Image1Amount->setObjectName(QStringLiteral("Image1Amount"));
    Image1Amount->setRange(0, 100);
    Image1Amount->setValue(50);
    Image2Amount = new QSpinBox(this);
    Image2Amount->setObjectName(QStringLiteral("Image2Amount"));
    Image2Amount->setRange(0, 100);
    Image2Amount->setValue(50);
    Image2Amount->setReadOnly(true);
    Image2Amount->setButtonSymbols(QAbstractSpinBox::NoButtons);
    BlendMode = new QComboBox(this);
    BlendMode->setObjectName(QStringLiteral("BlendMode"));
    BlendMode->addItems({QStringLiteral("Blend"), QStringLiteral("Filter"), QStringLiteral("Subtractive Filter"),
                         QStringLiteral("Lighten"), QStringLiteral("Darken"), QStringLiteral("Negative"),
                         QStringLiteral("Add"), QStringLiteral("Subtract")});

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Image name:"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Amount:"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Image 1:"), this), 1, 0);
    grid->addWidget(Image1, 1, 1);
    grid->addWidget(Image1Amount, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Image 2:"), this), 2, 0);
    grid->addWidget(Image2, 2, 1);
    grid->addWidget(Image2Amount, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Method:"), this), 3, 0);
    grid->addWidget(BlendMode, 3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(Image1Amount, &QSpinBox::valueChanged, this, &TBlendDlg::Image1AmountValueChanged);
    connect(ApplyBtn, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ApplyBtnClick(); }); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowFormHelp(); });
}

void TBlendDlg::FormShow() {
    BusyCursor busy;
    ListImageWindows(&windows_, {Image1, Image2}, false);
    BlendMode->setCurrentIndex(0);
}

void TBlendDlg::Image1AmountValueChanged() { Image2Amount->setValue(100 - Image1Amount->value()); }

TMDIChild* TBlendDlg::ApplyBtnClick() {
    BusyCursor busy;
    TMDIChild* w1 = ChosenWindow(windows_, Image1);
    TMDIChild* w2 = ChosenWindow(windows_, Image2);
    if (!w1 || !w2) {
        MessageService::error(this, QStringLiteral("Must select both images for blending."));
        return nullptr;
    }
    // The engine checks the sizes before it allocates; a refusal throws and
    // leaves nothing behind.
    QImage blended;
    ColorEngine->Blend(&w1->Picture(), &w2->Picture(), BlendMode->currentIndex(), 100 - Image1Amount->value(),
                       &blended);
    auto doc = std::make_unique<CCDFile>();
    doc->header->AddString("FILENAME", "New.bmp", "");
    TMDIChild* child = MakeResultWindow(std::move(doc), &blended, dtBMP, "New.bmp", w1);
    child->SetModified(true);
    child->RefreshImage(true);
    child->Notify(ieNewImage, 0, 0);
    return child;
}

void MultipleImageBlendExecute() {
    TBlendDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
