#include "CCDHistory.h"

#include "CCDFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

namespace {

// Snapshot file: a fixed header, then the samples, rows without padding.
//   0  8  magic "VEXIUNDO"
//   8  4  layout version (1)
//  12  4  kind: 1 gray (32-bit floats), 2 colour (B, G, R bytes)
//  16  4  width
//  20  4  height
//  24  4  bytes per pixel (4 or 3)
//  28  4  zero
//  32  8  payload size in bytes = width * height * bytes per pixel
// All numbers little-endian. A file that does not match is refused.
constexpr char kMagic[8] = {'V', 'E', 'X', 'I', 'U', 'N', 'D', 'O'};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kGray = 1;
constexpr std::uint32_t kColor = 2;
constexpr qint64 kHeaderSize = 40;

struct SnapshotHeader {
    std::uint32_t kind = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t bytesPerPixel = 0;
    std::uint64_t payload = 0;
};

void encodeHeader(const SnapshotHeader& h, char* out) {
    std::memcpy(out, kMagic, 8);
    qToLittleEndian<std::uint32_t>(kVersion, out + 8);
    qToLittleEndian<std::uint32_t>(h.kind, out + 12);
    qToLittleEndian<std::int32_t>(h.width, out + 16);
    qToLittleEndian<std::int32_t>(h.height, out + 20);
    qToLittleEndian<std::uint32_t>(h.bytesPerPixel, out + 24);
    qToLittleEndian<std::uint32_t>(0, out + 28);
    qToLittleEndian<std::uint64_t>(h.payload, out + 32);
}

// Opens the snapshot file for writing: a name not yet made is created
// exclusively, one made by this store is rewritten in place.
bool openForWrite(QFile& f, bool& created) {
    if (!created) {
        // Unbuffered: a write the system refuses reports its own reason
        // (a full disk, the file-size limit) at once.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) return false;
        created = true;
        return true;
    }
    // Rewritten in place and cut to length afterwards: overwriting cached pages
    // is much cheaper than freeing them by a truncation and faulting them back.
    return f.open(QIODevice::WriteOnly | QIODevice::ExistingOnly | QIODevice::Unbuffered);
}

bool writeAll(QFile& f, const char* p, qint64 n) {
    while (n > 0) {
        const qint64 w = f.write(p, n);
        if (w <= 0) return false;
        p += w;
        n -= w;
    }
    return true;
}

bool readAll(QFile& f, char* p, qint64 n) {
    while (n > 0) {
        const qint64 r = f.read(p, n);
        if (r <= 0) return false;
        p += r;
        n -= r;
    }
    return true;
}

// The reason a snapshot could not be written, for the user.
QString reasonOf(const QFile& f) {
    const QString why = f.errorString();
    return why.isEmpty() || f.error() == QFileDevice::NoError ? QStringLiteral("the snapshot file cannot be written")
                                                              : why;
}

bool writeSnapshot(const QString& path, bool& created, const SnapshotHeader& h,
                   const std::function<bool(QFile&)>& writeRows, QString* why = nullptr) {
    if (path.isEmpty()) {
        if (why) *why = QStringLiteral("the history folder cannot be used");
        return false;
    }
    QFile f(path);
    if (!openForWrite(f, created)) {
        if (why) *why = reasonOf(f);
        return false;
    }
    char head[kHeaderSize];
    encodeHeader(h, head);
    bool ok = writeAll(f, head, kHeaderSize) && writeRows(f);
    ok = ok && f.resize(f.pos());
    if (!ok && why) *why = reasonOf(f);
    f.close();
    if (ok && f.error() != QFileDevice::NoError) {
        ok = false;
        if (why) *why = reasonOf(f);
    }
    if (!ok) f.resize(0); // a half-written snapshot must not look like a valid one
    return ok;
}

// Opens a snapshot and checks its header against the kind and the file size.
bool openSnapshot(QFile& f, std::uint32_t kind, SnapshotHeader& h) {
    if (!f.open(QIODevice::ReadOnly)) return false;
    char head[kHeaderSize];
    if (f.size() < kHeaderSize || !readAll(f, head, kHeaderSize)) return false;
    if (std::memcmp(head, kMagic, 8) != 0 || qFromLittleEndian<std::uint32_t>(head + 8) != kVersion)
        return false;
    h.kind = qFromLittleEndian<std::uint32_t>(head + 12);
    h.width = qFromLittleEndian<std::int32_t>(head + 16);
    h.height = qFromLittleEndian<std::int32_t>(head + 20);
    h.bytesPerPixel = qFromLittleEndian<std::uint32_t>(head + 24);
    h.payload = qFromLittleEndian<std::uint64_t>(head + 32);
    const std::uint32_t bpp = kind == kGray ? 4 : 3;
    if (h.kind != kind || h.bytesPerPixel != bpp || qFromLittleEndian<std::uint32_t>(head + 28) != 0)
        return false;
    if (h.width < 1 || h.height < 1 || h.width > MaxImageSide || h.height > MaxImageSide) return false;
    const std::uint64_t expect = std::uint64_t(h.width) * std::uint64_t(h.height) * bpp;
    return h.payload == expect && std::uint64_t(f.size()) == std::uint64_t(kHeaderSize) + expect;
}

bool writeGray(const QString& path, bool& created, const vexm5::Image& img, QString* why = nullptr) {
    SnapshotHeader h{kGray, img.width(), img.height(), 4,
                     std::uint64_t(img.width()) * std::uint64_t(img.height()) * 4};
    return writeSnapshot(
        path, created, h,
        [&](QFile& f) {
            // Rows are contiguous, so the pixels go out as one block.
            return writeAll(f, reinterpret_cast<const char*>(img.data()), qint64(h.payload));
        },
        why);
}

enum class Restore { Done, Refused, Damaged };

// Loads a gray snapshot into the store. A snapshot of the current size is read
// into the buffer already there, since touching fresh memory is what costs here.
// Should that read break off after the checks passed, the image is reloaded
// from `fallback` (a whole image as well) or, failing that, cleared: never left
// half overwritten.
Restore restoreGray(const QString& path, CCDData& data, const QString& fallback) {
    if (path.isEmpty()) return Restore::Refused;
    QFile f(path);
    SnapshotHeader h;
    if (!openSnapshot(f, kGray, h)) return Restore::Refused;
    vexm5::Image* cur = data.image.get();
    if (cur && cur->width() == h.width && cur->height() == h.height && cur->channels() == 1 &&
        cur->depth() == vexm5::Depth::F32) {
        cur->clearROI();
        cur->setBorderMode(vexm5::BorderMode::Replicate, vexm5::SideAll);
        if (readAll(f, reinterpret_cast<char*>(cur->data()), qint64(h.payload))) return Restore::Done;
        QFile g(fallback);
        SnapshotHeader gh;
        const bool reloaded = !fallback.isEmpty() && openSnapshot(g, kGray, gh) && gh.width == h.width &&
                              gh.height == h.height &&
                              readAll(g, reinterpret_cast<char*>(cur->data()), qint64(h.payload));
        if (!reloaded) std::fill(cur->pixelsF(), cur->pixelsF() + cur->pixelCount(), 0.0f);
        return Restore::Damaged;
    }
    std::unique_ptr<vexm5::Image> img;
    try {
        img = vexm5::allocateFP(h.width, h.height, false);
    } catch (const vexm5::Error&) {
        return Restore::Refused;
    } catch (const std::bad_alloc&) {
        return Restore::Refused;
    }
    if (!readAll(f, reinterpret_cast<char*>(img->data()), qint64(h.payload))) return Restore::Refused;
    img->setBorderMode(vexm5::BorderMode::Replicate, vexm5::SideAll);
    data.image = std::move(img);
    return Restore::Done;
}

bool writeColor(const QString& path, bool& created, const QImage& picture, QString* why = nullptr) {
    const QImage copy =
        picture.format() == QImage::Format_BGR888 ? picture : picture.convertToFormat(QImage::Format_BGR888);
    if (copy.isNull()) {
        if (why) *why = QStringLiteral("not enough memory for the snapshot");
        return false;
    }
    const int w = copy.width(), h = copy.height();
    SnapshotHeader head{kColor, w, h, 3, std::uint64_t(w) * std::uint64_t(h) * 3};
    return writeSnapshot(
        path, created, head,
        [&](QFile& f) {
            for (int y = 0; y < h; ++y)
                if (!writeAll(f, reinterpret_cast<const char*>(copy.constScanLine(y)), qint64(w) * 3))
                    return false;
            return true;
        },
        why);
}

bool readColor(const QString& path, QImage& out) {
    if (path.isEmpty()) return false;
    QFile f(path);
    SnapshotHeader h;
    if (!openSnapshot(f, kColor, h)) return false;
    QImage img(h.width, h.height, QImage::Format_BGR888);
    if (img.isNull()) return false;
    for (int y = 0; y < h.height; ++y)
        if (!readAll(f, reinterpret_cast<char*>(img.scanLine(y)), qint64(h.width) * 3)) return false;
    out = std::move(img);
    return true;
}

// Counts up over the whole run, so no two stores share a name.
int nextFileNumber() {
    static int n = 0;
    return ++n;
}

// Takes the next "TMP<n>.$$$" that does not exist yet by creating it
// exclusively; `created` tells whether the file could be made (in a folder we
// may not write to, the name is kept and the first snapshot fails).
QString takeName(const QString& folder, bool& created) {
    created = false;
    for (int tries = 0; tries < 100000; ++tries) {
        const QString path =
            folder + QStringLiteral("TMP") + QString::number(nextFileNumber()) + QStringLiteral(".$$$");
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) continue;
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            f.setPermissions(QFileDevice::ReadOwner |
                             QFileDevice::WriteOwner); // snapshots are the user's own
            created = true;
            return path;
        }
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue; // taken by someone else between the test and the create
        return path;
    }
    return QString();
}

} // namespace

namespace {

bool sameCard(const Attribute_t& a, const Attribute_t& b) {
    return a.value == b.value && a.comment == b.comment && a.type == b.type;
}

std::vector<const Attribute_t*> group(const CCDHeader& h, const std::string& keyword) {
    std::vector<const Attribute_t*> g;
    for (const auto& c : h.cards)
        if (c->keyword == keyword) g.push_back(c.get());
    return g;
}

bool sameGroup(const std::vector<const Attribute_t*>& a, const std::vector<const Attribute_t*>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameCard(*a[i], *b[i])) return false;
    return true;
}

// Puts into `current` the cards of every keyword whose cards differ between
// `from` and `to`, as `to` has them; every other card of `current` stays.
void applyCardChange(CCDHeader& current, const CCDHeader& from, const CCDHeader& to) {
    std::vector<std::string> keywords;
    for (const CCDHeader* h : {&to, &from})
        for (const auto& c : h->cards)
            if (std::find(keywords.begin(), keywords.end(), c->keyword) == keywords.end())
                keywords.push_back(c->keyword);
    for (const std::string& k : keywords) {
        const std::vector<const Attribute_t*> target = group(to, k);
        if (sameGroup(group(from, k), target)) continue;
        // Where the keyword stands now, else where it stood in `to`.
        std::size_t at = current.cards.size();
        for (std::size_t i = 0; i < current.cards.size(); ++i)
            if (current.cards[i]->keyword == k) {
                at = i;
                break;
            }
        if (at == current.cards.size())
            for (std::size_t i = 0; i < to.cards.size(); ++i)
                if (to.cards[i]->keyword == k) {
                    at = std::min(i, current.cards.size());
                    break;
                }
        for (Attribute_t* c = current.Find(k); c; c = current.Find(k)) current.RemoveCard(c);
        at = std::min(at, current.cards.size());
        for (const Attribute_t* c : target)
            current.cards.insert(current.cards.begin() + static_cast<std::ptrdiff_t>(at++),
                                 std::make_unique<Attribute_t>(*c));
    }
}

bool sameWcs(const WorldCoordinates& a, const WorldCoordinates& b) {
    return a.xrefval == b.xrefval && a.yrefval == b.yrefval && a.xrefpix == b.xrefpix && a.yrefpix == b.yrefpix &&
           a.xinc == b.xinc && a.yinc == b.yinc && a.rot == b.rot &&
           std::memcmp(a.coordtype, b.coordtype, sizeof a.coordtype) == 0;
}

} // namespace

// The cards and world coordinates before and after one step; small, so they
// stay in memory beside the pixel files. Undo and redo carry over only what
// the step itself changed.
struct CCDHistory::HeaderState {
    CCDHeader before;
    CCDHeader after;
    WorldCoordinates wcsBefore;
    WorldCoordinates wcsAfter;
    bool afterKnown = false;

    static std::unique_ptr<HeaderState> Of(const CCDFile& file) {
        auto h = std::make_unique<HeaderState>();
        if (file.header) h->before.Assign(*file.header);
        h->wcsBefore = file.wcs;
        return h;
    }
    void SetAfter(const CCDFile& file) {
        if (file.header) after.Assign(*file.header);
        wcsAfter = file.wcs;
        afterKnown = true;
    }
    void ApplyTo(CCDFile& file, Toward toward) {
        // A step whose end state was never seen (a snapshot taken outside
        // the command path) changed, as far as anyone knows, every card that
        // differs now.
        if (!afterKnown) SetAfter(file);
        const bool back = toward == Toward::Before;
        if (file.header) applyCardChange(*file.header, back ? after : before, back ? before : after);
        if (!sameWcs(wcsBefore, wcsAfter)) file.wcs = back ? wcsBefore : wcsAfter;
    }
};

QString CCDHistory::HistoryFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty()) return QString();
    return base + QStringLiteral("/history/");
}

CCDHistory::CCDHistory() {
    const QString folder = HistoryFolder();
    enabled = !folder.isEmpty() && QDir().mkpath(folder) && QFileInfo(folder).isDir();
    if (enabled) {
        undoFile = takeName(folder, undoCreated);
        redoFile = takeName(folder, redoCreated);
        enabled = !undoFile.isEmpty() && !redoFile.isEmpty();
    }
}

CCDHistory::~CCDHistory() {
    // Only files this store made are ours to delete.
    if (undoCreated && !undoFile.isEmpty()) QFile::remove(undoFile);
    if (redoCreated && !redoFile.isEmpty()) QFile::remove(redoFile);
    if (pendingCreated_ && !pendingFile_.isEmpty()) QFile::remove(pendingFile_);
}

bool CCDHistory::takePending() {
    if (!pendingFile_.isEmpty()) return true;
    const QString folder = HistoryFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) return false;
    pendingFile_ = takeName(folder, pendingCreated_);
    return !pendingFile_.isEmpty();
}

// A name whose file could not be written is not tried again: the next
// snapshot takes a fresh one.
void CCDHistory::dropPendingName() {
    if (pendingCreated_) QFile::remove(pendingFile_);
    pendingFile_.clear();
    pendingCreated_ = false;
}

bool CCDHistory::PrepareState(const CCDFile& file) {
    pending_ = false;
    failure.clear();
    if (!enabled) {
        failure = QStringLiteral("the history folder cannot be used");
        return false;
    }
    if (!file.data || !file.data->image) {
        failure = QStringLiteral("the window holds no image");
        return false;
    }
    if (!takePending()) {
        failure = QStringLiteral("no snapshot file can be made in ") + HistoryFolder();
        return false;
    }
    if (!writeGray(pendingFile_, pendingCreated_, *file.data->image, &failure)) {
        dropPendingName();
        return false;
    }
    pendingHeader_ = HeaderState::Of(file);
    pending_ = true;
    return true;
}

bool CCDHistory::PrepareColorState(const QImage& picture) {
    pending_ = false;
    failure.clear();
    if (!enabled) {
        failure = QStringLiteral("the history folder cannot be used");
        return false;
    }
    if (picture.isNull()) {
        failure = QStringLiteral("the window holds no image");
        return false;
    }
    if (!takePending()) {
        failure = QStringLiteral("no snapshot file can be made in ") + HistoryFolder();
        return false;
    }
    if (!writeColor(pendingFile_, pendingCreated_, picture, &failure)) {
        dropPendingName();
        return false;
    }
    pendingHeader_.reset();
    pending_ = true;
    return true;
}

void CCDHistory::CommitState(const CCDFile& after, QString caption) {
    if (!pending_) return;
    std::swap(undoFile, pendingFile_);
    std::swap(undoCreated, pendingCreated_);
    pending_ = false;
    undoHeader_ = std::move(pendingHeader_);
    if (undoHeader_) undoHeader_->SetAfter(after);
    redoHeader_.reset();
    undoCaption = caption;
    redoCaption.clear();
    canRedo = false;
    canUndo = true;
}

void CCDHistory::CommitColorState(QString caption) {
    if (!pending_) return;
    std::swap(undoFile, pendingFile_);
    std::swap(undoCreated, pendingCreated_);
    pending_ = false;
    undoCaption = caption;
    redoCaption.clear();
    canRedo = false;
    canUndo = true;
}

void CCDHistory::DiscardState() {
    pending_ = false;
    pendingHeader_.reset();
}

void CCDHistory::ForgetState() {
    DiscardState();
    undoHeader_.reset();
    redoHeader_.reset();
    undoCaption.clear();
    redoCaption.clear();
    canUndo = false;
    canRedo = false;
}

void CCDHistory::SaveState(CCDFile* file, QString caption) {
    if (!file) return;
    if (PrepareState(*file)) {
        CommitState(*file, caption);
        // Taken before the change: the cards it ends with are not known yet.
        undoHeader_->afterKnown = false;
    } else {
        ForgetState();
    }
}

void CCDHistory::Undo(CCDFile* file) {
    if (!enabled || !canUndo || !file || !file->data) return;
    redoCaption = undoCaption;
    undoCaption.clear();
    canUndo = false;
    canRedo = true;
    if (!file->data->image || !writeGray(redoFile, redoCreated, *file->data->image)) {
        canRedo = false; // nothing to come back to, but the undo itself still works
        redoCaption.clear();
    }
    restore(file, undoFile, canRedo ? redoFile : QString(), undoHeader_.get(), Toward::Before);
    redoHeader_ = canRedo ? std::move(undoHeader_) : nullptr;
    undoHeader_.reset();
}

void CCDHistory::Redo(CCDFile* file) {
    if (!enabled || !canRedo || !file || !file->data) return;
    undoCaption = redoCaption;
    redoCaption.clear();
    canRedo = false;
    canUndo = true;
    // The undo file holds the image the last undo restored.
    restore(file, redoFile, undoFile, redoHeader_.get(), Toward::After);
    undoHeader_ = std::move(redoHeader_);
}

void CCDHistory::restore(CCDFile* file, const QString& from, const QString& fallback, HeaderState* header,
                         Toward toward) {
    const Restore r = restoreGray(from, *file->data, fallback);
    if (r != Restore::Done) enabled = false; // a file we cannot trust ends the undo store
    if (r == Restore::Refused) return;       // the image stays as it is
    // The cards the step changed travel with the pixels, so a command that
    // dropped cards (the world coordinates of a geometric one) gets them
    // back, while cards edited since stay as they are.
    if (header && r == Restore::Done) header->ApplyTo(*file, toward);
    file->data->count = file->data->Width() * file->data->Height();
    file->UpdateHeader(true);
}

void CCDHistory::SaveColorState(QImage& picture, QString caption) {
    if (PrepareColorState(picture))
        CommitColorState(caption);
    else
        ForgetState();
}

void CCDHistory::UndoColor(QImage& picture) {
    if (!enabled || !canUndo) return;
    redoCaption = undoCaption;
    undoCaption.clear();
    canUndo = false;
    canRedo = true;
    if (picture.isNull() || !writeColor(redoFile, redoCreated, picture)) {
        canRedo = false;
        redoCaption.clear();
    }
    QImage restored;
    if (!readColor(undoFile, restored)) {
        enabled = false;
        return;
    }
    picture = std::move(restored);
}

void CCDHistory::RedoColor(QImage& picture) {
    if (!enabled || !canRedo) return;
    undoCaption = redoCaption;
    redoCaption.clear();
    canRedo = false;
    canUndo = true;
    QImage restored;
    if (!readColor(redoFile, restored)) {
        enabled = false;
        return;
    }
    picture = std::move(restored);
}
