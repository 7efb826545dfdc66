#include "CombineColorDlg.h"
#include "NumberEdit.h"

#include "BusyCursor.h"
#include "CCDExport.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "ColorDialogParts.h"
#include "CommandGuard.h"
#include "FileOpen.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"
#include "NewImageWindow.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

struct Model {
    const char* name;
    const char* labels[3];
    void (*compose)(const CCDFile*, const CCDFile*, const CCDFile*, const float*, QImage*);
};

const Model kModels[4] = {
    {"RGB", {"Red:", "Green:", "Blue:"}, &CCDExport::ComposeRGB},
    {"CMY", {"Cyan:", "Magenta:", "Yellow:"}, &CCDExport::ComposeCMY},
    {"HLS", {"Hue:", "Lightness:", "Saturation:"}, &CCDExport::ComposeHLS},
    {"HSV", {"Hue", "Saturation:", "Value:"}, &CCDExport::ComposeHSV},
};

QDoubleSpinBox* weight(QWidget* parent, const char* name) {
    auto* s = new TNumberEdit(parent, 0.0, 10.0, 0.1, 1);
    s->setObjectName(QString::fromUtf8(name));
    s->setValue(1.0);
    return s;
}

QComboBox* list(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromUtf8(name));
    return c;
}

} // namespace

TCombineColorDlg::TCombineColorDlg(QWidget* parent) : TToolForm<QDialog>(parent) {
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("CombineColorDlg"));
    setWindowTitle(QStringLiteral("Combine Colors"));
    SetHelpContext(HelpContextId);
    SetSizeable(false);
    QHBoxLayout* buttons = MakeApplyCloseHelp(this, &ApplyBtn, &CloseBtn, &HelpBtn);
    // The form starts with these texts, "Blue" without its colon.
    Image1Label = new QLabel(QStringLiteral("Red:"), this);
    Image2Label = new QLabel(QStringLiteral("Green:"), this);
    Image3Label = new QLabel(QStringLiteral("Blue"), this);
    Image1 = list(this, "Image1");
    Image2 = list(this, "Image2");
    Image3 = list(this, "Image3");
    Image1Weight = weight(this, "Image1Weight");
    Image2Weight = weight(this, "Image2Weight");
    Image3Weight = weight(this, "Image3Weight");

    auto* modelBox = new QGroupBox(QStringLiteral("Color Model"), this);
    auto* modelRow = new QHBoxLayout(modelBox);
    ColorModel = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(kModels[i].name), modelBox);
        r->setObjectName(QStringLiteral("ColorModel") + QString::fromUtf8(kModels[i].name));
        ColorModel->addButton(r, i);
        modelRow->addWidget(r);
    }
    ColorModel->button(0)->setChecked(true);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Image name:"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Weight:"), this), 0, 2);
    QLabel* labels[3] = {Image1Label, Image2Label, Image3Label};
    QComboBox* lists[3] = {Image1, Image2, Image3};
    QDoubleSpinBox* weights[3] = {Image1Weight, Image2Weight, Image3Weight};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(labels[i], i + 1, 0);
        grid->addWidget(lists[i], i + 1, 1);
        grid->addWidget(weights[i], i + 1, 2);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(modelBox);
    layout->addLayout(buttons);

    connect(ColorModel, &QButtonGroup::idClicked, this, &TCombineColorDlg::ColorModelClick);
    connect(ApplyBtn, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ApplyBtnClick(); }); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowFormHelp(); });
}

void TCombineColorDlg::FormShow() {
    {
        BusyCursor busy;
        ListImageWindows(&windows_, {Image1, Image2, Image3}, true);
    }
    for (QDoubleSpinBox* w : {Image1Weight, Image2Weight, Image3Weight}) w->setValue(1.0);
}

void TCombineColorDlg::ColorModelClick() {
    const int m = std::max(0, ColorModel->checkedId());
    Image1Label->setText(QString::fromUtf8(kModels[m].labels[0]));
    Image2Label->setText(QString::fromUtf8(kModels[m].labels[1]));
    Image3Label->setText(QString::fromUtf8(kModels[m].labels[2]));
}

TMDIChild* TCombineColorDlg::ApplyBtnClick() {
    BusyCursor busy;
    TMDIChild* w[3] = {};
    QComboBox* lists[3] = {Image1, Image2, Image3};
    for (int i = 0; i < 3; ++i)
        w[i] = ChosenWindow(windows_, lists[i]);
    if (!w[0] || !w[1] || !w[2]) {
        MessageService::error(this, QStringLiteral("Must select image for each color channel."));
        return nullptr;
    }
    const float weights[3] = {static_cast<float>(Image1Weight->value()), static_cast<float>(Image2Weight->value()),
                              static_cast<float>(Image3Weight->value())};
    const int m = std::max(0, ColorModel->checkedId());
    QImage composed;
    kModels[m].compose(w[0]->File.get(), w[1]->File.get(), w[2]->File.get(), weights, &composed);
    auto doc = std::make_unique<CCDFile>();
    doc->header->AddString("FILENAME", "New.bmp", "");
    TMDIChild* child = MakeResultWindow(std::move(doc), &composed, dtBMP, "New.bmp", w[0]);
    child->SetModified(true);
    child->RefreshImage(true);
    child->Notify(ieNewImage, 0, 0);
    return child;
}

void ColorCombineExecute() {
    TCombineColorDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
