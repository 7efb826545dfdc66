#include "FilterCCDDlg.h"
#include "NumberEdit.h"
#include "CommandGuard.h"

#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandFrame.h"
#include "DialogButtons.h"
#include "Exception.h"
#include "FilterDialogParts.h"
#include "FilterStore.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"
#include "SettingsStore.h"
#include "VexiImage.h"
#include "vexu.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kSide = 9;

QSpinBox* intSpin(QWidget* parent, const char* name, int lo, int hi, int value) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromUtf8(name));
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

// The kernel as the dialog holds it, read and checked.
struct Kernel {
    int rows = 0, columns = 0, anchorX = 0, anchorY = 0;
    std::vector<float> values;
};

// Shows the reason and returns false when the kernel cannot be applied.
bool readKernel(TFilterCCDDlg* d, Kernel* k) {
    k->rows = d->CustomFilterRows->value();
    k->columns = d->CustomFilterColumns->value();
    k->anchorX = d->CustomFilterAnchorX->value();
    k->anchorY = d->CustomFilterAnchorY->value();
    k->values.assign(static_cast<std::size_t>(k->rows) * k->columns, 0.0f);
    try {
        for (int i = 0; i < k->rows; ++i)
            for (int j = 0; j < k->columns; ++j)
                k->values[static_cast<std::size_t>(i) * k->columns + j] =
                    static_cast<float>(FilterStore::StrToFloat(d->Cell(j, i)));
    } catch (const EConvertError& e) {
        MessageService::error(d, QString::fromStdString(e.Message()));
        return false;
    }
    if (k->anchorX < 0 || k->anchorX >= k->columns || k->anchorY < 0 || k->anchorY >= k->rows) {
        MessageService::error(d, QStringLiteral("Anchors must be >= 0 and <= [rows or cols]. "));
        return false;
    }
    return true;
}

} // namespace

TFilterCCDDlg::TFilterCCDDlg(QWidget* parent) : TToolForm<QDialog>(parent) {
    setObjectName(QStringLiteral("FilterCCDDlg"));
    setWindowTitle(QStringLiteral("Custom Filter"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    SetHelpContext(HelpContextId);
    SetSizeable(false);

    CCDCustomFilterNameCombo = new QComboBox(this);
    CCDCustomFilterNameCombo->setObjectName(QStringLiteral("CCDCustomFilterNameCombo"));
    CCDCustomFilterNameCombo->setEditable(false);
    CCDCustomFilterSaveBtn = MakeButton(this, "CCDCustomFilterSaveBtn", QStringLiteral("&Save"));
    CCDCustomFilterResetBtn = MakeButton(this, "CCDCustomFilterResetBtn", QStringLiteral("&Reset"));

    CCDFilterGrid = filterdlg::KernelGrid(this, "CCDFilterGrid", kSide);

    CustomFilterRows = intSpin(this, "CustomFilterRows", 1, 9, 9);
    CustomFilterColumns = intSpin(this, "CustomFilterColumns", 1, 9, 9);
    CustomFilterAnchorX = intSpin(this, "CustomFilterAnchorX", 0, 8, 4);
    CustomFilterAnchorY = intSpin(this, "CustomFilterAnchorY", 0, 8, 4);
    GaussianBtn = MakeButton(this, "GaussianBtn", QStringLiteral("Gaussian"));
    SigmaEdit = new TNumberEdit(this, 0.0, 999.99, 1.0, 2);
    SigmaEdit->setObjectName(QStringLiteral("SigmaEdit"));
    SigmaEdit->setValue(1.0);

    OkBtn = MakeButton(this, "OkBtn", QStringLiteral("OK"), QStringLiteral("Apply Settings"));
    OkBtn->setDefault(true);
    CancelBtn = MakeButton(this, "CancelBtn", QStringLiteral("Cancel"), QStringLiteral("Close Dialog"));
    HelpBtn = MakeButton(this, "HelpBtn", QStringLiteral("?"), QStringLiteral("Help"));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Rows:"), CustomFilterRows);
    fields->addRow(QStringLiteral("Columns:"), CustomFilterColumns);
    fields->addRow(QStringLiteral("Anchor x:"), CustomFilterAnchorX);
    fields->addRow(QStringLiteral("Anchor y:"), CustomFilterAnchorY);
    fields->addRow(QStringLiteral("Radius:"), SigmaEdit);
    fields->addRow(QString(), GaussianBtn);
    auto* middle = new QHBoxLayout;
    middle->addWidget(CCDFilterGrid);
    middle->addLayout(fields);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(
        filterdlg::NameRow(this, CCDCustomFilterNameCombo, CCDCustomFilterSaveBtn, CCDCustomFilterResetBtn));
    layout->addLayout(middle);
    layout->addLayout(filterdlg::OkCancelHelpRow(OkBtn, CancelBtn, HelpBtn));

    connect(CCDCustomFilterNameCombo, &QComboBox::activated, this, &TFilterCCDDlg::CCDCustomFilterNameComboClick);
    connect(CCDCustomFilterSaveBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFilterCCDDlg::CCDCustomFilterSaveBtnClick));
    connect(CCDCustomFilterResetBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFilterCCDDlg::CCDCustomFilterResetBtnClick));
    connect(CustomFilterRows, &QSpinBox::valueChanged, this, &TFilterCCDDlg::CustomFilterRowsValueChanged);
    connect(CustomFilterColumns, &QSpinBox::valueChanged, this, &TFilterCCDDlg::CustomFilterColumnsValueChanged);
    connect(GaussianBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFilterCCDDlg::GaussianBtnClick));
    connect(OkBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFilterCCDDlg::OkBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowFormHelp(); });
}

QString TFilterCCDDlg::Cell(int column, int row) const {
    return filterdlg::GridCell(CCDFilterGrid, column, row);
}

void TFilterCCDDlg::SetCell(int column, int row, const QString& text) {
    CCDFilterGrid->item(row, column)->setText(text);
}

void TFilterCCDDlg::FormShow() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    setWindowTitle(QStringLiteral("Custom Filter - ") + child->windowTitle());
    CurrentSlot = 0;
    CCDCustomFilterNameCombo->clear();
    SettingsStore store;
    for (int n = 0; n < FilterStore::Slots; ++n)
        CCDCustomFilterNameCombo->addItem(FilterStore::GrayFilterName(store, n));
    CCDCustomFilterNameCombo->setCurrentIndex(-1);
    CCDCustomFilterResetBtnClick();
}

void TFilterCCDDlg::CCDCustomFilterResetBtnClick() {
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j) SetCell(j, i, QStringLiteral("0"));
    CustomFilterRows->setValue(9);
    CustomFilterColumns->setValue(9);
    CustomFilterAnchorX->setValue(4);
    CustomFilterAnchorY->setValue(4);
}

// Only the cells inside rows x columns show; the others keep their text.
void TFilterCCDDlg::CustomFilterRowsValueChanged() {
    for (int i = 0; i < kSide; ++i) CCDFilterGrid->setRowHidden(i, i >= CustomFilterRows->value());
}

void TFilterCCDDlg::CustomFilterColumnsValueChanged() {
    for (int j = 0; j < kSide; ++j) CCDFilterGrid->setColumnHidden(j, j >= CustomFilterColumns->value());
}

void TFilterCCDDlg::CCDCustomFilterNameComboClick(int index) {
    if (index < 0 || index >= FilterStore::Slots) return;
    CurrentSlot = index;
    FilterStore::GrayFilter f;
    try {
        SettingsStore store;
        f = FilterStore::ReadGrayFilter(store, CurrentSlot);
    } catch (const Exception& e) {
        // Nothing of a damaged value is loaded.
        MessageService::error(this, QString::fromStdString(e.Message()));
        return;
    }
    CCDCustomFilterNameCombo->setItemText(CurrentSlot, f.name);
    CustomFilterRows->setValue(f.rows);
    CustomFilterColumns->setValue(f.columns);
    CustomFilterAnchorX->setValue(f.anchorX);
    CustomFilterAnchorY->setValue(f.anchorY);
    int k = 0;
    for (int i = 0; i < f.rows; ++i)
        for (int j = 0; j < f.columns; ++j) SetCell(j, i, f.cells[k++]);
}

void TFilterCCDDlg::CCDCustomFilterSaveBtnClick() {
    QString name = CCDCustomFilterNameCombo->itemText(CurrentSlot);
    if (name.isEmpty()) name = FilterStore::DefaultName(CurrentSlot);
    if (FilterStore::AskFilterName(this, &name)) CCDCustomFilterNameCombo->setItemText(CurrentSlot, name);
    CCDCustomFilterNameCombo->setCurrentIndex(CurrentSlot);
    FilterStore::GrayFilter f;
    f.name = name;
    f.rows = CustomFilterRows->value();
    f.columns = CustomFilterColumns->value();
    f.anchorX = CustomFilterAnchorX->value();
    f.anchorY = CustomFilterAnchorY->value();
    for (int i = 0; i < f.rows; ++i)
        for (int j = 0; j < f.columns; ++j) f.cells << Cell(j, i);
    SettingsStore store;
    FilterStore::WriteGrayFilter(store, CurrentSlot, f);
}

void TFilterCCDDlg::GaussianBtnClick() {
    const auto sigma = static_cast<float>(SigmaEdit->value());
    if (!(sigma > 0.0f)) {
        MessageService::error(this, QStringLiteral("The radius must be greater than 0."));
        return;
    }
    const int ax = CustomFilterAnchorX->value(), ay = CustomFilterAnchorY->value();
    for (int i = 0; i < CustomFilterRows->value(); ++i)
        for (int j = 0; j < CustomFilterColumns->value(); ++j) {
            const float g = _Gaussian2D(static_cast<float>(j - ax), static_cast<float>(i - ay), sigma);
            // Three significant digits, shown with two decimals.
            const double r = QString::number(g, 'g', 3).toDouble();
            SetCell(j, i, QString::number(r, 'f', 2));
        }
}

bool ApplyCustomFilter(TFilterCCDDlg* dialog, CCDFile* doc) {
    Kernel k;
    if (!doc || !readKernel(dialog, &k)) return false;
    GrayEngine->ConvolveKernel(doc, k.rows, k.columns, k.anchorX, k.anchorY, k.values.data());
    return true;
}

void TFilterCCDDlg::OkBtnClick() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    // Checked before the command runs, so a bad cell costs no undo step.
    Kernel k;
    if (readKernel(this, &k)) {
        ImageCommand cmd;
        cmd.caption = QString::fromUtf8(UndoCaption::CustomFilter);
        cmd.gray = [&k](CCDFile& doc) {
            GrayEngine->ConvolveKernel(&doc, k.rows, k.columns, k.anchorX, k.anchorY, k.values.data());
        };
        RunImageCommand(cmd, child);
    }
    accept();
}

void ProcessCustomCCDFilterExecute() {
    TFilterCCDDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
