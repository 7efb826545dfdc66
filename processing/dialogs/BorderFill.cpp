#include "BorderFill.h"
#include "NumberEdit.h"

#include "CCDFile.h"
#include "ColorPickerButton.h"
#include "TRect.h"
#include "VexiImage.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>

double BorderFillRuleValue(CCDFile* doc, int rule) {
    if (!doc || !doc->data || !doc->data->image || rule <= TBorderFillBox::Value || rule > TBorderFillBox::Background)
        return 0.0;
    if (rule == TBorderFillBox::Background) return GrayEngine->SigmaClippedBackground(doc, 100.0f, 3.0f, 10);
    const TRect whole{0, 0, doc->data->Width(), doc->data->Height()};
    double mean = 0, median = 0, sd = 0;
    float mn = 0, mx = 0;
    GrayEngine->RegionStatistics(doc, &whole, &mean, &median, &sd, &mn, &mx);
    switch (rule) {
    case TBorderFillBox::Min: return mn;
    case TBorderFillBox::Max: return mx;
    case TBorderFillBox::Mean: return mean;
    default: return median;
    }
}

TBorderFillBox::TBorderFillBox(QWidget* parent) : QGroupBox(QStringLiteral("Background"), parent) {
    setObjectName(QStringLiteral("BackgroundGroup"));
    FillLabel = new QLabel(QStringLiteral("Fill:"), this);
    BorderFill = new QComboBox(this);
    BorderFill->setObjectName(QStringLiteral("BorderFill"));
    BorderFill->addItems({"Value", "Min", "Max", "Mean", "Median", "Background"});
    BorderFillValueLabel = new QLabel(QStringLiteral("Value:"), this);
    BorderFillValueLabel->setObjectName(QStringLiteral("BorderFillValueLabel"));
    BorderFillValue = new TNumberEdit(this, 1);
    BorderFillValue->setObjectName(QStringLiteral("BorderFillValue"));
    BorderFillColor = new TColorPickerButton(this);
    BorderFillColor->setObjectName(QStringLiteral("BorderFillColor"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(FillLabel, 0, 0);
    grid->addWidget(BorderFill, 0, 1);
    grid->addWidget(BorderFillColor, 0, 2);
    grid->addWidget(BorderFillValueLabel, 1, 0);
    grid->addWidget(BorderFillValue, 1, 1);

    // Hidden until the dialog knows the kind of image.
    BorderFill->setVisible(false);
    BorderFillColor->setVisible(false);
    connect(BorderFill, &QComboBox::currentIndexChanged, this, [this] { BorderFillChange(); });
    connect(BorderFillValue, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (setting_) return;
        value_ = v;
        emit valueTyped(v);
    });
}

void TBorderFillBox::ShowFor(CCDFile* grayDoc) {
    doc_ = grayDoc;
    const bool gray = grayDoc != nullptr;
    BorderFill->setVisible(gray);
    BorderFillValue->setVisible(gray);
    BorderFillValueLabel->setVisible(gray);
    BorderFillColor->setVisible(!gray);
    SetFillValue(0.0);
}

void TBorderFillBox::ShowGray(CCDFile* doc) {
    doc_ = doc;
    BorderFill->setVisible(true);
    BorderFillValue->setVisible(true);
    BorderFillValueLabel->setVisible(true);
    BorderFillColor->setVisible(false);
}

void TBorderFillBox::SelectRule(int rule, bool applyRule) {
    {
        const QSignalBlocker block(BorderFill);
        BorderFill->setCurrentIndex(rule);
    }
    if (applyRule) BorderFillChange();
}

void TBorderFillBox::BorderFillChange() {
    if (!doc_) return;
    const int rule = BorderFill->currentIndex();
    BorderFillValue->setEnabled(rule == Value);
    SetFillValue(BorderFillRuleValue(doc_, rule));
}

void TBorderFillBox::SetFillValue(double value) {
    setting_ = true;
    BorderFillValue->setValue(value);
    setting_ = false;
    value_ = value;
}

float TBorderFillBox::FillValue() const { return static_cast<float>(value_); }

QColor TBorderFillBox::FillColor() const { return BorderFillColor->Color(); }
