#include "PixelScaleDlg.h"

#include "CommaTextExport.h"
#include "CommandGuard.h"
#include "Exception.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"
#include "PixelScaleTables.h"
#include "Settings.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int MaxNameLength = 99;
constexpr int MaxNumberLength = 19;
constexpr double ArcsecPerRadian = 206264.8;

// Numbers are written and read with a point, whatever the system uses.
double toNumber(const QString& text) {
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString());
    return v;
}

QString fieldText(double v) {
    // "#0.#" keeps up to one decimal; the record keeps the full text.
    return QLocale::c().toString(v, 'f', 1).replace(QStringLiteral(".0"), QString());
}

void setReadOnly(QLineEdit* edit, bool readOnly) {
    edit->setReadOnly(readOnly);
    QPalette p = edit->palette();
    p.setColor(QPalette::Text, readOnly ? QColor(Qt::gray) : edit->style()->standardPalette().color(QPalette::Text));
    edit->setPalette(p);
}

QLineEdit* numberField(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    auto* v = new QDoubleValidator(0.0, 1e9, 6, e);
    v->setLocale(QLocale::c());
    v->setNotation(QDoubleValidator::StandardNotation);
    e->setValidator(v);
    e->setMaxLength(MaxNumberLength);
    return e;
}

} // namespace

PixelScaleResult TPixelScaleDlg::Calculate(double pw, double ph, double w, double h, double f) {
    if (!(f > 0) || !(pw > 0) || !(ph > 0))
        throw Exception("The focal length and the pixel size must be greater than 0.");
    PixelScaleResult r;
    // Micrometres over millimetres: the 1e-3 makes the ratio dimensionless.
    r.ScaleX = 2.0 * std::atan(pw * 1e-3 / (2.0 * f)) * ArcsecPerRadian;
    r.ScaleY = 2.0 * std::atan(ph * 1e-3 / (2.0 * f)) * ArcsecPerRadian;
    r.FovWidth = w * r.ScaleX / 60.0;
    r.FovHeight = h * r.ScaleY / 60.0;
    return r;
}

TPixelScaleDlg::TPixelScaleDlg(QWidget* owner, TSettings& settings) : TToolForm<QDialog>(owner), settings_(settings) {
    setWindowTitle(tr("Pixel Scale"));
    SetHelpContext(HelpContextId);
    setObjectName("PixelScaleDlg");

    auto* top = new QVBoxLayout(this);
    auto* lists = new QGridLayout();
    ImagerType = new QComboBox(this);
    ImagerType->setObjectName("ImagerType");
    TelescopeType = new QComboBox(this);
    TelescopeType->setObjectName("TelescopeType");
    lists->addWidget(new QLabel(tr("Camera :"), this), 0, 0);
    lists->addWidget(ImagerType, 0, 1);
    lists->addWidget(new QLabel(tr("Telescope :"), this), 0, 2);
    lists->addWidget(TelescopeType, 0, 3);
    top->addLayout(lists);

    auto* groups = new QHBoxLayout();
    auto* imager = new QGroupBox(tr("Imager details"), this);
    auto* ig = new QGridLayout(imager);
    ImagerPixelWidth = numberField(imager, "ImagerPixelWidth");
    ImagerPixelHeight = numberField(imager, "ImagerPixelHeight");
    ImagerCCDWidth = numberField(imager, "ImagerCCDWidth");
    ImagerCCDHeight = numberField(imager, "ImagerCCDHeight");
    ig->addWidget(new QLabel(tr("Pixel width :"), imager), 0, 0);
    ig->addWidget(ImagerPixelWidth, 0, 1);
    ig->addWidget(new QLabel(tr("microns"), imager), 0, 2);
    ig->addWidget(new QLabel(tr("Pixel height :"), imager), 1, 0);
    ig->addWidget(ImagerPixelHeight, 1, 1);
    ig->addWidget(new QLabel(tr("microns"), imager), 1, 2);
    ig->addWidget(new QLabel(tr("CCD width :"), imager), 2, 0);
    ig->addWidget(ImagerCCDWidth, 2, 1);
    ig->addWidget(new QLabel(tr("pixels"), imager), 2, 2);
    ig->addWidget(new QLabel(tr("CCD height :"), imager), 3, 0);
    ig->addWidget(ImagerCCDHeight, 3, 1);
    ig->addWidget(new QLabel(tr("pixels"), imager), 3, 2);
    auto* scope = new QGroupBox(tr("Telescope details"), this);
    auto* tg = new QGridLayout(scope);
    TelescopeDiameter = numberField(scope, "TelescopeDiameter");
    TelescopeFocalRatio = numberField(scope, "TelescopeFocalRatio");
    TelescopeFocalLength = numberField(scope, "TelescopeFocalLength");
    TelescopeFocalLength->setReadOnly(true);
    tg->addWidget(new QLabel(tr("Diameter :"), scope), 0, 0);
    tg->addWidget(TelescopeDiameter, 0, 1);
    tg->addWidget(new QLabel(tr("mm"), scope), 0, 2);
    tg->addWidget(new QLabel(tr("Focal ratio :"), scope), 1, 0);
    tg->addWidget(TelescopeFocalRatio, 1, 1);
    tg->addWidget(new QLabel(tr("Focal length :"), scope), 2, 0);
    tg->addWidget(TelescopeFocalLength, 2, 1);
    tg->addWidget(new QLabel(tr("mm"), scope), 2, 2);
    groups->addWidget(imager);
    groups->addWidget(scope);
    top->addLayout(groups);

    Results = new QTreeWidget(this);
    Results->setObjectName("Results");
    Results->setRootIsDecorated(false);
    Results->setHeaderLabels({tr("Camera"), tr("Pixel Scale X"), tr("Pixel Scale Y"), tr("FOV Width"), tr("FOV Height")});
    Results->setColumnWidth(0, 150);
    for (int c = 1; c < 4; ++c) Results->setColumnWidth(c, 75);
    Results->setMinimumSize(520, 200);
    top->addWidget(Results);

    auto* buttons = new QHBoxLayout();
    ComputeBtn = new QPushButton(tr("Compute"), this);
    ComputeBtn->setDefault(true);
    SaveAsBtn = new QPushButton(tr("Save As"), this);
    SaveAsBtn->setToolTip(tr("Save As Test File"));
    CloseBtn = new QPushButton(tr("Close"), this);
    auto* help = new QPushButton(tr("Help"), this);
    buttons->addStretch();
    for (QPushButton* b : {ComputeBtn, SaveAsBtn, CloseBtn, help}) buttons->addWidget(b);
    top->addLayout(buttons);

    connect(ImagerType, &QComboBox::currentIndexChanged, this, &TPixelScaleDlg::ImagerTypeChange);
    connect(TelescopeType, &QComboBox::currentIndexChanged, this, &TPixelScaleDlg::TelescopeTypeChange);
    for (QLineEdit* e : {ImagerPixelWidth, ImagerPixelHeight, ImagerCCDWidth, ImagerCCDHeight})
        connect(e, &QLineEdit::textChanged, this, &TPixelScaleDlg::imagerFieldChanged);
    for (QLineEdit* e : {TelescopeDiameter, TelescopeFocalRatio})
        connect(e, &QLineEdit::textChanged, this, &TPixelScaleDlg::telescopeFieldChanged);
    connect(ComputeBtn, &QPushButton::clicked, this, [this] { Compute(); });
    connect(SaveAsBtn, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { SaveAsBtnClick(); }); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(HelpContextId); });

    FormCreate();
    SetSizeable(false);
}

TPixelScaleDlg::~TPixelScaleDlg() { FormDestroy(); }

void TPixelScaleDlg::FormCreate() {
    auto& imagers = ImagerTable();
    auto& scopes = TelescopeTable();
    ImagerRecord& user = imagers[1];
    user.Name = settings_.CameraName.left(MaxNameLength);
    user.PixelWidth = settings_.CameraPixelWidth.left(MaxNumberLength);
    user.PixelHeight = settings_.CameraPixelHeight.left(MaxNumberLength);
    user.CCDWidth = settings_.CameraCCDWidth.left(MaxNumberLength);
    user.CCDHeight = settings_.CameraCCDHeight.left(MaxNumberLength);
    TelescopeRecord& userScope = scopes[0];
    userScope.Name = settings_.TelescopeName.left(MaxNameLength);
    userScope.FocalRatio = settings_.TelescopeFocalRatio.left(MaxNumberLength);
    userScope.Diameter = settings_.TelescopeDiameter.left(MaxNumberLength);

    loading_ = true;
    {
        const QSignalBlocker b1(ImagerType), b2(TelescopeType);
        for (const ImagerRecord& r : imagers) ImagerType->addItem(r.Name);
        for (const TelescopeRecord& r : scopes) TelescopeType->addItem(r.Name);
        ImagerType->setCurrentIndex(settings_.CameraType < ImagerType->count() ? settings_.CameraType : -1);
        TelescopeType->setCurrentIndex(settings_.TelescopeType < TelescopeType->count() ? settings_.TelescopeType : -1);
    }
    ImagerTypeChange();
    TelescopeTypeChange();
    loading_ = false;
}

void TPixelScaleDlg::FormDestroy() {
    const ImagerRecord& user = ImagerTable()[1];
    const TelescopeRecord& userScope = TelescopeTable()[0];
    settings_.CameraType = ImagerType->currentIndex();
    settings_.CameraName = user.Name;
    settings_.CameraPixelWidth = user.PixelWidth;
    settings_.CameraPixelHeight = user.PixelHeight;
    settings_.CameraCCDWidth = user.CCDWidth;
    settings_.CameraCCDHeight = user.CCDHeight;
    settings_.TelescopeType = TelescopeType->currentIndex();
    settings_.TelescopeName = userScope.Name;
    settings_.TelescopeDiameter = userScope.Diameter;
    settings_.TelescopeFocalRatio = userScope.FocalRatio;
}

void TPixelScaleDlg::ImagerTypeChange() {
    const int i = ImagerType->currentIndex();
    if (i < 0) return;
    const ImagerRecord r = ImagerTable()[i];
    const bool wasLoading = loading_;
    loading_ = true;
    ImagerPixelWidth->setText(r.PixelWidth);
    ImagerPixelHeight->setText(r.PixelHeight);
    ImagerCCDWidth->setText(r.CCDWidth);
    ImagerCCDHeight->setText(r.CCDHeight);
    loading_ = wasLoading;
    for (QLineEdit* e : {ImagerPixelWidth, ImagerPixelHeight, ImagerCCDWidth, ImagerCCDHeight}) setReadOnly(e, i != 1);
}

void TPixelScaleDlg::TelescopeTypeChange() {
    const int i = TelescopeType->currentIndex();
    if (i < 0) return;
    const TelescopeRecord r = TelescopeTable()[i];
    const bool wasLoading = loading_;
    loading_ = true;
    TelescopeFocalRatio->setText(r.FocalRatio);
    TelescopeDiameter->setText(r.Diameter);
    loading_ = wasLoading;
    setReadOnly(TelescopeDiameter, i != 0);
    telescopeFieldChanged();
}

void TPixelScaleDlg::imagerFieldChanged() {
    if (loading_ || ImagerType->currentIndex() != 1) return;
    ImagerRecord& user = ImagerTable()[1];
    user.PixelWidth = ImagerPixelWidth->text();
    user.PixelHeight = ImagerPixelHeight->text();
    user.CCDWidth = ImagerCCDWidth->text();
    user.CCDHeight = ImagerCCDHeight->text();
}

void TPixelScaleDlg::telescopeFieldChanged() {
    if (!loading_ && TelescopeType->currentIndex() == 0) {
        TelescopeRecord& user = TelescopeTable()[0];
        user.FocalRatio = TelescopeFocalRatio->text();
        user.Diameter = TelescopeDiameter->text();
    }
    bool ok1 = false, ok2 = false;
    const double d = QLocale::c().toDouble(TelescopeDiameter->text().trimmed(), &ok1);
    const double f = QLocale::c().toDouble(TelescopeFocalRatio->text().trimmed(), &ok2);
    TelescopeFocalLength->setText(ok1 && ok2 ? fieldText(float(d * f)) : QString());
}

void TPixelScaleDlg::showEvent(QShowEvent* event) {
    TToolForm<QDialog>::showEvent(event);
    Compute();
}

void TPixelScaleDlg::addRow(int record, float focalLength) {
    const ImagerRecord& r = ImagerTable()[record];
    const PixelScaleResult s = Calculate(toNumber(r.PixelWidth), toNumber(r.PixelHeight), toNumber(r.CCDWidth),
                                         toNumber(r.CCDHeight), focalLength);
    const QLocale c = QLocale::c();
    auto* item = new QTreeWidgetItem(Results);
    item->setText(0, r.Name);
    item->setText(1, c.toString(s.ScaleX, 'f', 2) + u'"');
    item->setText(2, c.toString(s.ScaleY, 'f', 2) + u'"');
    item->setText(3, c.toString(s.FovWidth, 'f', 2) + u'\'');
    item->setText(4, c.toString(s.FovHeight, 'f', 2) + u'\'');
}

void TPixelScaleDlg::addBadRow(int record, const QString& reason) {
    auto* item = new QTreeWidgetItem(Results);
    item->setText(0, ImagerTable()[record].Name);
    for (int c = 0; c < Results->columnCount(); ++c) {
        item->setForeground(c, QColor(Qt::red));
        item->setToolTip(c, reason);
    }
}

void TPixelScaleDlg::Compute() {
    Results->clear();
    try {
        const int camera = ImagerType->currentIndex();
        if (camera < 0 || TelescopeType->currentIndex() < 0) throw Exception("no selection");
        // The fields hold what the calculation uses: a ratio typed for a
        // listed telescope counts too.
        const float focal = float(toNumber(TelescopeDiameter->text()) * toNumber(TelescopeFocalRatio->text()));
        if (!(focal > 0)) throw Exception("The focal length and the pixel size must be greater than 0.");
        if (camera == 0) {
            // One camera that does not compute (a user-defined size of 0)
            // is marked; the others are listed all the same.
            QString reason;
            for (int i = 1; i < int(ImagerTable().size()); ++i) {
                try {
                    addRow(i, focal);
                } catch (const Exception& e) {
                    if (reason.isEmpty()) reason = QString::fromStdString(e.Message());
                    addBadRow(i, reason);
                }
            }
            if (!reason.isEmpty()) throw Exception(reason.toStdString());
        } else {
            addRow(camera, focal);
        }
    } catch (const Exception& e) {
        const QString text = QString::fromStdString(e.Message());
        MessageService::error(this, text.startsWith(QStringLiteral("The focal length"))
                                        ? text
                                        : QStringLiteral("You must first select a CCD camera and telescope."));
    }
}

void TPixelScaleDlg::SaveAsBtnClick() {
    TCommaTextExport out;
    out.SetCaptionLine(QStringLiteral("Camera,Pixel Scale X,Pixel Scale Y,FOV Width,FOV Height"));
    out.AddRows(*Results);
    out.SaveAs(this);
}

void ToolsPixelScaleExecute() {
    TPixelScaleDlg dialog(MainForm, MainForm->Settings);
    ModalService::exec(&dialog);
}
