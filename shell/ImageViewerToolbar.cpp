#include "ImageViewerToolbar.h"

#include "BusyCursor.h"
#include "CCDFile.h"
#include "CCDRender.h"
#include "ChildWin.h"
#include "CommandGuard.h"
#include "Settings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

namespace {

QString twoDecimals(float v) { return QString::number(static_cast<double>(v), 'f', 2); }

// The text as a number in the C locale; false when it is none.
bool toNumber(const QString& text, double* value) {
    bool ok = false;
    *value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok;
}

// One endpoint edit's bounds and the texts a refused entry is replaced by.
struct EndpointRule {
    double max;
    const char* maxText;
    double min;
    const char* minText;
};

constexpr EndpointRule kBlackRule{99.0, "99.0", 0.0, "0.0"};
constexpr EndpointRule kWhiteRule{100.0, "100.0", 1.0, "1.0"};

} // namespace

TImageViewerToolbar::TImageViewerToolbar(QWidget* parent, QAction* adjustDisplay,
                                         std::function<TMDIChild*()> activeChild)
    : QToolBar(QStringLiteral("Image Viewer"), parent), activeChild_(std::move(activeChild)) {
    setObjectName(QStringLiteral("Image Viewer"));
    setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);

    Stretch = new QComboBox(this);
    Stretch->setObjectName(QStringLiteral("Stretch"));
    Stretch->setToolTip(QStringLiteral("Screen Stretch"));
    Stretch->addItems({"None", "Very Low", "Low", "Medium", "High", "Very High", "Manual"});
    Stretch->setMinimumWidth(96);
    addWidget(Stretch);

    auto edit = [this](const char* name, const char* hint, const char* text) {
        auto* e = new QLineEdit(QString::fromUtf8(text), this);
        e->setObjectName(QString::fromUtf8(name));
        e->setToolTip(QString::fromUtf8(hint));
        e->setFixedWidth(61);
        return e;
    };
    addWidget(new QLabel(QStringLiteral(" Black: "), this));
    EndpointBlack = edit("EndpointBlack", "Black Endpoint", "0.00");
    addWidget(EndpointBlack);
    addWidget(new QLabel(QStringLiteral(" White: "), this));
    EndpointWhite = edit("EndpointWhite", "White Endpoint", "100.0");
    addWidget(EndpointWhite);

    TransferFunctionList = new QComboBox(this);
    TransferFunctionList->setObjectName(QStringLiteral("TransferFunctionList"));
    TransferFunctionList->setToolTip(QStringLiteral("Transfer Function"));
    TransferFunctionList->addItems({"Linear", "Logarithmic", "Square Root", "Gamma Log", "Gamma", "User Defined"});
    TransferFunctionList->setMinimumWidth(111);
    addWidget(TransferFunctionList);

    if (adjustDisplay) addAction(adjustDisplay);

    ColorPaletteList = new QComboBox(this);
    ColorPaletteList->setObjectName(QStringLiteral("ColorPaletteList"));
    ColorPaletteList->setToolTip(QStringLiteral("Color Palette"));
    for (const char* name : CCDRender::PaletteNames) ColorPaletteList->addItem(QString::fromUtf8(name));
    ColorPaletteList->setMaxVisibleItems(PaletteCount);
    ColorPaletteList->setMinimumWidth(96);
    addWidget(ColorPaletteList);

    ImageDither = new QCheckBox(QStringLiteral("Dither"), this);
    ImageDither->setObjectName(QStringLiteral("ImageDither"));
    ImageDither->setToolTip(QStringLiteral("Dither Colors"));
    addWidget(ImageDither);
    ImageInvert = new QCheckBox(QStringLiteral("Invert"), this);
    ImageInvert->setObjectName(QStringLiteral("ImageInvert"));
    ImageInvert->setToolTip(QStringLiteral("Invert Color Palette"));
    addWidget(ImageInvert);

    EndpointBlack->setEnabled(false);
    EndpointWhite->setEnabled(false);

    // Every control's entry runs guarded: a failed render shows its error
    // instead of leaving through the signal delivery.
    auto guarded = [this](void (TImageViewerToolbar::*handler)()) {
        return [this, handler] { RunGuarded(window(), [&] { (this->*handler)(); }); };
    };
    connect(Stretch, &QComboBox::activated, this, guarded(&TImageViewerToolbar::StretchItemClick));
    connect(TransferFunctionList, &QComboBox::activated, this,
            guarded(&TImageViewerToolbar::ImageTransferFunctionItemClick));
    connect(ColorPaletteList, &QComboBox::activated, this,
            guarded(&TImageViewerToolbar::ImageColorPaletteItemClick));
    connect(ImageInvert, &QCheckBox::clicked, this, guarded(&TImageViewerToolbar::ImageInvertPaletteClick));
    connect(ImageDither, &QCheckBox::clicked, this, guarded(&TImageViewerToolbar::ImageDitheringClick));
    for (QLineEdit* e : {EndpointBlack, EndpointWhite}) {
        const bool black = e == EndpointBlack;
        connect(e, &QLineEdit::editingFinished, this, [this, e, black] {
            if (!e->isModified()) return;
            QString text = e->text();
            RunGuarded(window(), [&] { black ? EndpointBlackAcceptText(&text) : EndpointWhiteAcceptText(&text); });
            e->setText(text);
            e->setModified(false);
        });
    }
}

TMDIChild* TImageViewerToolbar::activeGray() const {
    TMDIChild* c = activeChild_ ? activeChild_() : nullptr;
    return c && c->IsGray() && c->File && c->File->data && c->File->data->image ? c : nullptr;
}

void TImageViewerToolbar::Reload(TMDIChild* child) {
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

void TImageViewerToolbar::ShowDefaults(const TSettings& settings) {
    ColorPaletteList->setCurrentIndex(settings.DisplayColorPalette);
    TransferFunctionList->setCurrentIndex(settings.DisplayTransferFunction);
    ImageDither->setChecked(settings.DisplayDithering);
}

void TImageViewerToolbar::StretchItemClick() {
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

void TImageViewerToolbar::ImageTransferFunctionItemClick() {
    TMDIChild* c = activeGray();
    if (!c) return;
    BusyCursor busy;
    c->File->curve = ValidCurve(TransferFunctionList->currentIndex());
    c->RefreshImage(true);
}

void TImageViewerToolbar::ImageColorPaletteItemClick() {
    TMDIChild* c = activeGray();
    if (!c) return;
    BusyCursor busy;
    c->File->palette = ValidPalette(ColorPaletteList->currentIndex());
    c->RefreshImage(true);
}

void TImageViewerToolbar::ImageInvertPaletteClick() {
    TMDIChild* c = activeGray();
    if (!c) return;
    BusyCursor busy;
    c->File->invert = ImageInvert->isChecked() ? 1 : 0;
    c->RefreshImage(true);
}

void TImageViewerToolbar::ImageDitheringClick() {
    TMDIChild* c = activeGray();
    if (!c) return;
    BusyCursor busy;
    c->File->dither = ImageDither->isChecked() ? 1 : 0;
    c->RefreshImage(true);
}

// The two endpoint edits are twins: the typed number is checked against the
// edit's bounds, and in Manual mode it becomes the low (black) or high
// (white) percentile with the other edit's number as its partner.
bool TImageViewerToolbar::acceptEndpoint(QString* text, bool black) {
    const EndpointRule& rule = black ? kBlackRule : kWhiteRule;
    QLineEdit* other = black ? EndpointWhite : EndpointBlack;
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
    if (Stretch->currentIndex() == StretchManual) {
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

bool TImageViewerToolbar::EndpointBlackAcceptText(QString* text) { return acceptEndpoint(text, true); }

bool TImageViewerToolbar::EndpointWhiteAcceptText(QString* text) { return acceptEndpoint(text, false); }
