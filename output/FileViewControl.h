// A read-only view of any file, as a hex dump (xxd's layout: offset, sixteen
// bytes in pairs, their characters) or as text with tabs expanded to eight
// columns and control characters shown as dots, UTF-8 decoded (a line that is
// not UTF-8 shows as Latin-1). The file is read whole when opened, never
// mapped: another program may rewrite or shrink it while it is shown. Lines
// are made when painted; whole lines are selected and copied.
#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class TFileViewControl : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int MaxLineLength = 1024;

    explicit TFileViewControl(QWidget* parent = nullptr);
    ~TFileViewControl() override;

    // Throws Exception when the file cannot be read.
    void Open(const QString& fileName);
    void Close();
    bool IsOpen() const { return open_; }
    QString FileName() const { return fileName_; }

    void SetHexMode(bool hex);
    bool HexMode() const { return hex_; }
    void SetFontSize(int points);

    qint64 LineCount() const;
    // The printable text of a line in the current mode (at most 1024 characters).
    QString Line(qint64 index) const;
    static QString HexLine(const uchar* bytes, int count, qint64 offset);

    void SelectLines(qint64 first, qint64 last);
    void SelectAll() { SelectLines(0, LineCount() - 1); }
    QString SelectedText() const;
    void CopyToClipboard() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void indexLines();
    void updateScrollBars();
    qint64 lineAt(int y) const;

    QString fileName_;
    bool open_ = false;
    QByteArray bytes_;
    const uchar* data_ = nullptr; // into bytes_
    qint64 size_ = 0;
    bool hex_ = true;
    std::vector<qint64> starts_; // text mode: where each line begins
    int longest_ = 0;
    qint64 anchor_ = -1, current_ = -1;
};
