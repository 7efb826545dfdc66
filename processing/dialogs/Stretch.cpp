#include "Stretch.h"
#include "CommandGuard.h"

#include "ColorHistogramDlg.h"

#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandFrame.h"
#include "Main.h"
#include "ModalService.h"
#include "NumberEdit.h"
#include "VexiImage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

struct RangeItem {
    const char* text;
    float low, high;
};
// The upper ends are 4096, 16384 and 32768 as the menu names them.
const RangeItem kRanges[] = {
    {"User Defined", 0, 0},          {"8-bit (0..255)", 0, 255},      {"12-bit (0..4096)", 0, 4096},
    {"14-bit (0..16384)", 0, 16384}, {"15-bit (0..32768)", 0, 32768}, {"16-bit (0..65535)", 0, 65535},
};

} // namespace

TStretchDlg::TStretchDlg(QWidget* owner)
    : TProcessDialog(owner, QStringLiteral("Stretch"), HelpContextId, QStringLiteral("Close")) {
    auto* layout = new QVBoxLayout(this);
    auto* fresh = new QGroupBox(QStringLiteral("New endpoints"), this);
    auto* form = new QFormLayout(fresh);
    Minimum = new TNumberEdit(fresh, 0);
    Maximum = new TNumberEdit(fresh, 0);
    Range = new QComboBox(fresh);
    for (const RangeItem& r : kRanges)
        Range->addItem(QString::fromUtf8(r.text));
    form->addRow(QStringLiteral("Minimum:"), Minimum);
    form->addRow(QStringLiteral("Maximum:"), Maximum);
    form->addRow(QStringLiteral("Range:"), Range);
    layout->addWidget(fresh);
    auto* current = new QGroupBox(QStringLiteral("Current endpoints"), this);
    auto* cur = new QVBoxLayout(current);
    CurrentMin = new QLabel(QStringLiteral("Minimum: "), current);
    CurrentMax = new QLabel(QStringLiteral("Maximum: "), current);
    cur->addWidget(CurrentMin);
    cur->addWidget(CurrentMax);
    layout->addWidget(current);
    AddButtons(layout);
    connect(Range, &QComboBox::currentIndexChanged, this, [this](int) { RangeChange(); });
    connect(OkBtn, &QPushButton::clicked, this, GuardedSlot(this, &TStretchDlg::OkBtnClick));
}

QString TStretchDlg::EndpointText(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e7) return QLocale::c().toString(value, 'E', 6);
    return QLocale::c().toString(value, 'f', 2);
}

void TStretchDlg::FormShow() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child || !child->IsGray()) return;
    TitleFor(child);
    const TRect whole{0, 0, child->File->data->Width(), child->File->data->Height()};
    float mn = 0, mx = 0;
    GrayEngine->RegionStatistics(child->File.get(), &whole, nullptr, nullptr, nullptr, &mn, &mx);
    CurrentMin->setText(QStringLiteral("Minimum: ") + EndpointText(mn));
    CurrentMax->setText(QStringLiteral("Maximum: ") + EndpointText(mx));
    Minimum->SetExact(mn);
    Maximum->SetExact(mx);
    Range->setCurrentIndex(0);
    RangeChange();
}

void TStretchDlg::RangeChange() {
    const bool user = Range->currentIndex() == 0;
    for (TNumberEdit* e : {Minimum, Maximum}) {
        e->setReadOnly(!user);
        QPalette pal = e->palette();
        pal.setColor(QPalette::Text,
                     palette().color(user ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        e->setPalette(pal);
    }
}

void TStretchDlg::Endpoints(float* low, float* high) const {
    const int i = Range->currentIndex();
    if (i <= 0) {
        *low = static_cast<float>(Minimum->Exact());
        *high = static_cast<float>(Maximum->Exact());
        return;
    }
    *low = kRanges[i].low;
    *high = kRanges[i].high;
}

void TStretchDlg::OkBtnClick() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child || !child->IsGray()) return;
    float low, high;
    Endpoints(&low, &high);
    if (RunImageCommand({UndoCaption::Stretch,
                         false,
                         [low, high](CCDFile& d) { GrayEngine->StretchImage(&d, low, high); },
                         {}},
                        child))
        accept();
}

void StretchCommand() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    // A colour picture is stretched by the colour levels dialog.
    if (!child->IsGray()) {
        ColorHistogramExecute();
        return;
    }
    TStretchDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
