// Every number field of the processing dialogs takes what a float holds:
// typed in the C locale, with up to seven significant digits or in exponent
// notation, and handed back as typed (no fixed decimals cutting 0.005 to 0).
#include "CommandFixture.h"

#include "BorderFill.h"
#include "Combine.h"
#include "CombineColorDlg.h"
#include "DDPDlg.h"
#include "FilterCCDDlg.h"
#include "NumberEdit.h"
#include "PixelMath.h"
#include "Resize.h"
#include "Rotate.h"
#include "Shift.h"
#include "Stretch.h"
#include "Threshold.h"
#include "UnsharpMaskDlg.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

namespace {

struct FieldCase {
    const char* dialog;
    const char* field;
    // Makes the dialog and names its field.
    std::function<std::unique_ptr<QWidget>(QWidget* owner, QDoubleSpinBox** field)> make;
};

template <class Dlg, class Field> auto maker(Field* Dlg::*member) {
    return [member](QWidget* owner, QDoubleSpinBox** field) {
        auto* d = new Dlg(owner);
        *field = d->*member;
        return std::unique_ptr<QWidget>(d);
    };
}

const FieldCase kFields[] = {
    {"Pixel Math", "ConstantValue", maker(&TPixelMathDlg::ConstantValue)},
    {"Stretch", "Minimum", maker(&TStretchDlg::Minimum)},
    {"Stretch", "Maximum", maker(&TStretchDlg::Maximum)},
    {"Threshold", "ThresholdLow", maker(&TThresholdDlg::ThresholdLow)},
    {"Threshold", "ThresholdHigh", maker(&TThresholdDlg::ThresholdHigh)},
    {"Rotate", "RotateAngle", maker(&TRotateDlg::RotateAngle)},
    {"Rotate", "RotateX", maker(&TRotateDlg::RotateX)},
    {"Rotate", "RotateY", maker(&TRotateDlg::RotateY)},
    {"Shift", "ShiftX", maker(&TShiftDlg::ShiftX)},
    {"Shift", "ShiftY", maker(&TShiftDlg::ShiftY)},
    {"Resize", "PixelWidth", maker(&TResizeDlg::PixelWidth)},
    {"Resize", "PixelHeight", maker(&TResizeDlg::PixelHeight)},
    {"DDP", "DDPRadius", maker(&TDDPDlg::DDPRadius)},
    {"DDP", "DDPBackground", maker(&TDDPDlg::DDPBackground)},
    {"DDP", "DDPa", maker(&TDDPDlg::DDPa)},
    {"DDP", "DDPb", maker(&TDDPDlg::DDPb)},
    {"Unsharp Mask", "UnsharpMaskRadius", maker(&TUnsharpMaskDlg::UnsharpMaskRadius)},
    {"Unsharp Mask", "UnsharpMaskScalingFactor", maker(&TUnsharpMaskDlg::UnsharpMaskScalingFactor)},
    {"Unsharp Mask", "UnsharpMaskThreshold", maker(&TUnsharpMaskDlg::UnsharpMaskThreshold)},
    {"Custom Filter", "SigmaEdit", maker(&TFilterCCDDlg::SigmaEdit)},
    {"Combine", "Sigma", maker(&TCombineDlg::Sigma)},
    {"Combine Color", "Image1Weight", maker(&TCombineColorDlg::Image1Weight)},
    {"Combine Color", "Image2Weight", maker(&TCombineColorDlg::Image2Weight)},
    {"Combine Color", "Image3Weight", maker(&TCombineColorDlg::Image3Weight)},
    {"Border fill", "BorderFillValue", maker(&TBorderFillBox::BorderFillValue)},
};

// Types `text` into the field as a user would and leaves it.
void type(QDoubleSpinBox* field, const QString& text) {
    QLineEdit* edit = field->findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    field->interpretText();
}

} // namespace

TEST_F(CommandTest, EveryNumberFieldTakesWhatAFloatHolds) {
    struct Typed {
        const char* text;
        double value;
    } typed[] = {{"0.005", 0.005}, {"1.2345e-4", 1.2345e-4}, {"17.25", 17.25}, {"-3.5E2", -350.0}};
    for (const FieldCase& c : kFields) {
        SCOPED_TRACE(std::string(c.dialog) + " " + c.field);
        QDoubleSpinBox* field = nullptr;
        const std::unique_ptr<QWidget> dlg = c.make(form, &field);
        ASSERT_NE(field, nullptr);
        EXPECT_NE(dynamic_cast<TNumberEdit*>(field), nullptr) << "a float field";
        EXPECT_EQ(field->locale(), QLocale::c());
        for (const Typed& t : typed) {
            SCOPED_TRACE(t.text);
            // Inside the field's own limits the typed value is what it holds;
            // outside them the field keeps the value it had.
            const double before = field->value();
            type(field, QString::fromLatin1(t.text));
            if (t.value >= field->minimum() && t.value <= field->maximum())
                EXPECT_EQ(field->value(), t.value);
            else
                EXPECT_EQ(field->value(), before);
            // The text shown reads back as the same float.
            EXPECT_EQ(static_cast<float>(field->valueFromText(field->textFromValue(field->value()))),
                      static_cast<float>(field->value()))
                << field->text().toStdString();
        }
    }
}

TEST(NumberEdit, ShowsSevenDigitsAndAtLeastItsFormatsDecimals) {
    struct Case {
        int minDecimals;
        double value;
        const char* text;
    } cases[] = {
        {0, 0.005, "0.005"},      {2, 0.005, "0.005"},         {2, 1.0, "1.00"},       {1, 1000.0, "1000.0"},
        {0, 1.2345e-4, "0.00012345"}, {3, 1.2345e-7, "1.2345e-07"}, {1, 17.25, "17.25"}, {0, 0.1f, "0.1"},
        {0, 123456789.0, "1.234568e+08"}, {2, -2.5, "-2.50"},
    };
    for (const Case& c : cases) {
        TNumberEdit e(nullptr, c.minDecimals);
        e.setValue(c.value);
        EXPECT_EQ(e.text(), QString::fromLatin1(c.text)) << c.value;
    }
    TNumberEdit e;
    for (const char* partial : {"", "-", ".", "2e", "2e-", "1.5E+"}) {
        QString t = QString::fromLatin1(partial);
        int pos = 0;
        EXPECT_EQ(e.validate(t, pos), QValidator::Intermediate) << partial;
    }
    for (const char* bad : {"abc", "1,5", "1.2.3", "0x10", "nan", "inf"}) {
        QString t = QString::fromLatin1(bad);
        int pos = 0;
        EXPECT_EQ(e.validate(t, pos), QValidator::Invalid) << bad;
    }
}
