#include "Threshold.h"
#include "CommandGuard.h"

#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandFrame.h"
#include "Main.h"
#include "ModalService.h"
#include "NumberEdit.h"
#include "RGBImage.h"
#include "VexiImage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TThresholdDlg::TThresholdDlg(QWidget* owner)
    : TProcessDialog(owner, QStringLiteral("Threshold"), HelpContextId) {
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Thresholds"), this);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Low:"), group), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("High:"), group), 0, 2);
    ThresholdLow = new TNumberEdit(group, 2);
    ThresholdHigh = new TNumberEdit(group, 2);
    auto byteField = [group](int lo, int hi, int start) {
        auto* s = new QSpinBox(group);
        s->setRange(lo, hi);
        s->setValue(start);
        return s;
    };
    RedLow = byteField(0, 254, 0);
    GreenLow = byteField(0, 254, 0);
    BlueLow = byteField(0, 254, 0);
    RedHigh = byteField(1, 255, 255);
    GreenHigh = byteField(1, 255, 255);
    BlueHigh = byteField(1, 255, 255);
    const struct {
        const char* label;
        QWidget* low;
        QWidget* high;
    } rows[] = {{"Gray:", ThresholdLow, ThresholdHigh},
                {"Red:", RedLow, RedHigh},
                {"Green:", GreenLow, GreenHigh},
                {"Blue:", BlueLow, BlueHigh}};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(rows[i].label), group), i + 1, 0);
        grid->addWidget(rows[i].low, i + 1, 1);
        grid->addWidget(rows[i].high, i + 1, 2);
    }
    layout->addWidget(group);
    AddButtons(layout);
    connect(OkBtn, &QPushButton::clicked, this, GuardedSlot(this, &TThresholdDlg::OkBtnClick));
}

void TThresholdDlg::FormShow() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    TitleFor(child);
    const bool gray = child->IsGray();
    if (gray) {
        ThresholdLow->SetExact(child->File->data->min);
        ThresholdHigh->SetExact(child->File->data->max);
    }
    ThresholdLow->setEnabled(gray);
    ThresholdHigh->setEnabled(gray);
    for (QSpinBox* s : {RedLow, GreenLow, BlueLow, RedHigh, GreenHigh, BlueHigh})
        s->setEnabled(!gray);
}

void TThresholdDlg::OkBtnClick() {
    if (!MainForm || !MainForm->ActiveChild()) return;
    const float low = static_cast<float>(ThresholdLow->Exact()),
                high = static_cast<float>(ThresholdHigh->Exact());
    auto pack = [](const QSpinBox* r, const QSpinBox* g, const QSpinBox* b) {
        return static_cast<std::uint32_t>(b->value() & 0xFF) |
               static_cast<std::uint32_t>(g->value() & 0xFF) << 8 |
               static_cast<std::uint32_t>(r->value() & 0xFF) << 16;
    };
    const std::uint32_t lowRGB = pack(RedLow, GreenLow, BlueLow),
                        highRGB = pack(RedHigh, GreenHigh, BlueHigh);
    if (RunImageCommand({UndoCaption::Threshold, false,
                         [low, high](CCDFile& d) { GrayEngine->ThresholdImage(&d, low, high); },
                         [lowRGB, highRGB](QImage& p) { ColorEngine->ThresholdImage(&p, lowRGB, highRGB); }}))
        accept();
}

void ThresholdCommand() {
    TThresholdDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
