#include "Resize.h"
#include "CommandGuard.h"

#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandFrame.h"
#include "Exception.h"
#include "GeometryDlgParts.h"
#include "Main.h"
#include "ModalService.h"
#include "RGBImage.h"
#include "RadioGroup.h"
#include "VexiImage.h"
#include "vexu.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QSpinBox* sizeField(QWidget* parent, const char* name) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(0, 999999);
    return s;
}

double readReal(const CCDFile& doc, const char* keyword) {
    try {
        return doc.header->GetReal(keyword, 1.0);
    } catch (const Exception&) {
        // A card that is not a number must not keep the dialog from opening.
        return 1.0;
    }
}

} // namespace

double TResizeDlg::HeaderPixelSize(const CCDFile& doc, const char* keyword, const char* fallback) {
    const double v = readReal(doc, keyword);
    return v == 1.0 ? readReal(doc, fallback) : v;
}

TResizeDlg::TResizeDlg(QWidget* owner) : TToolForm<QDialog>(owner) {
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Resize"));
    SetHelpContext(HelpContextId);
    SetSizeable(false);

    ResizeWidth = sizeField(this, "ResizeWidth");
    ResizeHeight = sizeField(this, "ResizeHeight");
    MaintainAspectRatio = new QCheckBox(QStringLiteral("Maintain aspect ratio"), this);
    MaintainAspectRatio->setObjectName(QStringLiteral("MaintainAspectRatio"));
    MakePixelsSquare = new QCheckBox(QStringLiteral("Make pixels square"), this);
    MakePixelsSquare->setObjectName(QStringLiteral("MakePixelsSquare"));
    // Pixel sizes must be above 0: the smallest step is the field's floor.
    // Camera headers give microns (9, 18, 24), so the top is well above 10.
    PixelWidth = geometrydlg::NumberField(this, "PixelWidth", 0.001, 1000.0, 3);
    PixelHeight = geometrydlg::NumberField(this, "PixelHeight", 0.001, 1000.0, 3);
    PixelWidth->setValue(1.0);
    PixelHeight->setValue(1.0);
    ResizeInterpolation = new TRadioGroup(QStringLiteral("Interpolation"), geometrydlg::InterpolationItems(), 1, this);
    ResizeInterpolation->setObjectName(QStringLiteral("ResizeInterpolation"));
    ResizeRGBInterpolation = new TRadioGroup(
        QStringLiteral("Interpolation"), {"Triangle", "Hermite", "Bell", "BSpline", "Lanczos3", "Mitchell"}, 2, this);
    ResizeRGBInterpolation->setObjectName(QStringLiteral("ResizeRGBInterpolation"));
    ResizeRGBInterpolation->setVisible(false);

    auto* sizes = new QFormLayout;
    sizes->addRow(QStringLiteral("Width (pixels):"), ResizeWidth);
    sizes->addRow(QStringLiteral("Height (pixels):"), ResizeHeight);
    sizes->addRow(MaintainAspectRatio);
    sizes->addRow(MakePixelsSquare);
    sizes->addRow(QStringLiteral("Pixel width (mm):"), PixelWidth);
    sizes->addRow(QStringLiteral("Pixel height (mm):"), PixelHeight);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sizes);
    layout->addWidget(ResizeInterpolation);
    layout->addWidget(ResizeRGBInterpolation);
    geometrydlg::AddButtons(this, layout, QStringLiteral("Cancel"), &OkBtn, &CancelBtn, &HelpBtn);

    connect(MakePixelsSquare, &QCheckBox::clicked, this, GuardedSlot(this, &TResizeDlg::MakePixelsSquareClick));
    connect(MaintainAspectRatio, &QCheckBox::clicked, this, GuardedSlot(this, &TResizeDlg::MaintainAspectRatioClick));
    connect(ResizeWidth, &QSpinBox::valueChanged, this, &TResizeDlg::ResizeWidthChange);
    connect(OkBtn, &QPushButton::clicked, this, GuardedSlot(this, &TResizeDlg::OkBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QToolButton::clicked, this, GuardedSlot(this, &TResizeDlg::HelpBtnClick));
}

void TResizeDlg::FormShow() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    setWindowTitle(QStringLiteral("Resize - ") + child->windowTitle());
    const QSize size = child->ImageSize();
    ResizeHeight->setValue(size.height());
    ResizeWidth->setValue(size.width());
    MakePixelsSquare->setChecked(false);
    PixelWidth->setEnabled(false);
    PixelHeight->setEnabled(false);
    if (child->IsGray()) {
        PixelWidth->setValue(HeaderPixelSize(*child->File, "XPIXSZ", "PIXWIDTH"));
        PixelHeight->setValue(HeaderPixelSize(*child->File, "YPIXSZ", "PIXHEIGH"));
        MakePixelsSquare->setEnabled(!MaintainAspectRatio->isChecked());
        ResizeInterpolation->setVisible(true);
        ResizeRGBInterpolation->setVisible(false);
    } else {
        MakePixelsSquare->setEnabled(false);
        ResizeInterpolation->setVisible(false);
        ResizeRGBInterpolation->setVisible(true);
    }
}

void TResizeDlg::MakePixelsSquareClick() {
    const bool square = MakePixelsSquare->isChecked();
    ResizeWidth->setEnabled(!square);
    ResizeHeight->setEnabled(!square);
    PixelWidth->setEnabled(square);
    PixelHeight->setEnabled(square);
    if (square) MaintainAspectRatio->setChecked(false);
    MaintainAspectRatio->setEnabled(!square);
}

void TResizeDlg::MaintainAspectRatioClick() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    const bool keep = MaintainAspectRatio->isChecked();
    MakePixelsSquare->setChecked(false);
    PixelWidth->setEnabled(false);
    PixelHeight->setEnabled(false);
    ResizeWidth->setEnabled(true);
    if (keep) {
        ResizeHeight->setEnabled(false);
        ResizeHeight->setValue(child->ImageSize().height());
        MakePixelsSquare->setEnabled(false);
    } else {
        ResizeHeight->setEnabled(true);
        MakePixelsSquare->setEnabled(child->IsGray());
    }
}

void TResizeDlg::ResizeWidthChange() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child || ResizeHeight->isEnabled()) return;
    const QSize size = child->ImageSize();
    if (size.width() < 1 || size.height() < 1) return;
    ResizeHeight->setValue(
        _RoundToInt(ResizeWidth->value() / (static_cast<double>(size.width()) / size.height())));
}

void TResizeDlg::OkBtnClick() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    const int w = ResizeWidth->value(), h = ResizeHeight->value();
    const QSize size = child->ImageSize();
    ImageCommand cmd;
    cmd.geometric = true;
    cmd.caption = QStringLiteral("Resize");
    if (child->IsGray() && MakePixelsSquare->isChecked()) {
        const double pw = PixelWidth->value(), ph = PixelHeight->value();
        // One snapshot under the caption the Undo command is to read.
        cmd.caption = QStringLiteral("Make Pixels Square");
        cmd.check = [=] { VexiImage::SquarePixelsHeight(size.height(), pw, ph); };
        cmd.gray = [=](CCDFile& doc) {
            const std::string comment = doc.header->GetComment("YPIXSZ", "");
            GrayEngine->SquarePixels(&doc, pw, ph, 1);
            doc.header->SetReal("YPIXSZ", pw, comment);
        };
    } else {
        const int grayInterp = ResizeInterpolation->ItemIndex();
        const int filter = ResizeRGBInterpolation->ItemIndex();
        cmd.check = [=] { VexiImage::CheckImageSize(w, h); };
        cmd.gray = [=](CCDFile& doc) { GrayEngine->ResizeImage(&doc, w, h, grayInterp); };
        cmd.color = [=](QImage& pic) { ColorEngine->ResizeImage(&pic, w, h, filter); };
    }
    if (RunImageCommand(cmd, child)) accept();
}

void TResizeDlg::HelpBtnClick() { ShowHelpTopic(HelpContextId); }

void ProcessResizeExecute() {
    TResizeDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
