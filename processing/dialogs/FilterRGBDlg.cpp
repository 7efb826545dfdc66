#include "FilterRGBDlg.h"
#include "CommandGuard.h"

#include "ChildWin.h"
#include "CommandFrame.h"
#include "DialogButtons.h"
#include "Exception.h"
#include "FilterDialogParts.h"
#include "FilterStore.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"
#include "RGBImage.h"
#include "SettingsStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>
#include <climits>

namespace {

QSpinBox* intField(QWidget* parent, const char* name) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromUtf8(name));
    s->setRange(INT_MIN, INT_MAX);
    s->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return s;
}

bool within(const QWidget* w, const QWidget* ancestor) {
    for (; w; w = w->parentWidget())
        if (w == ancestor) return true;
    return false;
}

// The nine cells as whole numbers; throws EConvertError for the first that
// is not one.
std::array<int, 9> cells(const TFilterRGBDlg* d) {
    std::array<int, 9> k{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) k[3 * i + j] = FilterStore::StrToInt(d->Cell(j, i));
    return k;
}

} // namespace

TFilterRGBDlg::TFilterRGBDlg(QWidget* parent) : TToolForm<QDialog>(parent) {
    setObjectName(QStringLiteral("FilterRGBDlg"));
    setWindowTitle(QStringLiteral("Custom Filter"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    SetHelpContext(HelpContextId);
    SetSizeable(false);

    RGBCustomFilterNameCombo = new QComboBox(this);
    RGBCustomFilterNameCombo->setObjectName(QStringLiteral("RGBCustomFilterNameCombo"));
    RGBCustomFilterSaveBtn = MakeButton(this, "RGBCustomFilterSaveBtn", QStringLiteral("&Save"));
    RGBCustomFilterResetBtn = MakeButton(this, "RGBCustomFilterResetBtn", QStringLiteral("&Reset"));
    RGBFilterGrid = filterdlg::KernelGrid(this, "RGBFilterGrid", 3);
    RGBCustomFilterDivisor = intField(this, "RGBCustomFilterDivisor");
    RGBCustomFilterDivisor->setValue(1);
    AutoSetDivisor = new QCheckBox(QStringLiteral("Auto"), this);
    AutoSetDivisor->setObjectName(QStringLiteral("AutoSetDivisor"));
    AutoSetDivisor->setChecked(true);
    RGBCustomFilterOffset = intField(this, "RGBCustomFilterOffset");
    OkBtn = MakeButton(this, "OkBtn", QStringLiteral("OK"), QStringLiteral("Apply Settings"));
    OkBtn->setDefault(true);
    CancelBtn = MakeButton(this, "CancelBtn", QStringLiteral("Cancel"), QStringLiteral("Close Dialog"));
    HelpBtn = MakeButton(this, "HelpBtn", QStringLiteral("?"), QStringLiteral("Help"));

    auto* divisorRow = new QHBoxLayout;
    divisorRow->addWidget(RGBCustomFilterDivisor);
    divisorRow->addWidget(AutoSetDivisor);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Divisor:"), divisorRow);
    fields->addRow(QStringLiteral("Offset:"), RGBCustomFilterOffset);
    auto* middle = new QHBoxLayout;
    middle->addWidget(RGBFilterGrid);
    middle->addLayout(fields);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(
        filterdlg::NameRow(this, RGBCustomFilterNameCombo, RGBCustomFilterSaveBtn, RGBCustomFilterResetBtn));
    layout->addLayout(middle);
    layout->addLayout(filterdlg::OkCancelHelpRow(OkBtn, CancelBtn, HelpBtn));

    connect(RGBCustomFilterNameCombo, &QComboBox::activated, this, &TFilterRGBDlg::RGBCustomFilterNameComboClick);
    connect(RGBCustomFilterSaveBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFilterRGBDlg::RGBCustomFilterSaveBtnClick));
    connect(RGBCustomFilterResetBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFilterRGBDlg::RGBCustomFilterResetBtnClick));
    connect(AutoSetDivisor, &QCheckBox::clicked, this, GuardedSlot(this, &TFilterRGBDlg::AutoSetDivisorClick));
    connect(OkBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFilterRGBDlg::OkBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowFormHelp(); });
    // Focus leaving the grid (not merely moving into a cell editor).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (within(old, RGBFilterGrid) && !within(now, RGBFilterGrid)) RGBFilterGridExit();
    });
    AutoSetDivisorClick();
}

QString TFilterRGBDlg::Cell(int column, int row) const {
    return filterdlg::GridCell(RGBFilterGrid, column, row);
}

void TFilterRGBDlg::SetCell(int column, int row, const QString& text) {
    RGBFilterGrid->item(row, column)->setText(text);
}

void TFilterRGBDlg::FormShow() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    setWindowTitle(QStringLiteral("Custom Filter - ") + child->windowTitle());
    CurrentSlot = 0;
    RGBCustomFilterNameCombo->clear();
    SettingsStore store;
    for (int n = 0; n < FilterStore::Slots; ++n)
        RGBCustomFilterNameCombo->addItem(FilterStore::ColorFilterName(store, n));
    RGBCustomFilterNameCombo->setCurrentIndex(-1);
    RGBCustomFilterResetBtnClick();
}

void TFilterRGBDlg::RGBCustomFilterResetBtnClick() {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) SetCell(j, i, QStringLiteral("0"));
    RGBCustomFilterDivisor->setValue(1);
    RGBCustomFilterOffset->setValue(0);
}

void TFilterRGBDlg::AutoSetDivisorClick() {
    const bool automatic = AutoSetDivisor->isChecked();
    QPalette pal = RGBCustomFilterDivisor->palette();
    pal.setColor(QPalette::Text, palette().color(automatic ? QPalette::Disabled : QPalette::Active, QPalette::Text));
    RGBCustomFilterDivisor->setPalette(pal);
    RGBCustomFilterDivisor->setReadOnly(automatic);
    if (automatic) AutoDivisor(this);
}

void TFilterRGBDlg::RGBFilterGridExit() { AutoDivisor(this); }

void AutoDivisor(TFilterRGBDlg* d) {
    if (!d->AutoSetDivisor->isChecked()) return;
    try {
        long long sum = 0;
        for (int v : cells(d)) sum += v;
        d->RGBCustomFilterDivisor->setValue(static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX)));
    } catch (const EConvertError& e) {
        MessageService::error(d, QString::fromStdString(e.Message()));
    }
}

void TFilterRGBDlg::RGBCustomFilterNameComboClick(int index) {
    if (index < 0 || index >= FilterStore::Slots) return;
    CurrentSlot = index;
    FilterStore::ColorFilter f;
    try {
        SettingsStore store;
        f = FilterStore::ReadColorFilter(store, CurrentSlot);
    } catch (const Exception& e) {
        MessageService::error(this, QString::fromStdString(e.Message()));
        return;
    }
    RGBCustomFilterNameCombo->setItemText(CurrentSlot, f.name);
    RGBCustomFilterDivisor->setValue(f.divisor);
    RGBCustomFilterOffset->setValue(f.offset);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) SetCell(j, i, f.cells[3 * i + j]);
    AutoDivisor(this);
}

void TFilterRGBDlg::RGBCustomFilterSaveBtnClick() {
    QString name = RGBCustomFilterNameCombo->itemText(CurrentSlot);
    if (name.isEmpty()) name = FilterStore::DefaultName(CurrentSlot);
    if (FilterStore::AskFilterName(this, &name)) RGBCustomFilterNameCombo->setItemText(CurrentSlot, name);
    RGBCustomFilterNameCombo->setCurrentIndex(CurrentSlot);
    FilterStore::ColorFilter f;
    f.name = name;
    f.divisor = RGBCustomFilterDivisor->value();
    f.offset = RGBCustomFilterOffset->value();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) f.cells << Cell(j, i);
    SettingsStore store;
    FilterStore::WriteColorFilter(store, CurrentSlot, f);
}

bool ApplyCustomFilter(TFilterRGBDlg* dialog, QImage* picture) {
    std::array<int, 9> k{};
    try {
        k = cells(dialog);
    } catch (const EConvertError& e) {
        MessageService::error(dialog, QString::fromStdString(e.Message()));
        return false;
    }
    ColorEngine->ConvolveKernel(picture, k.data(), dialog->RGBCustomFilterDivisor->value(),
                                dialog->RGBCustomFilterOffset->value());
    return true;
}

void TFilterRGBDlg::OkBtnClick() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    // Checked first, so a bad cell costs no undo step.
    std::array<int, 9> k{};
    bool ok = true;
    try {
        k = cells(this);
    } catch (const EConvertError& e) {
        MessageService::error(this, QString::fromStdString(e.Message()));
        ok = false;
    }
    if (ok) {
        // An automatic divisor is the sum of the kernel being applied, even
        // when the last cell was typed without leaving the grid.
        AutoDivisor(this);
        const int divisor = RGBCustomFilterDivisor->value(), offset = RGBCustomFilterOffset->value();
        ImageCommand cmd;
        cmd.caption = QString::fromUtf8(UndoCaption::FixedFilter);
        cmd.color = [&](QImage& picture) { ColorEngine->ConvolveKernel(&picture, k.data(), divisor, offset); };
        RunImageCommand(cmd, child);
    }
    accept();
}

void ProcessCustomRGBFilterExecute() {
    TFilterRGBDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
