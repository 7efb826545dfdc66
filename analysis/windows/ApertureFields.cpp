#include "ApertureFields.h"

#include "ImageScrollBox.h"

#include <QComboBox>
#include <QFormLayout>
#include <QSpinBox>

#include <algorithm>

namespace {

QSpinBox* radiusSpin(QWidget* parent, const char* name, int value) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(1, 30);
    s->setValue(value);
    return s;
}

} // namespace

void TApertureFields::Build(QWidget* parent, QFormLayout* form) {
    DiskRadius = radiusSpin(parent, "DiskRadius", 6);
    RingInsideRadius = radiusSpin(parent, "RingInsideRadius", 9);
    RingOutsideRadius = radiusSpin(parent, "RingOutsideRadius", 12);
    BackgroundMethod = new QComboBox(parent);
    BackgroundMethod->setObjectName(QStringLiteral("BackgroundMethod"));
    BackgroundMethod->addItems({"Minimum", "Mean", "Median"});
    BackgroundMethod->setCurrentIndex(2);
    form->addRow(QStringLiteral("Central disk radius:"), DiskRadius);
    form->addRow(QStringLiteral("Ring inside radius:"), RingInsideRadius);
    form->addRow(QStringLiteral("Ring outside radius:"), RingOutsideRadius);
    form->addRow(QStringLiteral("Background:"), BackgroundMethod);
}

ApertureSettings TApertureFields::Settings(bool alignOnCentroid) const {
    ApertureSettings s;
    s.diskRadius = DiskRadius->value();
    s.ringInside = RingInsideRadius->value();
    s.ringOutside = RingOutsideRadius->value();
    s.background = static_cast<std::uint8_t>(std::max(0, BackgroundMethod->currentIndex()));
    s.alignOnCentroid = alignOnCentroid;
    return s;
}

PreviewPane* MakeMarkerPreview(QWidget* parent, PreviewPane::Overlay markers) {
    auto* preview = new PreviewPane(parent);
    preview->SetSelectionEnabled(false);
    preview->View()->setZoomMode(ImageScrollBox::zmFullPage);
    preview->View()->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    preview->View()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    preview->SetOverlay(std::move(markers));
    return preview;
}
