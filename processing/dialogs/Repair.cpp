#include "Repair.h"
#include "AtomicFile.h"

#include "BusyCursor.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandFrame.h"
#include "CommandGuard.h"
#include "DialogButtons.h"
#include "Exception.h"
#include "FileDialogService.h"
#include "Main.h"
#include "MessageService.h"
#include "VexiImage.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QPointer<TRepairDlg> repairDialog;

// Rows compare their texts in the sort column without regard to case, as
// text, so "100" sorts before "20".
class MapItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        const int c = treeWidget() ? treeWidget()->sortColumn() : 0;
        return text(c).compare(other.text(c), Qt::CaseInsensitive) < 0;
    }
};

QSpinBox* numberField(QWidget* parent, const char* name) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(0, 999999);
    s->setSingleStep(1);
    return s;
}

QString folderOf(const QString& file) { return QFileInfo(file).absolutePath() + QLatin1Char('/'); }

} // namespace

TRepairDlg* RepairDialog() { return repairDialog.data(); }

TRepairDlg::TRepairDlg(QWidget* owner) : TToolForm<QDialog>(owner) {
    setWindowTitle(QStringLiteral("Repair"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetHelpContext(HelpContextId);
    setModal(false);

    Type = new QComboBox(this);
    Type->setObjectName(QStringLiteral("Type"));
    Type->addItems({"Column", "Point", "Row"});
    X = numberField(this, "X");
    Y = numberField(this, "Y");
    Begin = numberField(this, "Begin");
    End = numberField(this, "End");
    AddBtn = MakeButton(this, "AddBtn", QStringLiteral("Add"), QStringLiteral("Add Entry to Bad Pixel Map"));
    UpdateBtn = MakeButton(this, "UpdateBtn", QStringLiteral("Update"),
                           QStringLiteral("Update Entry in Bad Pixel Map"));
    RemoveBtn = MakeButton(this, "RemoveBtn", QStringLiteral("Remove"),
                           QStringLiteral("Remove Entry from Bad Pixel Map"));

    MapList = new QTreeWidget(this);
    MapList->setObjectName(QStringLiteral("MapList"));
    MapList->setHeaderLabels({"Type", "X", "Y", "Begin", "End"});
    MapList->setRootIsDecorated(false);
    MapList->setSelectionMode(QAbstractItemView::SingleSelection);
    MapList->setSelectionBehavior(QAbstractItemView::SelectRows);
    MapList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int c = 0; c < 4; ++c) MapList->setColumnWidth(c, 60);
    MapList->header()->setStretchLastSection(true);
    MapList->header()->setSectionsClickable(true);

    Name = new QLineEdit(this);
    Name->setObjectName(QStringLiteral("Name"));
    Name->setReadOnly(true);
    OpenBtn = MakeButton(this, "OpenBtn", QStringLiteral("&Open"), QStringLiteral("Open Bad Pixel Map"));
    SaveBtn = MakeButton(this, "SaveBtn", QStringLiteral("&Save"), QStringLiteral("Save Bad Pixel Map"));
    ClearBtn = MakeButton(this, "ClearBtn", QStringLiteral("&Clear"), QStringLiteral("Clear Bad Pixel Map"));

    ImageListBox = new QListWidget(this);
    ImageListBox->setObjectName(QStringLiteral("ImageListBox"));
    SelectAllBtn =
        MakeButton(this, "SelectAllBtn", QStringLiteral("Select All"), QStringLiteral("Select All Images"));
    UnselectAllBtn = MakeButton(this, "UnselectAllBtn", QStringLiteral("Unselect All"),
                                QStringLiteral("Unselect All Images"));
    RefreshBtn = MakeButton(this, "RefreshBtn", QStringLiteral("Refresh"));

    ApplyBtn = new QPushButton(QStringLiteral("Apply"), this);
    ApplyBtn->setObjectName(QStringLiteral("ApplyBtn"));
    ApplyBtn->setDefault(true);
    CloseBtn = MakeButton(this, "CloseBtn", QStringLiteral("Close"));
    HelpBtn = MakeHelpToolButton(this);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Type:"), Type);
    fields->addRow(QStringLiteral("X:"), X);
    fields->addRow(QStringLiteral("Y:"), Y);
    fields->addRow(QStringLiteral("Begin:"), Begin);
    fields->addRow(QStringLiteral("End:"), End);
    auto* edit = new QVBoxLayout;
    edit->addWidget(AddBtn);
    edit->addWidget(UpdateBtn);
    edit->addWidget(RemoveBtn);
    edit->addStretch(1);
    auto* entry = new QHBoxLayout;
    entry->addLayout(fields);
    entry->addLayout(edit);

    auto* map = new QGroupBox(QStringLiteral("Bad pixel map"), this);
    auto* mapLayout = new QVBoxLayout(map);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Name:"), map));
    nameRow->addWidget(Name);
    mapLayout->addLayout(nameRow);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(OpenBtn);
    fileRow->addWidget(SaveBtn);
    fileRow->addWidget(ClearBtn);
    mapLayout->addLayout(fileRow);

    auto* images = new QGroupBox(QStringLiteral("Images"), this);
    auto* imagesLayout = new QVBoxLayout(images);
    imagesLayout->addWidget(new QLabel(QStringLiteral("Image list:"), images));
    imagesLayout->addWidget(ImageListBox);
    auto* imageButtons = new QHBoxLayout;
    imageButtons->addWidget(SelectAllBtn);
    imageButtons->addWidget(UnselectAllBtn);
    imageButtons->addWidget(RefreshBtn);
    imagesLayout->addLayout(imageButtons);

    auto* left = new QVBoxLayout;
    left->addLayout(entry);
    left->addWidget(MapList, 1);
    left->addWidget(map);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 3);
    columns->addWidget(images, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    AddButtonRow(layout, HelpBtn, {ApplyBtn, CloseBtn});

    connect(AddBtn, &QPushButton::clicked, this, GuardedSlot(this, &TRepairDlg::AddBtnClick));
    connect(UpdateBtn, &QPushButton::clicked, this, GuardedSlot(this, &TRepairDlg::UpdateBtnClick));
    connect(RemoveBtn, &QPushButton::clicked, this, GuardedSlot(this, &TRepairDlg::RemoveBtnClick));
    connect(MapList, &QTreeWidget::itemSelectionChanged, this, &TRepairDlg::MapListSelectItem);
    connect(MapList->header(), &QHeaderView::sectionClicked, this, &TRepairDlg::MapListColumnClick);
    connect(OpenBtn, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { OpenBtnClick(); }); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { SaveBtnClick(); }); });
    connect(ClearBtn, &QPushButton::clicked, this, GuardedSlot(this, &TRepairDlg::ClearBtnClick));
    connect(SelectAllBtn, &QPushButton::clicked, this, GuardedSlot(this, &TRepairDlg::SelectAllBtnClick));
    connect(UnselectAllBtn, &QPushButton::clicked, this, GuardedSlot(this, &TRepairDlg::UnselectAllBtnClick));
    connect(RefreshBtn, &QPushButton::clicked, this, GuardedSlot(this, &TRepairDlg::RefreshBtnClick));
    connect(ApplyBtn, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ApplyBtnClick(); }); });
    connect(CloseBtn, &QPushButton::clicked, this, GuardedSlot(this, &TRepairDlg::CloseBtnClick));
    connect(HelpBtn, &QToolButton::clicked, this, GuardedSlot(this, &TRepairDlg::HelpBtnClick));
}

void TRepairDlg::FormShow() {
    if (!MainForm || !MainForm->ActiveChild()) return;
    Type->setCurrentIndex(0);
    RefreshBtnClick();
}

void TRepairDlg::RefreshBtnClick() {
    BusyCursor busy;
    ImageListBox->clear();
    windows_.clear();
    if (!MainForm) return;
    for (TMDIChild* c : MainForm->ChildrenInWindowOrder()) {
        if (!c->IsGray()) continue;
        auto* item = new QListWidgetItem(c->windowTitle(), ImageListBox);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        windows_.emplace_back(c);
    }
}

TMDIChild* TRepairDlg::ImageWindow(int line) const {
    if (line < 0 || line >= static_cast<int>(windows_.size())) return nullptr;
    return windows_[static_cast<std::size_t>(line)].data();
}

void TRepairDlg::SelectAllBtnClick() {
    for (int i = 0; i < ImageListBox->count(); ++i) ImageListBox->item(i)->setCheckState(Qt::Checked);
}

void TRepairDlg::UnselectAllBtnClick() {
    for (int i = 0; i < ImageListBox->count(); ++i) ImageListBox->item(i)->setCheckState(Qt::Unchecked);
}

BadPixelEntry TRepairDlg::fieldEntry() const {
    return {Type->currentText(), X->text(), Y->text(), Begin->text(), End->text()};
}

void TRepairDlg::addEntry(const BadPixelEntry& e) {
    auto* item = new MapItem(MapList);
    for (int c = 0; c < 5; ++c) item->setText(c, e[static_cast<std::size_t>(c)]);
}

void TRepairDlg::AddBtnClick() { addEntry(fieldEntry()); }

void TRepairDlg::UpdateBtnClick() {
    QTreeWidgetItem* item = MapList->currentItem();
    if (!item || !item->isSelected()) return;
    const BadPixelEntry e = fieldEntry();
    for (int c = 0; c < 5; ++c) item->setText(c, e[static_cast<std::size_t>(c)]);
}

void TRepairDlg::RemoveBtnClick() {
    QTreeWidgetItem* item = MapList->currentItem();
    if (!item || !item->isSelected()) return;
    delete item;
}

void TRepairDlg::ClearBtnClick() {
    if (MessageService::question(this, QStringLiteral("Clear bad pixel map?"), QStringLiteral("Confirm")) ==
        MessageService::Answer::Yes)
        MapList->clear();
}

void TRepairDlg::MapListSelectItem() {
    QTreeWidgetItem* item = MapList->currentItem();
    if (!item || !item->isSelected()) return;
    const int t = Type->findText(item->text(0), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (t >= 0) Type->setCurrentIndex(t);
    QSpinBox* fields[4] = {X, Y, Begin, End};
    for (int c = 0; c < 4; ++c) {
        bool ok = false;
        const int v = item->text(c + 1).toInt(&ok);
        if (ok) fields[c]->setValue(v);
    }
}

void TRepairDlg::MapListColumnClick(int column) {
    sortColumn_ = column;
    MapList->sortItems(column, Qt::AscendingOrder);
}

std::vector<BadPixelEntry> TRepairDlg::Entries() const {
    std::vector<BadPixelEntry> out;
    for (int i = 0; i < MapList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = MapList->topLevelItem(i);
        BadPixelEntry e;
        for (int c = 0; c < 5; ++c) e[static_cast<std::size_t>(c)] = item->text(c);
        out.push_back(e);
    }
    return out;
}

void TRepairDlg::SetEntries(const std::vector<BadPixelEntry>& entries) {
    MapList->setUpdatesEnabled(false);
    MapList->clear();
    for (const BadPixelEntry& e : entries) addEntry(e);
    MapList->setUpdatesEnabled(true);
}

void TRepairDlg::OpenBtnClick() {
    FileDialogService::Request req;
    req.kind = FileDialogService::Kind::OpenFile;
    req.caption = QStringLiteral("Open");
    req.directory = MainForm ? MainForm->Settings.BadPixelMapsPath : QString();
    req.fileName = Name->text();
    req.filters = {QStringLiteral("Bad Pixel Map (*.map)"), QStringLiteral("All Files (*.*)")};
    req.defaultSuffix = QStringLiteral("map");
    const FileDialogService::Result r = FileDialogService::run(this, req);
    if (!r.accepted || r.file().isEmpty()) return;
    const QString file = r.file();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception("Cannot open the bad pixel map " + file.toStdString() + ".");
    // The whole file is checked before the current map is replaced.
    const std::vector<BadPixelEntry> entries = ParseBadPixelMap(in.readAll());
    Name->setText(QFileInfo(file).fileName());
    SetEntries(entries);
    if (MainForm) MainForm->Settings.BadPixelMapsPath = folderOf(file);
}

void TRepairDlg::SaveBtnClick() {
    FileDialogService::Request req;
    req.kind = FileDialogService::Kind::SaveFile;
    req.caption = QStringLiteral("Save As");
    req.directory = MainForm ? MainForm->Settings.BadPixelMapsPath : QString();
    req.fileName = Name->text();
    req.filters = {QStringLiteral("Bad Pixel Map (*.map)")};
    req.defaultSuffix = QStringLiteral("map");
    const FileDialogService::Result r = FileDialogService::run(this, req);
    if (!r.accepted || r.file().isEmpty()) return;
    QString file = r.file();
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".map");
    const QByteArray bytes = FormatBadPixelMap(Entries());
    AtomicFile::WriteAll(QFile::encodeName(file).toStdString(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
    Name->setText(QFileInfo(file).fileName());
    if (MainForm) MainForm->Settings.BadPixelMapsPath = folderOf(file);
}

void TRepairDlg::ApplyBtnClick() {
    // Every entry is read before the first pixel changes.
    std::vector<BadPixelDefect> defects;
    for (const BadPixelEntry& e : Entries()) defects.push_back(ToBadPixelDefect(e));
    BusyCursor busy;
    for (int i = 0; i < ImageListBox->count(); ++i) {
        if (ImageListBox->item(i)->checkState() != Qt::Checked) continue;
        TMDIChild* child = ImageWindow(i);
        if (!child || !child->IsGray()) continue; // closed since the list was built
        ImageCommand cmd;
        cmd.caption = QStringLiteral("Repair");
        cmd.gray = [&defects](CCDFile& doc) {
            for (const BadPixelDefect& d : defects)
                GrayEngine->RepairPixels(&doc, d.type, d.x, d.y, d.begin, d.end);
            doc.UpdateHeader(true);
        };
        RunImageCommand(cmd, child);
    }
}

void TRepairDlg::CloseBtnClick() { close(); }

void TRepairDlg::HelpBtnClick() { ShowHelpTopic(HelpContextId); }

void MultipleImageRepairExecute() {
    if (!repairDialog) repairDialog = new TRepairDlg(MainForm);
    repairDialog->FormShow();
    repairDialog->show();
    repairDialog->raise();
}
