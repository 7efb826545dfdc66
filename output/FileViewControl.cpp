#include "FileViewControl.h"

#include "Exception.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringDecoder>

#include <algorithm>

TFileViewControl::TFileViewControl(QWidget* parent) : QAbstractScrollArea(parent) {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setFamilies({QStringLiteral("Courier New"), mono.family()});
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPointSize(8);
    setFont(mono);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

TFileViewControl::~TFileViewControl() { Close(); }

void TFileViewControl::Open(const QString& fileName) {
    Close();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, file.errorString()).toStdString());
    bytes_ = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot read \"%1\": %2").arg(fileName, file.errorString()).toStdString());
    fileName_ = fileName;
    open_ = true;
    size_ = bytes_.size();
    data_ = size_ > 0 ? reinterpret_cast<const uchar*>(bytes_.constData()) : nullptr;
    indexLines();
    anchor_ = current_ = -1;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void TFileViewControl::Close() {
    data_ = nullptr;
    bytes_.clear();
    open_ = false;
    size_ = 0;
    starts_.clear();
    longest_ = 0;
    anchor_ = current_ = -1;
    updateScrollBars();
    viewport()->update();
}

void TFileViewControl::indexLines() {
    starts_.clear();
    longest_ = 0;
    if (!data_) return;
    starts_.push_back(0);
    qint64 column = 0;
    for (qint64 i = 0; i < size_; ++i) {
        if (data_[i] == '\n') {
            longest_ = int(std::max<qint64>(longest_, std::min<qint64>(column, MaxLineLength)));
            column = 0;
            if (i + 1 < size_) starts_.push_back(i + 1);
        } else if ((data_[i] & 0xc0) != 0x80) { // a UTF-8 continuation byte adds no column
            column += data_[i] == '\t' ? 8 - column % 8 : 1;
        }
    }
    longest_ = int(std::max<qint64>(longest_, std::min<qint64>(column, MaxLineLength)));
}

void TFileViewControl::SetHexMode(bool hex) {
    hex_ = hex;
    if (open_) indexLines();
    updateScrollBars();
    viewport()->update();
}

void TFileViewControl::SetFontSize(int points) {
    QFont f = font();
    f.setPointSize(points);
    setFont(f);
    updateScrollBars();
    viewport()->update();
}

qint64 TFileViewControl::LineCount() const {
    if (!data_) return 0;
    return hex_ ? (size_ + 15) / 16 : qint64(starts_.size());
}

QString TFileViewControl::HexLine(const uchar* bytes, int count, qint64 offset) {
    static const char digits[] = "0123456789abcdef";
    QString out = QString::number(offset, 16).rightJustified(8, u'0') + QStringLiteral(": ");
    for (int j = 0; j < 16; ++j) {
        if (j < count) {
            out += QLatin1Char(digits[bytes[j] >> 4]);
            out += QLatin1Char(digits[bytes[j] & 15]);
        } else {
            out += QStringLiteral("  ");
        }
        if (j % 2 == 1) out += u' ';
    }
    out += u' ';
    for (int j = 0; j < count; ++j) out += bytes[j] >= 0x20 && bytes[j] < 0x7f ? QChar(bytes[j]) : QChar(u'.');
    return out;
}

QString TFileViewControl::Line(qint64 index) const {
    if (index < 0 || index >= LineCount()) return {};
    if (hex_) {
        const qint64 at = index * 16;
        return HexLine(data_ + at, int(std::min<qint64>(16, size_ - at)), at);
    }
    const qint64 begin = starts_[size_t(index)];
    const qint64 end = size_t(index) + 1 < starts_.size() ? starts_[size_t(index) + 1] : size_;
    // Four bytes at most per shown character. A long line is cut back to
    // the start of a character, so the cut alone never reads as bad UTF-8.
    qint64 count = end - begin;
    if (count > 4 * MaxLineLength) {
        count = 4 * MaxLineLength;
        while (count > 0 && (data_[begin + count] & 0xc0) == 0x80) --count;
    }
    const QByteArrayView bytes(data_ + begin, count);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = utf8(bytes);
    if (utf8.hasError()) decoded = QString::fromLatin1(bytes);
    QString out;
    for (const QChar c : std::as_const(decoded)) {
        if (out.size() >= MaxLineLength) break;
        if (c == u'\n' || c == u'\r') continue;
        if (c == u'\t')
            out += QString(8 - out.size() % 8, u' ');
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += u'.';
        else
            out += c;
    }
    return out.left(MaxLineLength);
}

void TFileViewControl::SelectLines(qint64 first, qint64 last) {
    anchor_ = first;
    current_ = last;
    viewport()->update();
}

QString TFileViewControl::SelectedText() const {
    if (anchor_ < 0 || current_ < 0 || LineCount() == 0) return {};
    const qint64 a = std::clamp<qint64>(std::min(anchor_, current_), 0, LineCount() - 1);
    const qint64 b = std::clamp<qint64>(std::max(anchor_, current_), 0, LineCount() - 1);
    QStringList lines;
    for (qint64 i = a; i <= b; ++i) lines << Line(i);
    return lines.join(u'\n') + u'\n';
}

void TFileViewControl::CopyToClipboard() const {
    const QString text = SelectedText();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void TFileViewControl::updateScrollBars() {
    const QFontMetrics fm(font());
    const int rows = std::max(1, viewport()->height() / std::max(1, fm.height()));
    const qint64 lines = LineCount();
    verticalScrollBar()->setRange(0, int(std::min<qint64>(std::max<qint64>(0, lines - rows), INT_MAX)));
    verticalScrollBar()->setPageStep(rows);
    const int width = (hex_ ? 67 : longest_) * fm.horizontalAdvance(u'M');
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void TFileViewControl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

qint64 TFileViewControl::lineAt(int y) const {
    const QFontMetrics fm(font());
    return verticalScrollBar()->value() + y / std::max(1, fm.height());
}

void TFileViewControl::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().base());
    p.setFont(font());
    const QFontMetrics fm(font());
    const qint64 first = verticalScrollBar()->value();
    const int rows = viewport()->height() / std::max(1, fm.height()) + 1;
    const qint64 a = std::min(anchor_, current_), b = std::max(anchor_, current_);
    const int x = -horizontalScrollBar()->value() + 2;
    for (int r = 0; r < rows && first + r < LineCount(); ++r) {
        const qint64 line = first + r;
        const int y = r * fm.height();
        const bool selected = anchor_ >= 0 && line >= a && line <= b;
        if (selected) p.fillRect(0, y, viewport()->width(), fm.height(), palette().highlight());
        p.setPen(selected ? palette().highlightedText().color() : palette().text().color());
        p.drawText(x, y + fm.ascent(), Line(line));
    }
}

void TFileViewControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const qint64 line = lineAt(event->position().toPoint().y());
    if (line >= LineCount()) return;
    if (!(event->modifiers() & Qt::ShiftModifier) || anchor_ < 0) anchor_ = line;
    current_ = line;
    viewport()->update();
}

void TFileViewControl::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || anchor_ < 0) return;
    current_ = std::clamp<qint64>(lineAt(event->position().toPoint().y()), 0, std::max<qint64>(0, LineCount() - 1));
    viewport()->update();
}

// Copy is the view's own key: taken here before the main window's Copy
// shortcut can claim it.
bool TFileViewControl::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void TFileViewControl::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        CopyToClipboard();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}
