#include "FileNewDlg.h"

#include "BusyCursor.h"
#include "CCDFile.h"
#include "CCDHeader.h"
#include "ChildWin.h"
#include "DialogButtons.h"
#include "CommandGuard.h"
#include "Exception.h"
#include "ImageEvent.h"
#include "Main.h"
#include "MessageService.h"
#include "VexiImage.h"

#include <QDoubleValidator>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

TFileNewDlg* FileNewDlg = nullptr;

namespace {

// Keeps a number field a number: what the user leaves unfinished (an empty
// field, a lone "-") goes back to the last number it held.
class KeepNumberValidator : public QDoubleValidator {
public:
    explicit KeepNumberValidator(QObject* parent) : QDoubleValidator(parent) {
        setLocale(QLocale::c());
        setNotation(QDoubleValidator::ScientificNotation);
    }
    State validate(QString& input, int& pos) const override {
        const State s = QDoubleValidator::validate(input, pos);
        if (s == Acceptable) last_ = input;
        return s;
    }
    void fixup(QString& input) const override { input = last_; }

private:
    mutable QString last_ = QStringLiteral("0");
};

// Single-precision number fields: what a float holds, exponent notation
// too, read in the C locale.
QLineEdit* numberField(QWidget* parent, const char* name, const QString& text) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromUtf8(name));
    e->setValidator(new KeepNumberValidator(e));
    e->setMaxLength(16);
    return e;
}

// The text of a number field as a float; text that is not a number is the
// conversion error the user sees.
float fieldValue(const QLineEdit* e) {
    bool ok = false;
    const double v = QLocale::c().toDouble(e->text().trimmed(), &ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 3.4028234663852886e38)
        throw EConvertError("'" + e->text().toStdString() + "' is not a valid floating point value");
    return static_cast<float>(v);
}

} // namespace

TFileNewDlg::TFileNewDlg(QWidget* owner) : TToolForm<QDialog>(owner) {
    setObjectName(QStringLiteral("FileNewDlg"));
    setWindowTitle(QStringLiteral("New Image"));
    SetHelpContext(HelpContextId);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);

    auto* top = new QVBoxLayout(this);

    auto* type = new QGroupBox(QStringLiteral("Type"), this);
    auto* typeLayout = new QVBoxLayout(type);
    NewFileTypeFits = new QRadioButton(QStringLiteral("Flexible Image Transport System"), type);
    NewFileTypeFits->setObjectName(QStringLiteral("NewFileTypeFits"));
    NewFileTypeSbig = new QRadioButton(QStringLiteral("SBIG Image File"), type);
    NewFileTypeSbig->setObjectName(QStringLiteral("NewFileTypeSbig"));
    NewFileTypeFits->setChecked(true);
    typeLayout->addWidget(NewFileTypeFits);
    typeLayout->addWidget(NewFileTypeSbig);
    top->addWidget(type);

    auto* dims = new QGroupBox(QStringLiteral("Dimensions"), this);
    auto* dimsLayout = new QFormLayout(dims);
    auto spin = [dims](const char* name, int lo, int hi) {
        auto* s = new QSpinBox(dims);
        s->setObjectName(QString::fromUtf8(name));
        s->setRange(lo, hi);
        return s;
    };
    NewImageWidth = spin("NewImageWidth", -32768, 32767);
    NewImageHeight = spin("NewImageHeight", -32768, 32767);
    ImageCount = spin("ImageCount", 1, 25);
    ImageCount->setWrapping(false);
    // The copies are chosen with the arrows only.
    if (auto* edit = ImageCount->findChild<QLineEdit*>()) edit->setReadOnly(true);
    dimsLayout->addRow(QStringLiteral("Width:"), NewImageWidth);
    dimsLayout->addRow(QStringLiteral("Height:"), NewImageHeight);
    dimsLayout->addRow(QStringLiteral("Copies:"), ImageCount);
    top->addWidget(dims);

    auto* fill = new QGroupBox(QStringLiteral("Fill"), this);
    auto* fillLayout = new QFormLayout(fill);
    Background = numberField(fill, "Background", QStringLiteral("0"));
    fillLayout->addRow(QStringLiteral("Value:"), Background);
    top->addWidget(fill);

    auto* noise = new QGroupBox(QStringLiteral("Noise"), this);
    auto* noiseLayout = new QVBoxLayout(noise);
    auto* choices = new QHBoxLayout;
    NoiseNone = new QRadioButton(QStringLiteral("None"), noise);
    NoiseNone->setObjectName(QStringLiteral("NoiseNone"));
    NoiseUniform = new QRadioButton(QStringLiteral("Uniform"), noise);
    NoiseUniform->setObjectName(QStringLiteral("NoiseUniform"));
    NoiseGaussian = new QRadioButton(QStringLiteral("Gaussian"), noise);
    NoiseGaussian->setObjectName(QStringLiteral("NoiseGaussian"));
    NoiseNone->setChecked(true);
    choices->addWidget(NoiseNone);
    choices->addWidget(NoiseUniform);
    choices->addWidget(NoiseGaussian);
    noiseLayout->addLayout(choices);
    auto* params = new QFormLayout;
    MinValue = numberField(noise, "MinValue", QString());
    MaxValue = numberField(noise, "MaxValue", QString());
    Mean = numberField(noise, "Mean", QString());
    StdDev = numberField(noise, "StdDev", QString());
    params->addRow(QStringLiteral("Min value:"), MinValue);
    params->addRow(QStringLiteral("Max value:"), MaxValue);
    params->addRow(QStringLiteral("Mean:"), Mean);
    params->addRow(QStringLiteral("StdDev:"), StdDev);
    noiseLayout->addLayout(params);
    top->addWidget(noise);

    AddDialogButtons(this, top, &HelpBtn,
                     {{&ApplyBtn, "ApplyBtn", "Apply", "Apply Settings and Close"},
                      {&CloseBtn, "CloseBtn", "Close", "Close Dialog"}});

    for (QRadioButton* b : {NoiseNone, NoiseUniform, NoiseGaussian})
        connect(b, &QRadioButton::clicked, this, GuardedSlot(this, &TFileNewDlg::NoiseClick));
    connect(ApplyBtn, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ApplyBtnClick(); }); });
    connect(CloseBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFileNewDlg::CloseBtnClick));
    connect(HelpBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFileNewDlg::HelpBtnClick));

    FormCreate();
    setFixedSize(sizeHint());
}

void TFileNewDlg::FormCreate() {
    NewImageWidth->setValue(512);
    NewImageHeight->setValue(512);
    MinValue->setText(QStringLiteral("0"));
    MaxValue->setText(QStringLiteral("65535"));
    Mean->setText(QStringLiteral("100"));
    StdDev->setText(QStringLiteral("100"));
}

void TFileNewDlg::NoiseClick() {
    const bool uniform = NoiseUniform->isChecked();
    const bool gaussian = NoiseGaussian->isChecked();
    MinValue->setEnabled(uniform);
    MaxValue->setEnabled(uniform);
    Mean->setEnabled(gaussian);
    StdDev->setEnabled(gaussian);
}

void TFileNewDlg::ApplyBtnClick() { CreateImages(); }

void TFileNewDlg::CloseBtnClick() { hide(); }

void TFileNewDlg::HelpBtnClick() { ShowHelpTopic(HelpContext()); }

QList<TMDIChild*> TFileNewDlg::CreateImages() {
    BusyCursor busy;
    QList<TMDIChild*> made;
    const bool sbig = NewFileTypeSbig->isChecked();
    const char code = sbig ? 7 : 4;
    const int width = NewImageWidth->value();
    const int height = NewImageHeight->value();
    // Every value is read before the first window is made, so a field that
    // holds no number leaves no window behind.
    const Fill fill = ReadFill();
    for (int i = 0; i < ImageCount->value(); ++i) {
        auto doc = std::make_unique<CCDFile>();
        if (sbig)
            doc->InitDefaultHeader("New.st8", width, height);
        else
            doc->InitMinimalHeader("New.fit", width, height);
        if (!doc->data || !doc->data->image) {
            MessageService::error(this, QStringLiteral("Unable to create new image."));
            continue;
        }
        auto* child = new TMDIChild(MainForm, std::move(doc), nullptr, code, true);
        MainForm->AddChild(child);
        FillImage(child, fill);
        child->File->UpdateHeader(false);
        child->RefreshImage(true);
        child->FileName = child->File->header->GetString("FILENAME", "New");
        child->SetModified(true);
        child->Notify(ieNewImage, 0, 0);
        made << child;
    }
    return made;
}

TFileNewDlg::Fill TFileNewDlg::ReadFill() const {
    Fill f;
    f.value = fieldValue(Background);
    if (NoiseUniform->isChecked()) {
        f.noise = 1;
        f.a = fieldValue(MinValue);
        f.b = fieldValue(MaxValue);
    } else if (NoiseGaussian->isChecked()) {
        f.noise = 2;
        f.a = fieldValue(Mean);
        f.b = fieldValue(StdDev);
    }
    return f;
}

void TFileNewDlg::FillImage(TMDIChild* child, const Fill& fill) {
    CCDFile* doc = child->File.get();
    GrayEngine->AddScalar(doc, fill.value);
    if (fill.noise == 1)
        GrayEngine->AddUniformNoise(doc, fill.a, fill.b);
    else if (fill.noise == 2)
        GrayEngine->AddGaussianNoise(doc, fill.a, fill.b);
}

void ShowFileNewDlg() {
    if (!FileNewDlg) {
        FileNewDlg = new TFileNewDlg(MainForm);
        // The dialog lives as long as the program; the pointer is cleared
        // when the main window takes it down.
        QObject::connect(FileNewDlg, &QObject::destroyed, [] { FileNewDlg = nullptr; });
    }
    FileNewDlg->show();
    FileNewDlg->raise();
    FileNewDlg->activateWindow();
}
