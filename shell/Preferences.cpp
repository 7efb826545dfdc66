#include "Preferences.h"

#include "CommandGuard.h"
#include "CCDRender.h"
#include "DialogButtons.h"
#include "Main.h"
#include "ModalService.h"
#include "Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromUtf8(name));
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption) {
    auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName(QString::fromUtf8(name));
    return c;
}

// A group of labelled one-line edits on a page of its own.
QWidget* editPage(QTabWidget* tabs, const char* pageName, const char* caption, const char* group,
                  std::initializer_list<std::pair<const char*, QLineEdit*>> rows) {
    auto* page = new QWidget(tabs);
    page->setObjectName(QString::fromUtf8(pageName));
    auto* v = new QVBoxLayout(page);
    auto* box = new QGroupBox(QString::fromUtf8(group), page);
    auto* form = new QFormLayout(box);
    for (const auto& [label, edit] : rows) {
        edit->setParent(box);
        // Room for a card's usual text (the processing note, a name) at
        // the program's font.
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 40 + 12);
        form->addRow(QString::fromUtf8(label), edit);
    }
    v->addWidget(box);
    v->addStretch(1);
    tabs->addTab(page, QString::fromUtf8(caption));
    return page;
}

} // namespace

TPreferencesDlg::TPreferencesDlg(QWidget* owner, TSettings* settings)
    : TToolForm<QDialog>(owner), settings_(settings ? settings : (MainForm ? &MainForm->Settings : nullptr)) {
    setObjectName(QStringLiteral("PreferencesDlg"));
    setWindowTitle(QStringLiteral("Preferences"));
    SetHelpContext(HelpContextId);
    auto* top = new QVBoxLayout(this);
    Options = new QTabWidget(this);
    Options->setObjectName(QStringLiteral("Options"));
    Options->setUsesScrollButtons(false); // all five pages' tabs in view
    top->addWidget(Options);

    // Display
    auto* display = new QWidget(Options);
    display->setObjectName(QStringLiteral("DisplayPage"));
    auto* dv = new QVBoxLayout(display);
    auto* paletteRow = new QFormLayout;
    DisplayColorPalette = new QComboBox(display);
    DisplayColorPalette->setObjectName(QStringLiteral("DisplayColorPalette"));
    for (const char* name : CCDRender::PaletteNames) DisplayColorPalette->addItem(QString::fromUtf8(name));
    DisplayColorPalette->setMaxVisibleItems(TSettings::ColorPalettes);
    paletteRow->addRow(QStringLiteral("Default color palette:"), DisplayColorPalette);
    dv->addLayout(paletteRow);
    DisplayDithering = checkBox(display, "DisplayDithering", "Dither");
    dv->addWidget(DisplayDithering);
    auto* tf = new QGroupBox(QStringLiteral("Default transfer function"), display);
    tf->setObjectName(QStringLiteral("DisplayTransferFunction"));
    auto* tfl = new QVBoxLayout(tf);
    const char* curves[6] = {"Linear", "Logarithmic", "Square root", "Gamma Log", "Gamma", "User Defined"};
    for (int i = 0; i < 6; ++i) {
        DisplayTransferFunction[i] = new QRadioButton(QString::fromUtf8(curves[i]), tf);
        DisplayTransferFunction[i]->setObjectName(QStringLiteral("DisplayTransferFunction%1").arg(i));
        tfl->addWidget(DisplayTransferFunction[i]);
    }
    dv->addWidget(tf);
    auto* stretchRow = new QFormLayout;
    DisplayStretch = new QComboBox(display);
    DisplayStretch->setObjectName(QStringLiteral("DisplayStretch"));
    DisplayStretch->addItems({"None", "Very Low", "Low", "Medium", "High", "Very High", "Manual"});
    stretchRow->addRow(QStringLiteral("Default stretch:"), DisplayStretch);
    dv->addLayout(stretchRow);
    dv->addStretch(1);
    Options->addTab(display, QStringLiteral("Display"));

    // Tools
    auto* tools = new QWidget(Options);
    tools->setObjectName(QStringLiteral("ToolsPage"));
    auto* tv = new QVBoxLayout(tools);
    auto* startup = new QGroupBox(QStringLiteral("Display at startup"), tools);
    auto* sv = new QVBoxLayout(startup);
    StartupMagnifier = checkBox(startup, "StartupMagnifier", "Magnifier");
    sv->addWidget(StartupMagnifier);
    auto* line = new QFrame(startup);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    sv->addWidget(line);
    StartupLineProfile = checkBox(startup, "StartupLineProfile", "Line Profile Tool");
    StartupRadialProfile = checkBox(startup, "StartupRadialProfile", "Radial Profile Tool");
    StartupSurfacePlot = checkBox(startup, "StartupSurfacePlot", "Surface Plot Tool");
    StartupHistogram = checkBox(startup, "StartupHistogram", "Histogram Tool");
    StartupStatistics = checkBox(startup, "StartupStatistics", "Statistics");
    for (QCheckBox* c :
         {StartupLineProfile, StartupRadialProfile, StartupSurfacePlot, StartupHistogram, StartupStatistics})
        sv->addWidget(c);
    tv->addWidget(startup);
    tv->addStretch(1);
    Options->addTab(tools, QStringLiteral("Tools"));

    // FITS and SBIG header defaults, e-mail.
    FitsOriginEdit = lineEdit(nullptr, "FitsOriginEdit", 67);
    FitsObserverEdit = lineEdit(nullptr, "FitsObserverEdit", 67);
    FitsInstrumentEdit = lineEdit(nullptr, "FitsInstrumentEdit", 67);
    FitsTelescopeEdit = lineEdit(nullptr, "FitsTelescopeEdit", 67);
    FitsAuthorEdit = lineEdit(nullptr, "FitsAuthorEdit", 67);
    FitsReferenceEdit = lineEdit(nullptr, "FitsReferenceEdit", 67);
    editPage(Options, "FitsPage", "FITS", "Optional keywords",
             {{"Origin:", FitsOriginEdit},
              {"Observer:", FitsObserverEdit},
              {"Instrument:", FitsInstrumentEdit},
              {"Telescope:", FitsTelescopeEdit},
              {"Author:", FitsAuthorEdit},
              {"Reference:", FitsReferenceEdit}});
    SbigObserverEdit = lineEdit(nullptr, "SbigObserverEdit", 64);
    SbigNoteEdit = lineEdit(nullptr, "SbigNoteEdit", 64);
    SbigUser1Edit = lineEdit(nullptr, "SbigUser1Edit", 64);
    SbigUser2Edit = lineEdit(nullptr, "SbigUser2Edit", 64);
    SbigUser3Edit = lineEdit(nullptr, "SbigUser3Edit", 64);
    SbigUser4Edit = lineEdit(nullptr, "SbigUser4Edit", 64);
    SbigUser1Edit->setReadOnly(true);
    {
        QPalette p = SbigUser1Edit->palette();
        p.setColor(QPalette::Text, p.color(QPalette::Disabled, QPalette::Text));
        SbigUser1Edit->setPalette(p);
    }
    editPage(Options, "SbigPage", "SBIG", "Default parameters",
             {{"Observer:", SbigObserverEdit},
              {"Note:", SbigNoteEdit},
              {"User_1:", SbigUser1Edit},
              {"User_2:", SbigUser2Edit},
              {"User_3:", SbigUser3Edit},
              {"User_4:", SbigUser4Edit}});

    auto* email = new QWidget(Options);
    email->setObjectName(QStringLiteral("EmailPage"));
    auto* ev = new QVBoxLayout(email);
    auto* server = new QGroupBox(QStringLiteral("SMTP server"), email);
    auto* serverForm = new QFormLayout(server);
    EmailHostEdit = lineEdit(server, "EmailHostEdit", 0);
    EmailUserIDEdit = lineEdit(server, "EmailUserIDEdit", 0);
    serverForm->addRow(QStringLiteral("Host:"), EmailHostEdit);
    serverForm->addRow(QStringLiteral("User ID:"), EmailUserIDEdit);
    auto* defaults = new QGroupBox(QStringLiteral("Defaults"), email);
    auto* defaultsForm = new QFormLayout(defaults);
    EmailFromEdit = lineEdit(defaults, "EmailFromEdit", 0);
    EmailCCEdit = lineEdit(defaults, "EmailCCEdit", 0);
    EmailBCCEdit = lineEdit(defaults, "EmailBCCEdit", 0);
    defaultsForm->addRow(QStringLiteral("From:"), EmailFromEdit);
    defaultsForm->addRow(QStringLiteral("CC:"), EmailCCEdit);
    defaultsForm->addRow(QStringLiteral("BCC:"), EmailBCCEdit);
    ev->addWidget(server);
    ev->addWidget(defaults);
    ev->addStretch(1);
    Options->addTab(email, QStringLiteral("E-mail"));
    Options->setCurrentIndex(0);

    AddDialogButtons(this, top, &HelpBtn,
                     {{&OKBtn, "OKBtn", "OK", "Apply Changes and Close"},
                      {&CancelBtn, "CancelBtn", "Cancel", "Close Dialog"}});

    connect(OKBtn, &QPushButton::clicked, this, GuardedSlot(this, &TPreferencesDlg::OKBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, GuardedSlot(this, &TPreferencesDlg::CancelBtnClick));
    connect(HelpBtn, &QPushButton::clicked, this, GuardedSlot(this, &TPreferencesDlg::HelpBtnClick));
}

void TPreferencesDlg::showEvent(QShowEvent* event) {
    TToolForm<QDialog>::showEvent(event);
    FormShow();
}

void TPreferencesDlg::FormShow() { LoadControls(); }

void TPreferencesDlg::LoadControls() {
    if (!settings_) return;
    const TSettings& s = *settings_;
    DisplayColorPalette->setCurrentIndex(s.DisplayColorPalette);
    DisplayStretch->setCurrentIndex(s.DisplayStretch);
    if (s.DisplayTransferFunction < 6) DisplayTransferFunction[s.DisplayTransferFunction]->setChecked(true);
    DisplayDithering->setChecked(s.DisplayDithering);
    StartupMagnifier->setChecked(s.StartupMagnifier);
    StartupLineProfile->setChecked(s.StartupLineProfile);
    StartupRadialProfile->setChecked(s.StartupRadialProfile);
    StartupSurfacePlot->setChecked(s.StartupSurfacePlot);
    StartupHistogram->setChecked(s.StartupHistogram);
    StartupStatistics->setChecked(s.StartupStatistics);
    FitsOriginEdit->setText(s.FITSOrigin);
    FitsObserverEdit->setText(s.FITSObserver);
    FitsInstrumentEdit->setText(s.FITSInstrument);
    FitsTelescopeEdit->setText(s.FITSTelescope);
    FitsAuthorEdit->setText(s.FITSAuthor);
    FitsReferenceEdit->setText(s.FITSReference);
    SbigObserverEdit->setText(s.SBIGObserver);
    SbigNoteEdit->setText(s.SBIGNote);
    SbigUser1Edit->setText(s.SBIGUser1);
    // The read-only note is shown whole.
    SbigUser1Edit->setMinimumWidth(std::max(SbigUser1Edit->minimumWidth(),
                                            SbigUser1Edit->fontMetrics().horizontalAdvance(s.SBIGUser1) + 16));
    SbigUser2Edit->setText(s.SBIGUser2);
    SbigUser3Edit->setText(s.SBIGUser3);
    SbigUser4Edit->setText(s.SBIGUser4);
    EmailHostEdit->setText(s.EmailHost);
    EmailUserIDEdit->setText(s.EmailUserID);
    EmailFromEdit->setText(s.EmailFrom);
    EmailCCEdit->setText(s.EmailCC);
    EmailBCCEdit->setText(s.EmailBCC);
}

void TPreferencesDlg::StoreControls() {
    if (!settings_) return;
    TSettings& s = *settings_;
    auto index = [](int i, int count, std::uint8_t old) {
        return (i >= 0 && i < count) ? static_cast<std::uint8_t>(i) : old;
    };
    s.DisplayColorPalette =
        index(DisplayColorPalette->currentIndex(), TSettings::ColorPalettes, s.DisplayColorPalette);
    s.DisplayStretch = index(DisplayStretch->currentIndex(), TSettings::StretchModes, s.DisplayStretch);
    for (int i = 0; i < 6; ++i)
        if (DisplayTransferFunction[i]->isChecked()) s.DisplayTransferFunction = static_cast<std::uint8_t>(i);
    s.DisplayDithering = DisplayDithering->isChecked();
    s.StartupMagnifier = StartupMagnifier->isChecked();
    s.StartupLineProfile = StartupLineProfile->isChecked();
    s.StartupRadialProfile = StartupRadialProfile->isChecked();
    s.StartupSurfacePlot = StartupSurfacePlot->isChecked();
    s.StartupHistogram = StartupHistogram->isChecked();
    s.StartupStatistics = StartupStatistics->isChecked();
    s.FITSOrigin = FitsOriginEdit->text();
    s.FITSObserver = FitsObserverEdit->text();
    s.FITSInstrument = FitsInstrumentEdit->text();
    s.FITSTelescope = FitsTelescopeEdit->text();
    s.FITSAuthor = FitsAuthorEdit->text();
    s.FITSReference = FitsReferenceEdit->text();
    s.SBIGObserver = SbigObserverEdit->text();
    s.SBIGNote = SbigNoteEdit->text();
    s.SBIGUser1 = SbigUser1Edit->text();
    s.SBIGUser2 = SbigUser2Edit->text();
    s.SBIGUser3 = SbigUser3Edit->text();
    s.SBIGUser4 = SbigUser4Edit->text();
    s.EmailHost = EmailHostEdit->text();
    s.EmailUserID = EmailUserIDEdit->text();
    s.EmailFrom = EmailFromEdit->text();
    s.EmailCC = EmailCCEdit->text();
    s.EmailBCC = EmailBCCEdit->text();
}

void TPreferencesDlg::OKBtnClick() {
    StoreControls();
    accept();
}

void TPreferencesDlg::CancelBtnClick() { reject(); }

void TPreferencesDlg::HelpBtnClick() { ShowHelpTopic(HelpContext()); }

void ShowPreferencesDlg() {
    TPreferencesDlg dlg(MainForm);
    ModalService::exec(&dlg);
}
