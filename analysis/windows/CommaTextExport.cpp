#include "CommaTextExport.h"
#include "AtomicFile.h"

#include "Exception.h"
#include "FileDialogService.h"

#include <QFile>
#include <QTreeWidget>

QString TCommaTextExport::Quote(const QString& field) {
    bool quote = false; // an empty field stays empty
    for (QChar c : field)
        if (c.unicode() <= u' ' || c == u',' || c == u'"') {
            quote = true;
            break;
        }
    if (!quote) return field;
    QString out = QStringLiteral("\"");
    for (QChar c : field) {
        if (c == u'"') out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

QString TCommaTextExport::CommaText(const QStringList& fields) {
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& f : fields) quoted << Quote(f);
    return quoted.join(u',');
}

void TCommaTextExport::AddRows(const QTreeWidget& list) {
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list.topLevelItem(i);
        QStringList cells;
        for (int c = 1; c < list.columnCount(); ++c) cells << item->text(c);
        AddRow(item->text(0), cells);
    }
}

QString TCommaTextExport::Text() const {
    QString out;
    if (!captionLine_.isEmpty()) out += captionLine_ + QStringLiteral("\r\n");
    for (const auto& [caption, cells] : rows_) {
        // The caption stays as it is unless it would split the line.
        const bool breaks = caption.contains(u',') || caption.contains(u'"') || caption.contains(u'\r') ||
                            caption.contains(u'\n');
        out += (breaks ? Quote(caption) : caption) + u',' + CommaText(cells) + QStringLiteral("\r\n");
    }
    return out;
}

void TCommaTextExport::Save(const QString& fileName) const {
    const QByteArray bytes = Text().toUtf8();
    AtomicFile::WriteAll(QFile::encodeName(fileName).toStdString(), bytes.constData(),
                         static_cast<std::size_t>(bytes.size()));
}

bool TCommaTextExport::SaveAs(QWidget* parent, const QString& caption) const {
    FileDialogService::Request request;
    request.kind = FileDialogService::Kind::SaveFile;
    request.caption = caption;
    request.filters = {QStringLiteral("Comma Delimited (*.csv)")};
    request.defaultSuffix = QStringLiteral("csv");
    const FileDialogService::Result result = FileDialogService::run(parent, request);
    if (!result.accepted || result.file().isEmpty()) return false;
    Save(result.file());
    return true;
}
