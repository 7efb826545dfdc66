// The fill controls shared by the rotate, shift, border and alignment
// dialogs (group "Background"): for gray images the rule list ("Value",
// "Min", "Max", "Mean", "Median", "Background") and the value it gives, for
// colour images a colour button.
#pragma once

#include <QColor>
#include <QGroupBox>

class CCDFile;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class TColorPickerButton;

// The value a rule gives for a whole gray image: 0 "Value" 0.0, 1 "Min",
// 2 "Max", 3 "Mean", 4 "Median", 5 "Background" (the sigma-clipped
// background with 100, 3, 10). Other rules give 0.0.
double BorderFillRuleValue(CCDFile* doc, int rule);

class TBorderFillBox : public QGroupBox {
    Q_OBJECT
public:
    enum Rule { Value = 0, Min = 1, Max = 2, Mean = 3, Median = 4, Background = 5 };

    QLabel* FillLabel = nullptr;
    QComboBox* BorderFill = nullptr;
    QLabel* BorderFillValueLabel = nullptr;
    QDoubleSpinBox* BorderFillValue = nullptr;
    TColorPickerButton* BorderFillColor = nullptr;

    explicit TBorderFillBox(QWidget* parent = nullptr);

    // Shows the gray controls for a gray document, else the colour button;
    // the value becomes 0 either way.
    void ShowFor(CCDFile* grayDoc);
    // The gray controls for the document the rule is to measure next (the
    // alignment dialog's current image); the value field is kept.
    void ShowGray(CCDFile* doc);
    // Selects a rule; applyRule runs the rule at once (BorderFillChange).
    void SelectRule(int rule, bool applyRule);
    // The rule list's change handler: enables the value field only for
    // "Value" and sets it by the rule from the gray document shown for.
    void BorderFillChange();

    // The rule's exact value, or what the user typed into the field (which
    // shows one decimal).
    float FillValue() const;
    void SetFillValue(double value);
    QColor FillColor() const;

signals:
    // The user changed the value field (not a rule).
    void valueTyped(double value);

private:
    CCDFile* doc_ = nullptr;
    double value_ = 0.0;
    bool setting_ = false;
};
