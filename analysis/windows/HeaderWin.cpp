#include "HeaderWin.h"

#include "CCDFile.h"
#include "CCDHeader.h"
#include "ChildWin.h"
#include "CommaTextExport.h"
#include "CommandGuard.h"
#include "Exception.h"
#include "FileDialogService.h"
#include "Main.h"
#include "ModalService.h"
#include "ReportPrinting.h"

#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>

const QStringList THeaderWin::ProtectedKeywords = {
    "SIMPLE",  "BITPIX",   "NAXIS",  "NAXIS1",   "NAXIS2", "PCOUNT",  "GCOUNT",  "EXTEND",   "BSCALE",  "BZERO",
    "BACKGRND", "RANGE", "SATLEVEL", "XPIXSZ", "YPIXSZ", "DATAMIN", "DATAMAX", "FILENAME", "COMPRESS"};

namespace {

// Rows compare their texts without regard to case.
class HeaderItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    Attribute_t* card = nullptr;
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

CCDHeader* activeHeader() {
    TMDIChild* c = MainForm ? MainForm->ActiveChild() : nullptr;
    return c && c->File ? c->File->header.get() : nullptr;
}

bool isInteger(const std::string& s) {
    long long v = 0;
    const char* b = s.data();
    const char* e = b + s.size();
    if (b != e && *b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    return b != e && r.ec == std::errc() && r.ptr == e;
}

bool isReal(const std::string& s) {
    bool ok = false;
    const double v = QLocale::c().toDouble(QString::fromStdString(s).trimmed(), &ok);
    return ok && std::isfinite(v);
}

} // namespace

bool THeaderWin::IsWriterKeyword(const QString& k) {
    static const QStringList fixed = {"SIMPLE", "BITPIX", "NAXIS", "EXTEND", "BZERO", "BSCALE"};
    if (fixed.contains(k)) return true;
    if (!k.startsWith(QLatin1String("NAXIS")) || k.size() == 5) return false;
    for (qsizetype i = 5; i < k.size(); ++i)
        if (!k[i].isDigit()) return false;
    return true;
}

THeaderWin::THeaderWin(QWidget* owner) : TToolForm<QDialog>(owner) {
    setObjectName(QStringLiteral("HeaderWin"));
    setWindowTitle(QStringLiteral("Fits Header"));
    SetHelpContext(HelpContextId);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setMinimumSize(550, 423);

    auto* top = new QVBoxLayout(this);
    HeaderList = new QTreeWidget(this);
    HeaderList->setObjectName(QStringLiteral("HeaderList"));
    HeaderList->setColumnCount(3);
    HeaderList->setHeaderLabels({"Keyword", "Value", "Comment"});
    HeaderList->setRootIsDecorated(false);
    HeaderList->setSelectionMode(QAbstractItemView::SingleSelection);
    HeaderList->setSelectionBehavior(QAbstractItemView::SelectRows);
    HeaderList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HeaderList->setColumnWidth(0, 100);
    HeaderList->header()->setSectionsClickable(true);
    HeaderList->header()->setSortIndicatorShown(false);
    top->addWidget(HeaderList, 1);

    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    auto* form = new QFormLayout;
    KeywordEdit = new QLineEdit(this);
    KeywordEdit->setObjectName(QStringLiteral("KeywordEdit"));
    KeywordEdit->setMaxLength(KeywordMaxLength);
    ValueEdit = new QLineEdit(this);
    ValueEdit->setObjectName(QStringLiteral("ValueEdit"));
    CommentEdit = new QLineEdit(this);
    CommentEdit->setObjectName(QStringLiteral("CommentEdit"));
    for (QLineEdit* e : {KeywordEdit, ValueEdit, CommentEdit}) e->setFont(mono);
    TypeList = new QComboBox(this);
    TypeList->setObjectName(QStringLiteral("TypeList"));
    TypeList->addItems({"Unknown", "Integer", "Real", "String", "Boolean", "Comment"});
    form->addRow(QStringLiteral("Keyword:"), KeywordEdit);
    form->addRow(QStringLiteral("Value:"), ValueEdit);
    form->addRow(QStringLiteral("Comment:"), CommentEdit);
    form->addRow(QStringLiteral("Type:"), TypeList);
    top->addLayout(form);

    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* name, const char* caption, const char* hint) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        if (*hint) b->setToolTip(QString::fromUtf8(hint));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    AddBtn = button("AddBtn", "Add", "Add New Keyword");
    RemoveBtn = button("RemoveBtn", "Remove", "Remove Keyword");
    UpdateBtn = button("UpdateBtn", "Update", "Update Keyword");
    SaveAsBtn = button("SaveAsBtn", "Save As", "");
    PrintBtn = button("PrintBtn", "Print", "Print Results");
    buttons->addStretch(1);
    HelpBtn = button("HelpBtn", "?", "Help");
    CloseBtn = button("CloseBtn", "Close", "Close Dialog");
    top->addLayout(buttons);

    auto guarded = [this](void (THeaderWin::*handler)()) {
        return [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(HeaderList, &QTreeWidget::itemSelectionChanged, this, &THeaderWin::HeaderListSelectItem);
    connect(HeaderList->header(), &QHeaderView::sectionClicked, this, &THeaderWin::HeaderListColumnClick);
    connect(AddBtn, &QPushButton::clicked, this, guarded(&THeaderWin::AddBtnClick));
    connect(UpdateBtn, &QPushButton::clicked, this, guarded(&THeaderWin::UpdateBtnClick));
    connect(RemoveBtn, &QPushButton::clicked, this, guarded(&THeaderWin::RemoveBtnClick));
    connect(SaveAsBtn, &QPushButton::clicked, this, guarded(&THeaderWin::SaveAsBtnClick));
    connect(PrintBtn, &QPushButton::clicked, this, guarded(&THeaderWin::PrintBtnClick));
    connect(CloseBtn, &QPushButton::clicked, this, GuardedSlot(this, &THeaderWin::CloseBtnClick));
    connect(HelpBtn, &QPushButton::clicked, this, GuardedSlot(this, &THeaderWin::HelpBtnClick));
    resize(600, 460);
}

void THeaderWin::showEvent(QShowEvent* event) {
    TToolForm<QDialog>::showEvent(event);
    FormShow();
}

void THeaderWin::FormShow() { Update(); }

void THeaderWin::Update() {
    TMDIChild* c = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!c || !c->File) return;
    setWindowTitle(QStringLiteral("FITS Header - ") + c->windowTitle());
    HeaderList->setUpdatesEnabled(false);
    {
        const QSignalBlocker block(HeaderList);
        HeaderList->clear();
        for (const auto& card : c->File->header->cards) {
            auto* item = new HeaderItem(HeaderList);
            item->setText(0, QString::fromStdString(card->keyword));
            item->setText(1, QString::fromStdString(card->value));
            item->setText(2, QString::fromStdString(card->comment));
            item->card = card.get();
        }
    }
    // The selected card may be gone; the fields keep their texts.
    if (selected_) {
        bool still = false;
        for (const auto& card : c->File->header->cards) still |= card.get() == selected_;
        if (!still) selected_ = nullptr;
    }
    HeaderList->resizeColumnToContents(1);
    // Keyword column 100 wide, or as wide as the longest (HIERARCH) keyword.
    const int keywordWidth = HeaderList->columnWidth(0);
    HeaderList->resizeColumnToContents(0);
    HeaderList->setColumnWidth(0, std::max({100, keywordWidth, HeaderList->columnWidth(0)}));
    HeaderList->setUpdatesEnabled(true);
}

void THeaderWin::HeaderListSelectItem() {
    const QList<QTreeWidgetItem*> sel = HeaderList->selectedItems();
    auto* item = sel.isEmpty() ? nullptr : static_cast<HeaderItem*>(sel.front());
    if (!item) return;
    selected_ = item->card;
    KeywordEdit->setText(QString::fromStdString(selected_->keyword));
    ValueEdit->setText(QString::fromStdString(selected_->value));
    CommentEdit->setText(QString::fromStdString(selected_->comment));
    TypeList->setCurrentIndex(static_cast<int>(selected_->type));
    const bool open = !ProtectedKeywords.contains(KeywordEdit->text());
    for (QWidget* w : {static_cast<QWidget*>(KeywordEdit), static_cast<QWidget*>(ValueEdit),
                       static_cast<QWidget*>(TypeList), static_cast<QWidget*>(RemoveBtn)})
        w->setEnabled(open);
}

void THeaderWin::HeaderListColumnClick(int column) {
    sortColumn_ = column;
    HeaderList->sortItems(column, Qt::AscendingOrder);
}

Attribute_t THeaderWin::cardFromFields() const {
    Attribute_t card;
    card.keyword = KeywordEdit->text().trimmed().toUpper().toStdString();
    // The selected card's keyword as it is spelled: a HIERARCH keyword may
    // hold lower case, and Update must find that card, not append another.
    if (selected_ && QString::fromStdString(selected_->keyword).compare(KeywordEdit->text().trimmed(),
                                                                         Qt::CaseInsensitive) == 0)
        card.keyword = selected_->keyword;
    card.value = ValueEdit->text().toStdString();
    card.comment = CommentEdit->text().toStdString();
    card.type = static_cast<AttributeType>(std::max(0, TypeList->currentIndex()));
    const QString k = QString::fromStdString(card.keyword);
    if (card.keyword.empty()) throw Exception("Enter a keyword.");
    if (IsWriterKeyword(k))
        throw Exception("The keyword " + card.keyword + " follows the image itself and cannot be changed.");
    switch (card.type) {
    case atInteger:
        if (!isInteger(card.value)) throw Exception("'" + card.value + "' is not a valid integer value.");
        break;
    case atReal:
        if (!isReal(card.value)) throw Exception("'" + card.value + "' is not a valid floating point value.");
        break;
    case atBoolean: {
        const QString v = ValueEdit->text().trimmed().toUpper();
        if (v == "T" || v == "TRUE" || v == "1")
            card.value = "1";
        else if (v == "F" || v == "FALSE" || v == "0")
            card.value = "0";
        else
            throw Exception("'" + card.value + "' is not a valid boolean value (T or F).");
        break;
    }
    default: break;
    }
    return card;
}

void THeaderWin::AddBtnClick() {
    CCDHeader* h = activeHeader();
    if (!h) return;
    h->Add(cardFromFields());
    Update();
}

void THeaderWin::UpdateBtnClick() {
    CCDHeader* h = activeHeader();
    if (!h) return;
    // A protected card selected keeps its keyword, value and type (the
    // disabled fields still show them): only its comment changes.
    Attribute_t card = cardFromFields();
    h->Update(card);
    Update();
}

void THeaderWin::RemoveBtnClick() {
    CCDHeader* h = activeHeader();
    if (!h) return;
    HeaderList->clearSelection();
    if (selected_ && IsWriterKeyword(QString::fromStdString(selected_->keyword)))
        throw Exception("The keyword " + selected_->keyword + " follows the image itself and cannot be removed.");
    h->RemoveCard(selected_);
    selected_ = nullptr;
    KeywordEdit->clear();
    ValueEdit->clear();
    CommentEdit->clear();
    TypeList->setCurrentIndex(0);
    Update();
}

QStringList THeaderWin::Lines() const {
    QStringList lines;
    for (int i = 0; i < HeaderList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = HeaderList->topLevelItem(i);
        lines << item->text(0) + QLatin1Char(',') + TCommaTextExport::CommaText({item->text(1), item->text(2)});
    }
    return lines;
}

void THeaderWin::SaveAsBtnClick() {
    FileDialogService::Request req;
    req.kind = FileDialogService::Kind::SaveFile;
    req.caption = QStringLiteral("Save As");
    req.directory = MainForm ? MainForm->Settings.ImagePath : QString();
    req.filters = {QStringLiteral("ASCII Text (*.txt)")};
    req.defaultSuffix = QStringLiteral("txt");
    const FileDialogService::Result r = FileDialogService::run(this, req);
    if (!r.accepted || r.file().isEmpty()) return;
    TCommaTextExport out;
    for (int i = 0; i < HeaderList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = HeaderList->topLevelItem(i);
        out.AddRow(item->text(0), {item->text(1), item->text(2)});
    }
    out.Save(r.file());
}

void THeaderWin::PrintBtnClick() {
    TMDIChild* c = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!c) return;
    QStringList lines{QStringLiteral("Keyword,Value,Comment")};
    lines << Lines();
    PrintTextReportJob(this, c->windowTitle(), lines);
}

void THeaderWin::CloseBtnClick() { accept(); }

void THeaderWin::HelpBtnClick() { ShowHelpTopic(HelpContext()); }

void EditFITSHeaderExecute() {
    THeaderWin win(MainForm);
    ModalService::exec(&win);
}
