#include "FileSaveDlg.h"

#include "BusyCursor.h"
#include "CCDExport.h"
#include "CCDFile.h"
#include "CCDRender.h"
#include "Exception.h"
#include "FileDialogService.h"
#include "FileOpen.h"
#include "Main.h"
#include "MessageService.h"
#include "Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <exception>

namespace {


constexpr unsigned char kTrueColor = 5;

struct FormatItem {
    const char* text;
    char type;
};

constexpr std::array<FormatItem, 11> kGrayFormats{{
    {"Adobe Photoshop 16-Bit (*.psd)", dtPSD},
    {"Flexible Image Transport System (*.fit)", dtFITS},
    {"JPEG (*.jpg)", dtJPEG},
    {"Portable Network Graphics (*.png)", dtPNG},
    {"SBIG Type 3 (*.st?)", dtSBIG},
    {"Tagged Image File Format (*.tif)", dtTIFF},
    {"Tagged Image File Format 16-Bit (*.tif)", dtTIFF16},
    {"Truevision Targa (*.tga)", dtTGA},
    {"Windows Bitmap (*.bmp)", dtBMP},
    {"Zsoft Multipage Paintbrush (*.dcx)", dtDCX},
    {"Zsoft Paintbrush (*.pcx)", dtPCX},
}};

constexpr std::array<FormatItem, 7> kColorFormats{{
    {"JPEG (*.jpg)", dtJPEG},
    {"Portable Network Graphics (*.png)", dtPNG},
    {"Tagged Image File Format (*.tif)", dtTIFF},
    {"Truevision Targa (*.tga)", dtTGA},
    {"Windows Bitmap (*.bmp)", dtBMP},
    {"Zsoft Multipage Paintbrush (*.dcx)", dtDCX},
    {"Zsoft Paintbrush (*.pcx)", dtPCX},
}};

struct SbigModel {
    const char* model;
    const char* extension;
};

constexpr std::array<SbigModel, 10> kSbigModels{{
    {"ST-255", ".255"},
    {"ST-237", ".237"},
    {"ST-4X", ".stx"},
    {"ST-5", ".st5"},
    {"ST-6", ".st6"},
    {"ST-7", ".st7"},
    {"ST-8", ".st8"},
    {"ST-9", ".st9"},
    {"STK", ".stk"},
    {"STV", ".stv"},
}};

using ListMember = QStringList TFileSaveDlg::*;

struct BoxSetting {
    bool enabled;
    ListMember list;
    int index;
};

// What each format offers: extension, browser filter, the three option
// boxes, whether Interlace and Quantize/Dither may be used.
struct TypeOptions {
    char type;
    const char* extension; // empty: the extension is removed
    const char* filter;
    BoxSetting sbig, compression, dataType;
    bool interlace;
    bool quantizeDither;
};

const std::array<TypeOptions, 11>& typeOptions() {
    using D = TFileSaveDlg;
    static const std::array<TypeOptions, 11> table{{
        {dtFITS,
         ".fit",
         "*.fits;*.fts;*.fit;*.gz",
         {false, &D::ListNone, 0},
         {true, &D::ListFitsCompression, 0},
         {true, &D::ListFitsDataType, 2},
         false,
         false},
        {dtSBIG,
         "",
         "*.255;*.237;*.st?",
         {true, &D::ListSbigCamera, 0},
         {false, &D::ListNone, 0},
         {false, &D::ListSbigDataType, 0},
         false,
         false},
        {dtBMP,
         ".bmp",
         "*.bmp",
         {false, &D::ListNone, 0},
         {false, &D::ListNone, 0},
         {true, &D::ListDepth, 0},
         false,
         true},
        {dtJPEG,
         ".jpg",
         "*.jpeg;*.jpg",
         {false, &D::ListNone, 0},
         {true, &D::ListJpegCompression, 0},
         {true, &D::ListJpegDepth, 0},
         true,
         true},
        {dtPNG,
         ".png",
         "*.png",
         {false, &D::ListNone, 0},
         {true, &D::ListPngCompression, 0},
         {true, &D::ListDepth, 0},
         true,
         true},
        {dtTIFF,
         ".tif",
         "*.tiff;*.tif",
         {false, &D::ListNone, 0},
         {true, &D::ListTiffCompression, 0},
         {true, &D::ListDepth, 0},
         false,
         true},
        {dtTIFF16,
         ".tif",
         "*.tiff;*.tif",
         {false, &D::ListNone, 0},
         {false, &D::ListNone, 0},
         {false, &D::ListNone, 0},
         false,
         false},
        {dtPCX,
         ".pcx",
         "*.pcx;*.pcc",
         {false, &D::ListNone, 0},
         {false, &D::ListNone, 0},
         {true, &D::ListDepth, 0},
         false,
         true},
        {dtDCX,
         ".dcx",
         "*.dcx",
         {false, &D::ListNone, 0},
         {false, &D::ListNone, 0},
         {true, &D::ListDepth, 0},
         false,
         true},
        {dtTGA,
         ".tga",
         "*.tga;*.vst;*.afi",
         {false, &D::ListNone, 0},
         {false, &D::ListNone, 0},
         {true, &D::ListTgaDepth, 0},
         false,
         true},
        {dtPSD,
         ".psd",
         "*.psd",
         {false, &D::ListNone, 0},
         {false, &D::ListNone, 0},
         {false, &D::ListNone, 0},
         false,
         false},
    }};
    return table;
}

const TypeOptions* optionsOf(char type) {
    for (const TypeOptions& t : typeOptions())
        if (t.type == type) return &t;
    return nullptr;
}

// The extension a picture or gray writer gives its file; null for the types
// that keep the name as it is (SBIG) or write nothing.
const char* writtenExtension(char type) {
    switch (type) {
    case dtFITS:
        return ".fit";
    case dtTIFF16:
        return ".tif";
    case dtPSD:
        return ".psd";
    case dtSBIG:
        return nullptr;
    default:
        break;
    }
    const TypeOptions* t = optionsOf(type);
    return t ? t->extension : nullptr;
}

void fillBox(QComboBox* box, bool enabled, const QStringList& items, int index) {
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(index < box->count() ? index : -1);
    box->setEnabled(enabled);
}

// The part after the last "/".
QString filePart(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

std::string folderPart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A name that is only an extension (".fit") names no file.
bool hasBaseName(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    const auto dot = name.rfind('.');
    return !(dot == std::string::npos ? name : name.substr(0, dot)).empty();
}

// Whether a save routine has a writer for the type in this mode.
bool hasWriter(bool gray, char mode, char type) {
    if (mode == 2 && gray) return type == dtFITS || type == dtSBIG;
    if (mode != 2 && mode != 3 && mode != 4) return false;
    if (gray) return type == dtFITS || type == dtSBIG || (type >= dtBMP && type <= dtPSD);
    return type >= dtBMP && type <= dtTGA && type != dtTIFF16;
}

bool endsWithGz(const std::string& name) {
    return QString::fromStdString(name).endsWith(QLatin1String(".gz"), Qt::CaseInsensitive);
}

} // namespace

TFileSaveDlg::TFileSaveDlg(QWidget* owner, TSettings* settings, const CCDRender* renderer)
    : TToolForm<QDialog>(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                    Qt::WindowCloseButtonHint),
      settings_(settings), renderer_(renderer) {
    setObjectName(QStringLiteral("FileSaveDlg"));
    setWindowTitle(QStringLiteral("File Save"));
    SetHelpContext(HelpContextId);

    UpBtn = new QToolButton(this);
    UpBtn->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    UpBtn->setToolTip(QStringLiteral("Up One Level"));
    FolderEdit = new QLineEdit(this);
    BrowseBtn = new QPushButton(QStringLiteral("Browse..."), this);
    auto* navigator = new QHBoxLayout;
    navigator->addWidget(UpBtn);
    navigator->addWidget(FolderEdit, 1);
    navigator->addWidget(BrowseBtn);

    ShellModel = new QFileSystemModel(this);
    ShellModel->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    ShellModel->setNameFilterDisables(false);
    ShellModel->setReadOnly(true);
    StShellListView = new QListView(this);
    StShellListView->setModel(ShellModel);
    StShellListView->setViewMode(QListView::ListMode);
    StShellListView->setFlow(QListView::TopToBottom);
    StShellListView->setWrapping(true);
    StShellListView->setResizeMode(QListView::Adjust);

    FileName = new QLineEdit(this);
    SaveAsType = new QComboBox(this);
    SbigCamera = new QComboBox(this);
    Compression = new QComboBox(this);
    DataType = new QComboBox(this);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("File name:"), FileName);
    fields->addRow(QStringLiteral("Save as type:"), SaveAsType);
    fields->addRow(QStringLiteral("SBIG camera type:"), SbigCamera);
    fields->addRow(QStringLiteral("Compression:"), Compression);
    fields->addRow(QStringLiteral("Data type:"), DataType);

    Interlaced = new QCheckBox(QStringLiteral("Interlace"), this);
    Quantized = new QCheckBox(QStringLiteral("Quantize"), this);
    Dithered = new QCheckBox(QStringLiteral("Dither"), this);
    for (QCheckBox* c : {Interlaced, Quantized, Dithered})
        c->setChecked(true);
    auto* checks = new QHBoxLayout;
    checks->addWidget(Interlaced);
    checks->addWidget(Quantized);
    checks->addWidget(Dithered);
    checks->addStretch(1);

    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    HelpBtn = new QPushButton(QStringLiteral("Help"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(navigator);
    layout->addWidget(StShellListView, 1);
    layout->addLayout(fields);
    layout->addLayout(checks);
    layout->addLayout(buttons);

    connect(SaveAsType, &QComboBox::currentIndexChanged, this, &TFileSaveDlg::SaveAsTypeChange);
    connect(SbigCamera, &QComboBox::currentIndexChanged, this, &TFileSaveDlg::SbigCameraChange);
    connect(Compression, &QComboBox::currentIndexChanged, this, &TFileSaveDlg::CompressionChange);
    connect(DataType, &QComboBox::currentIndexChanged, this, &TFileSaveDlg::DataTypeChange);
    connect(StShellListView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { StShellListViewSelectItem(current); });
    connect(StShellListView, &QListView::activated, this, &TFileSaveDlg::StShellListViewActivate);
    connect(UpBtn, &QToolButton::clicked, this, &TFileSaveDlg::UpBtnClick);
    connect(BrowseBtn, &QPushButton::clicked, this, &TFileSaveDlg::BrowseBtnClick);
    connect(FolderEdit, &QLineEdit::editingFinished, this, &TFileSaveDlg::FolderEditAccept);
    connect(OkBtn, &QPushButton::clicked, this, &TFileSaveDlg::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, &TFileSaveDlg::HelpBtnClick);

    resize(420, 358);
    FormCreate();
}

TFileSaveDlg::~TFileSaveDlg() = default;

void TFileSaveDlg::FormCreate() {
    ListNone = {QStringLiteral("None")};
    ListFitsDataType = {QStringLiteral("8 bit unsigned char"), QStringLiteral("16 bit signed integer"),
                        QStringLiteral("16 bit unsigned integer"), QStringLiteral("32 bit integer"),
                        QStringLiteral("32 bit IEEE float")};
    ListJpegDepth = {QStringLiteral("True Color"), QStringLiteral("256 Gray")};
    ListTgaDepth = {QStringLiteral("True Color"), QStringLiteral("256 Color"), QStringLiteral("256 Gray")};
    ListDepth = {QStringLiteral("True Color"), QStringLiteral("256 Color"),
                 QStringLiteral("16 Color"),   QStringLiteral("256 Gray"),
                 QStringLiteral("16 Gray"),    QStringLiteral("Black and White")};
    ListSbigDataType = {QStringLiteral("16 bit unsigned integer")};
    ListFitsCompression = {QStringLiteral("None"), QStringLiteral("GZIP")};
    ListJpegCompression = {QStringLiteral("None"), QStringLiteral("Very Low"),
                           QStringLiteral("Low"),  QStringLiteral("Moderate"),
                           QStringLiteral("High"), QStringLiteral("Very High")};
    ListPngCompression = {QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High")};
    ListTiffCompression = {QStringLiteral("None"),      QStringLiteral("Packbits"),
                           QStringLiteral("Group3 1d"), QStringLiteral("Group3 2d"),
                           QStringLiteral("Group4"),    QStringLiteral("ZLib"),
                           QStringLiteral("JPEG")};
    ListSbigCamera.clear();
    for (const SbigModel& m : kSbigModels)
        ListSbigCamera << QString::fromLatin1(m.model);
}

void TFileSaveDlg::showEvent(QShowEvent* event) {
    TToolForm<QDialog>::showEvent(event);
    // The base form lifts the limits of sizeable windows when shown.
    setMinimumSize(420, 358);
}

TSettings& TFileSaveDlg::settings() const {
    if (settings_) return *settings_;
    if (MainForm) return MainForm->Settings;
    if (!ownSettings_) ownSettings_ = std::make_unique<TSettings>();
    return *ownSettings_;
}

const CCDRender& TFileSaveDlg::renderer() const {
    if (renderer_) return *renderer_;
    if (Renderer) return *Renderer;
    if (!ownRenderer_) ownRenderer_ = std::make_unique<CCDRender>();
    return *ownRenderer_;
}

// ---- Folder browser ----------------------------------------------------------

QString TFileSaveDlg::Folder() const {
    return folder_;
}

void TFileSaveDlg::SetFolder(const QString& folder) {
    folder_ = QDir::cleanPath(folder.isEmpty() ? TSettings::ProgramFolder() : folder);
    {
        const QSignalBlocker block(FolderEdit);
        FolderEdit->setText(folder_);
    }
    StShellListView->setRootIndex(ShellModel->setRootPath(folder_));
}

void TFileSaveDlg::UpBtnClick() {
    QDir dir(folder_);
    if (dir.cdUp()) SetFolder(dir.path());
}

void TFileSaveDlg::BrowseBtnClick() {
    const QString chosen = FileDialogService::folder(this, QStringLiteral("Browse for Folder"), folder_);
    if (!chosen.isEmpty()) SetFolder(chosen);
}

void TFileSaveDlg::FolderEditAccept() {
    const QString typed = FolderEdit->text().trimmed();
    if (QFileInfo(typed).isDir())
        SetFolder(typed);
    else
        SetFolder(folder_); // back to the folder shown
}

void TFileSaveDlg::StShellListViewSelectItem(const QModelIndex& index) {
    if (!index.isValid() || ShellModel->isDir(index)) return;
    FileName->setText(filePart(ShellModel->filePath(index)));
}

void TFileSaveDlg::StShellListViewActivate(const QModelIndex& index) {
    if (index.isValid() && ShellModel->isDir(index)) SetFolder(ShellModel->filePath(index));
}

void TFileSaveDlg::HelpBtnClick() {
    ShowHelpTopic(HelpContextId);
}

// ---- Preparing and the option boxes ------------------------------------------

void TFileSaveDlg::Prepare(char mode, char imageType, const std::string& fileName) {
    SetFolder(settings().ImagePath);
    SourceType = imageType;
    if (imageType == dtPaste) mode = 3;
    mode_ = mode;
    switch (mode) {
    case 2:
        setWindowTitle(QStringLiteral("Save"));
        break;
    case 3:
        setWindowTitle(QStringLiteral("Save As"));
        break;
    case 4:
        setWindowTitle(QStringLiteral("Save Copy As"));
        break;
    default:
        break;
    }
    {
        const QSignalBlocker block(SaveAsType);
        SaveAsType->clear();
        const bool gray = SourceType == dtFITS || SourceType == dtSBIG;
        if (gray)
            for (const FormatItem& f : kGrayFormats)
                SaveAsType->addItem(QString::fromLatin1(f.text));
        else
            for (const FormatItem& f : kColorFormats)
                SaveAsType->addItem(QString::fromLatin1(f.text));
        SaveAsType->setCurrentIndex(1);
    }
    if (mode == 2)
        ChosenType = imageType;
    else
        UpdateChosenType();
    FileName->setText(filePart(QString::fromStdString(fileName)));
    UpdateOptions();
}

void TFileSaveDlg::UpdateChosenType() {
    const int i = SaveAsType->currentIndex();
    const bool gray = SourceType == dtFITS || SourceType == dtSBIG;
    if (gray && i >= 0 && i < static_cast<int>(kGrayFormats.size()))
        ChosenType = kGrayFormats[static_cast<std::size_t>(i)].type;
    else if (!gray && i >= 0 && i < static_cast<int>(kColorFormats.size()))
        ChosenType = kColorFormats[static_cast<std::size_t>(i)].type;
}

void TFileSaveDlg::SaveAsTypeChange() {
    UpdateChosenType();
    UpdateOptions();
}

void TFileSaveDlg::UpdateOptions() {
    if (const TypeOptions* t = optionsOf(ChosenType)) {
        FileName->setText(CCDExport::ExportFileName(FileName->text(), QString::fromLatin1(t->extension)));
        ShellModel->setNameFilters(QString::fromLatin1(t->filter).split(QLatin1Char(';')));
        fillBox(SbigCamera, t->sbig.enabled, this->*(t->sbig.list), t->sbig.index);
        fillBox(Compression, t->compression.enabled, this->*(t->compression.list), t->compression.index);
        fillBox(DataType, t->dataType.enabled, this->*(t->dataType.list), t->dataType.index);
        Interlaced->setEnabled(t->interlace);
        Quantized->setEnabled(t->quantizeDither);
        Dithered->setEnabled(t->quantizeDither);
    }
    ReadCompression();
    ReadSbigCamera();
    ReadDataType();
    StShellListView->viewport()->update();
}

void TFileSaveDlg::CompressionChange() {
    ReadCompression();
}

void TFileSaveDlg::ReadCompression() {
    const int i = Compression->currentIndex();
    if (i < 0) return;
    switch (ChosenType) {
    case dtJPEG:
        JpegQuality = static_cast<unsigned char>(100 - 15 * i);
        break;
    case dtPNG:
        PngCompression = static_cast<unsigned char>(i);
        break;
    case dtTIFF:
        TiffCompression = static_cast<unsigned char>(i);
        break;
    default:
        break; // the FITS GZIP choice is read from the box when saving
    }
}

void TFileSaveDlg::SbigCameraChange() {
    ReadSbigCamera();
}

void TFileSaveDlg::ReadSbigCamera() {
    if (ChosenType != dtSBIG) return;
    const int i = SbigCamera->currentIndex();
    if (i < 0 || i >= static_cast<int>(kSbigModels.size())) return;
    SbigCameraModel = kSbigModels[static_cast<std::size_t>(i)].model;
    SbigExtension = kSbigModels[static_cast<std::size_t>(i)].extension;
    FileName->setText(CCDExport::ExportFileName(FileName->text(), QString::fromStdString(SbigExtension)));
}

void TFileSaveDlg::DataTypeChange() {
    ReadDataType();
}

void TFileSaveDlg::ReadDataType() {
    const int i = DataType->currentIndex();
    if (i >= 0) {
        if (ChosenType == dtFITS) {
            FitsDataType = static_cast<unsigned char>(i);
        } else if (ChosenType == dtJPEG) {
            static constexpr unsigned char formats[] = {5, 2};
            if (i < 2) PixelFormat = formats[i];
        } else if (ChosenType == dtTGA) {
            static constexpr unsigned char formats[] = {5, 4, 2};
            if (i < 3) PixelFormat = formats[i];
        } else if (i < 6) {
            PixelFormat = static_cast<unsigned char>(5 - i); // the items name the depths in this order
        }
    }
    const bool reduces =
        PixelFormat != kTrueColor && ChosenType != dtFITS && ChosenType != dtSBIG && ChosenType != dtPSD;
    for (QCheckBox* c : {Quantized, Dithered}) {
        c->setEnabled(reduces);
        c->setChecked(reduces);
    }
}

// ---- Accepting -------------------------------------------------------------------

std::string TFileSaveDlg::nameFromDialog() const {
    const QString name = FileName->text().trimmed();
    if (name.isEmpty()) return std::string();
    return QDir::cleanPath(QDir(folder_).filePath(name)).toStdString();
}

bool TFileSaveDlg::gzipChosen(char mode, const std::string& name) const {
    if (ChosenType != dtFITS) return false;
    // A compressed file saved in place stays compressed.
    if (mode == 2) return endsWithGz(name);
    return Compression->currentIndex() == 1;
}

std::string TFileSaveDlg::TargetFileName(char mode, const std::string& fileName) const {
    const std::string name = fileName.empty() ? nameFromDialog() : fileName;
    if (name.empty()) return name;
    if (gzipChosen(mode, name)) return CCDExport::ExportFileName(name, std::string(".gz"));
    const char* ext = writtenExtension(ChosenType);
    return ext ? CCDExport::ExportFileName(name, std::string(ext)) : name;
}

void TFileSaveDlg::OkBtnClick() {
    const std::string target = TargetFileName(mode_, std::string());
    if (!hasBaseName(target)) {
        FileName->setFocus();
        return;
    }
    if (QFileInfo::exists(QString::fromStdString(target))) {
        const QString text = QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                 .arg(filePart(QString::fromStdString(target)));
        if (MessageService::question(this, text, windowTitle(), MessageService::Buttons::YesNo,
                                     MessageService::Icon::Warning) != MessageService::Answer::Yes)
            return;
    }
    accept();
}

// ---- Saving ------------------------------------------------------------------------

bool TFileSaveDlg::SaveGray(char mode, CCDFile* file, const std::string& fileName) {
    BusyCursor busy;
    const std::string target = TargetFileName(mode, fileName);
    ChosenFileName = target;
    if (!folderPart(target).empty()) settings().ImagePath = QString::fromStdString(folderPart(target));
    if (!hasWriter(true, mode, ChosenType)) return false;
    try {
        if (!file) throw Exception("There is no document to save.");
        if (!hasBaseName(target)) throw Exception("No file name was given.");
        return writeGray(mode, file, target);
    } catch (const std::exception& e) {
        MessageService::error(this, QString::fromUtf8(e.what()));
        return false;
    }
}

bool TFileSaveDlg::writeGray(char mode, CCDFile* file, const std::string& target) {
    const auto failed = [&] {
        MessageService::error(
            this, QStringLiteral("Cannot write the file \"%1\".").arg(QString::fromStdString(target)));
        return false;
    };
    const QString name = QString::fromStdString(target);
    const bool gz = gzipChosen(mode, target);
    if (mode == 2) {
        bool written = false;
        if (ChosenType == dtFITS)
            written = gz ? CCDExport::WriteFITSGzip(file, target, PixelTypeFloat)
                         : file->WriteFITS(target, PixelTypeFloat);
        else if (ChosenType == dtSBIG)
            written = file->WriteSBIG(target, std::string());
        else
            return false; // no writer for this kind
        return written || failed();
    }
    if (mode != 3 && mode != 4) return false;

    const TSettings& s = settings();
    CCDHeader& header = *file->header;
    const auto card = [&header](const char* keyword, const QString& value) {
        if (!value.isEmpty()) header.SetString(keyword, value.toStdString(), " ");
    };
    if (ChosenType == dtFITS) {
        card("ORIGIN", s.FITSOrigin);
        card("OBSERVER", s.FITSObserver);
        card("INSTRUME", s.FITSInstrument);
        card("TELESCOP", s.FITSTelescope);
        card("AUTHOR", s.FITSAuthor);
        card("REFERENC", s.FITSReference);
        if (!s.SBIGUser1.isEmpty()) header.AddComment(s.SBIGUser1.toStdString());
    } else if (ChosenType == dtSBIG) {
        card("OBSERVER", s.SBIGObserver);
        card("NOTE", s.SBIGNote);
        card("USER-1", s.SBIGUser1);
        card("USER-2", s.SBIGUser2);
        card("USER-3", s.SBIGUser3);
        card("USER-4", s.SBIGUser4);
    }

    const CCDExport exporter(renderer());
    const bool interlaced = Interlaced->isChecked();
    bool written = false;
    switch (ChosenType) {
    case dtFITS:
        written = gz ? CCDExport::WriteFITSGzip(file, target, static_cast<PixelType>(FitsDataType))
                     : file->WriteFITS(target, static_cast<PixelType>(FitsDataType));
        break;
    case dtSBIG:
        written = file->WriteSBIG(target, SbigCameraModel);
        break;
    case dtBMP:
        written = exporter.SaveBMP(file, name, PixelFormat);
        break;
    case dtJPEG:
        written = exporter.SaveJPEG(file, name, PixelFormat, JpegQuality, interlaced);
        break;
    case dtPNG:
        written = exporter.SavePNG(file, name, PixelFormat, PngCompression, interlaced);
        break;
    case dtTIFF:
        written = exporter.SaveTIFF(file, name, PixelFormat, TiffCompression);
        break;
    case dtTIFF16:
        written = file->WriteTIFF(target);
        break;
    case dtPCX:
        written = exporter.SavePCX(file, name, PixelFormat);
        break;
    case dtDCX:
        written = exporter.SaveDCX(file, name, PixelFormat);
        break;
    case dtTGA:
        written = exporter.SaveTGA(file, name, PixelFormat);
        break;
    case dtPSD:
        written = file->WritePSD(target);
        break;
    default:
        return false;
    }
    return written || failed();
}

bool TFileSaveDlg::SaveColor(char mode, const QImage& picture, const std::string& fileName) {
    BusyCursor busy;
    const std::string target = TargetFileName(mode, fileName);
    ChosenFileName = target;
    if (!folderPart(target).empty()) settings().ImagePath = QString::fromStdString(folderPart(target));
    if (!hasWriter(false, mode, ChosenType)) return false;
    try {
        if (!hasBaseName(target)) throw Exception("No file name was given.");
        return writeColor(mode, picture, target);
    } catch (const std::exception& e) {
        MessageService::error(this, QString::fromUtf8(e.what()));
        return false;
    }
}

bool TFileSaveDlg::writeColor(char mode, const QImage& picture, const std::string& target) {
    if (mode != 2 && mode != 3 && mode != 4) return false;
    const QString name = QString::fromStdString(target);
    // File > Save writes full colour with the default options.
    const bool save = mode == 2;
    const unsigned char format = save ? kTrueColor : PixelFormat;
    const bool quantize = !save && Quantized->isChecked();
    const bool dither = !save && Dithered->isChecked();
    const bool interlaced = !save && Interlaced->isChecked();
    switch (ChosenType) {
    case dtBMP:
        return CCDExport::SaveColorBMP(picture, name, format, quantize, dither);
    case dtJPEG:
        return CCDExport::SaveColorJPEG(picture, name, format, save ? 100 : JpegQuality, interlaced, quantize,
                                        dither);
    case dtPNG:
        return CCDExport::SaveColorPNG(picture, name, format, save ? 0 : PngCompression, interlaced, quantize,
                                       dither);
    case dtTIFF:
        return CCDExport::SaveColorTIFF(picture, name, format, save ? 0 : TiffCompression, quantize, dither);
    case dtPCX:
        return CCDExport::SaveColorPCX(picture, name, format, quantize, dither);
    case dtDCX:
        return CCDExport::SaveColorDCX(picture, name, format, quantize, dither);
    case dtTGA:
        return CCDExport::SaveColorTGA(picture, name, format, quantize, dither);
    default:
        return false; // no writer for this kind
    }
}
