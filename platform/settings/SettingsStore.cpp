#include "SettingsStore.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <charconv>
#include <cstdint>
#include <limits>

namespace {

QString keyFor(const QString& section, const QString& name) {
    const QString group = SettingsStore::groupFor(section);
    return group.isEmpty() ? name : group + QLatin1Char('/') + name;
}

} // namespace

SettingsStore::SettingsStore()
    : settings_(
          std::make_unique<QSettings>(QString::fromLatin1(Organization), QString::fromLatin1(Application))) {}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::groupFor(const QString& section) {
    return section.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

bool SettingsStore::contains(const QString& section, const QString& name) const {
    return settings_->contains(keyFor(section, name));
}

std::optional<QString> SettingsStore::rawText(const QString& section, const QString& name) const {
    const QVariant v = settings_->value(keyFor(section, name));
    if (!v.isValid()) return std::nullopt;
    // An unquoted comma in a hand-edited file makes the ini reader split the
    // text into a list; put it back together rather than lose it.
    if (v.userType() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    if (!v.canConvert<QString>()) return std::nullopt;
    return v.toString();
}

QString SettingsStore::readString(const QString& section, const QString& name, const QString& def) const {
    return rawText(section, name).value_or(def);
}

int SettingsStore::readInteger(const QString& section, const QString& name, int def) const {
    const std::optional<QString> text = rawText(section, name);
    if (!text) return def;
    QByteArray digits = text->trimmed().toLatin1();
    if (digits.startsWith('+')) digits.remove(0, 1);
    if (digits.isEmpty() || digits.startsWith('+')) return def;
    std::int64_t value = 0;
    const char* first = digits.constData();
    const char* last = first + digits.size();
    const auto [end, ec] = std::from_chars(first, last, value, 10);
    if (ec != std::errc() || end != last) return def;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return def;
    return static_cast<int>(value);
}

bool SettingsStore::readBoolean(const QString& section, const QString& name, bool def) const {
    const std::optional<QString> text = rawText(section, name);
    if (!text || text->isEmpty()) return def;
    return text->startsWith(QLatin1Char('1'));
}

std::optional<QByteArray> SettingsStore::readBytes(const QString& section, const QString& name) const {
    const std::optional<QString> text = rawText(section, name);
    if (!text) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

void SettingsStore::writeString(const QString& section, const QString& name, const QString& value) {
    settings_->setValue(keyFor(section, name), value);
}

void SettingsStore::writeInteger(const QString& section, const QString& name, int value) {
    // QString::number never uses the locale, so the text is plain decimal.
    writeString(section, name, QString::number(value));
}

void SettingsStore::writeBoolean(const QString& section, const QString& name, bool value) {
    writeString(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void SettingsStore::writeBytes(const QString& section, const QString& name, const QByteArray& value) {
    writeString(section, name, QString::fromLatin1(value.toBase64()));
}

void SettingsStore::writeWindowPlacement(const QString& section, const WindowPlacement& placement) {
    writeBytes(section, QStringLiteral("Geometry"), placement.geometry);
    if (!placement.state.isEmpty()) writeBytes(section, QStringLiteral("State"), placement.state);
}

SettingsStore::WindowPlacement SettingsStore::readWindowPlacement(const QString& section) const {
    WindowPlacement placement;
    placement.geometry = readBytes(section, QStringLiteral("Geometry")).value_or(QByteArray());
    placement.state = readBytes(section, QStringLiteral("State")).value_or(QByteArray());
    return placement;
}

void SettingsStore::sync() {
    settings_->sync();
}
