// Table exports of the tool windows: an optional caption line, then one line
// per row, "caption,cells" with the cells as comma text (a cell holding a
// blank, a control character, a comma or a double quote is set in double
// quotes, inner quotes doubled; an empty cell stays empty). Every line ends with CR LF. The file is
// built in memory and written in one piece.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QTreeWidget;
class QWidget;

class TCommaTextExport {
public:
    // The comma text of the fields.
    static QString CommaText(const QStringList& fields);
    // One field as comma text puts it.
    static QString Quote(const QString& field);

    void SetCaptionLine(const QString& line) { captionLine_ = line; }
    void AddRow(const QString& caption, const QStringList& cells) { rows_.emplace_back(caption, cells); }
    // Every top-level row of a list view: column 0 is the caption.
    void AddRows(const QTreeWidget& list);

    QString Text() const;
    // Writes the text in one piece (a failed write leaves the old file);
    // throws Exception naming the file.
    void Save(const QString& fileName) const;
    // Asks for the name with the "Comma Delimited (*.csv)" save dialog and
    // saves; false when the user cancelled.
    bool SaveAs(QWidget* parent, const QString& caption = QStringLiteral("Save As")) const;

private:
    QString captionLine_;
    std::vector<std::pair<QString, QStringList>> rows_;
};
