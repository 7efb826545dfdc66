// The handlers of the "Image Viewer" toolbar: display settings of the active
// gray window. They render the window again but take no undo snapshot, set no
// changed flag and report no change.
#include "BusyCursor.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "Main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>

namespace {

QString twoDecimals(float v) { return QString::number(static_cast<double>(v), 'f', 2); }

TMDIChild* activeGray() {
    TMDIChild* c = MainForm->ActiveChild();
    return c && c->IsGray() && c->File && c->File->data && c->File->data->image ? c : nullptr;
}

// The text as a number in the C locale; false when it is none.
bool toNumber(const QString& text, double* value) {
    bool ok = false;
    *value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok;
}

} // namespace

void TMainForm::ReloadImageViewerToolbar(TMDIChild* child) {
    CCDFile* f = child->File.get();
    ColorPaletteList->setCurrentIndex(f->palette);
    ImageInvert->setChecked(f->invert != 0);
    ImageDither->setEnabled(true);
    ImageDither->setChecked(f->dither != 0);
    TransferFunctionList->setCurrentIndex(f->curve);
    const StretchState s = f->data->GetStretchState();
    Stretch->setCurrentIndex(s.mode);
    EndpointBlack->setText(twoDecimals(s.lowPercent));
    EndpointWhite->setText(twoDecimals(s.highPercent));
    const bool manual = Stretch->currentIndex() == StretchManual;
    EndpointBlack->setEnabled(manual);
    EndpointWhite->setEnabled(manual);
}

void TMainForm::StretchItemClick() {
    const bool manual = Stretch->currentIndex() == StretchManual;
    EndpointBlack->setEnabled(manual);
    EndpointWhite->setEnabled(manual);
    TMDIChild* c = activeGray();
    if (!c) return;
    BusyCursor busy;
    const StretchState s = c->File->data->SetStretchMode(static_cast<std::uint8_t>(Stretch->currentIndex()));
    EndpointBlack->setText(twoDecimals(s.lowPercent));
    EndpointWhite->setText(twoDecimals(s.highPercent));
    c->RefreshImage(true);
}

void TMainForm::ImageTransferFunctionItemClick() {
    TMDIChild* c = activeGray();
    if (!c) return;
    BusyCursor busy;
    c->File->curve = ValidCurve(TransferFunctionList->currentIndex());
    c->RefreshImage(true);
}

void TMainForm::ImageColorPaletteItemClick() {
    TMDIChild* c = activeGray();
    if (!c) return;
    BusyCursor busy;
    c->File->palette = ValidPalette(ColorPaletteList->currentIndex());
    c->RefreshImage(true);
}

void TMainForm::ImageInvertPaletteClick() {
    TMDIChild* c = activeGray();
    if (!c) return;
    BusyCursor busy;
    c->File->invert = ImageInvert->isChecked() ? 1 : 0;
    c->RefreshImage(true);
}

void TMainForm::ImageDitheringClick() {
    TMDIChild* c = activeGray();
    if (!c) return;
    BusyCursor busy;
    c->File->dither = ImageDither->isChecked() ? 1 : 0;
    c->RefreshImage(true);
}

namespace {

// One endpoint edit's bounds and the texts a refused entry is replaced by.
struct EndpointRule {
    double max;
    const char* maxText;
    double min;
    const char* minText;
};

} // namespace

// The two endpoint edits are twins: the typed number is checked against the
// edit's bounds, and in Manual mode it becomes the low (black) or high
// (white) percentile with the other edit's number as its partner.
static bool acceptEndpoint(QString* text, const EndpointRule& rule, bool black, QComboBox* stretch,
                           QLineEdit* other) {
    double v = 0;
    if (!toNumber(*text, &v)) return false;
    if (v > rule.max) {
        *text = QString::fromLatin1(rule.maxText);
        return false;
    }
    if (v < rule.min) {
        *text = QString::fromLatin1(rule.minText);
        return false;
    }
    TMDIChild* c = activeGray();
    if (!c) return true;
    if (stretch->currentIndex() == StretchManual) {
        BusyCursor busy;
        double partner = 0;
        if (!toNumber(other->text(), &partner)) partner = black ? 100.0 : 0.0;
        const float low = static_cast<float>(black ? v : partner);
        const float high = static_cast<float>(black ? partner : v);
        c->File->data->SetStretch(StretchManual, low, high);
        c->RefreshImage(true);
    }
    return true;
}

bool TMainForm::EndpointBlackAcceptText(QString* text) {
    return acceptEndpoint(text, {99.0, "99.0", 0.0, "0.0"}, true, Stretch, EndpointWhite);
}

bool TMainForm::EndpointWhiteAcceptText(QString* text) {
    return acceptEndpoint(text, {100.0, "100.0", 1.0, "1.0"}, false, Stretch, EndpointBlack);
}
