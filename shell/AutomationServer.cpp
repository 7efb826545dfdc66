#include "AutomationServer.h"

#include "Document.h"
#include "Image_atl.h"
#include "Main.h"
#include "MessageService.h"

#include <QCloseEvent>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <dlfcn.h>

#include <limits>
#include <map>
#include <stdexcept>

const char* const TAutomationModule::WarningText =
    "There are still active COM objects in this application.  One or more clients may have references to "
    "these objects, so manually closing this application may cause those client application(s) to fail.\r\n\r\n"
    "Are you sure you want to close this application?";

namespace {

TAutomationModule* theModule = nullptr;

const QString kAppIface = QStringLiteral("Vexi_Image.IApplication");
const QString kDocsIface = QStringLiteral("Vexi_Image.IDocuments");
const QString kEnumIface = QStringLiteral("Vexi_Image.IEnumVARIANT");
const QString kDocIface = QStringLiteral("Vexi_Image.IDocument");
const QString kPropsIface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIntrospectIface = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString kErrorName = QStringLiteral("Vexi_Image.Error.Exception");
// The longest text a property takes: captions and folder names are far
// shorter; a longer one is refused, not kept.
constexpr qsizetype kMaxText = 32768;

// A refusal with one of the bus's standard error names.
class BusError : public std::runtime_error {
public:
    BusError(QDBusError::ErrorType type, const std::string& text) : std::runtime_error(text), type(type) {}
    QDBusError::ErrorType type;
};

// The integer a variant holds, of any width and sign, as long as the value
// itself fits in 64 signed bits; false for every other type (double,
// boolean, text), which the integer properties refuse.
bool integerValue(const QVariant& v, qint64* out) {
    switch (v.metaType().id()) {
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        *out = v.toLongLong();
        return true;
    case QMetaType::ULongLong:
        if (v.toULongLong() > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) return false;
        *out = static_cast<qint64>(v.toULongLong());
        return true;
    default:
        return false;
    }
}

// Extracts the interface blocks of one kind of object from the XML file.
QString interfacesOf(const QStringList& names) {
    QFile f(QStringLiteral(":/automation/vexi-image-automation.xml"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString xml = QString::fromUtf8(f.readAll());
    QString out;
    for (const QString& n : names) {
        const QString open = QStringLiteral("<interface name=\"%1\">").arg(n);
        const qsizetype from = xml.indexOf(open);
        if (from < 0) continue;
        const qsizetype to = xml.indexOf(QStringLiteral("</interface>"), from);
        out += xml.mid(from, to + 12 - from) + QLatin1Char('\n');
    }
    return out;
}

QString quotedExec(const QString& path) {
    // The bus reads the Exec line shell-like: quote the program's path so a
    // folder name with blanks or quotes is one word.
    QString p = path;
    p.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + p + QLatin1Char('"');
}

} // namespace

// ---------------------------------------------------------------- bus objects

// Every path under /Vexi_Image: the application object (one per client),
// the empty collection of the Documents class, the collections read through
// an application object and their documents.
class AutomationObjects : public QDBusVirtualObject {
public:
    explicit AutomationObjects(TAutomationModule* module) : module_(module) {}

    QString introspect(const QString& path) const override {
        const Kind k = kindOf(path, nullptr, nullptr);
        if (k == Kind::Application) return interfacesOf({kAppIface});
        if (k == Kind::Collection || k == Kind::EmptyCollection) return interfacesOf({kDocsIface, kEnumIface});
        if (k == Kind::Document) return interfacesOf({kDocIface});
        return {};
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        if (message.interface() == kIntrospectIface) return false; // Qt answers it from introspect()
        QDBusMessage reply;
        try {
            module_->clientSeen(message.service());
            reply = dispatch(message);
        } catch (const BusError& e) {
            reply = message.createErrorReply(e.type, QString::fromUtf8(e.what()));
        } catch (const EInvalidArg& e) {
            reply = message.createErrorReply(QDBusError::InvalidArgs, QString::fromUtf8(e.what()));
        } catch (const ENotImpl& e) {
            reply = message.createErrorReply(QDBusError::NotSupported, QString::fromUtf8(e.what()));
        } catch (const std::exception& e) {
            reply = message.createErrorReply(kErrorName, QString::fromUtf8(e.what()));
        }
        if (!message.isReplyRequired()) return true;
        connection.send(reply);
        return true;
    }

    void dropClient(const QString& client) {
        clients_.erase(client);
        for (auto it = collections_.begin(); it != collections_.end();)
            it = it->second.owner == client ? collections_.erase(it) : std::next(it);
    }
    int clientCount() const { return static_cast<int>(clients_.size()); }
    void addClient(const QString& client) { clients_[client]; }
    bool hasClient(const QString& client) const { return clients_.count(client) > 0; }

private:
    enum class Kind { None, Application, EmptyCollection, Collection, Document };

    struct Collection {
        QString owner;
        std::shared_ptr<TDocumentsImpl> docs;
    };
    struct Client {
        T_ApplicationImpl app;
        int collectionId = -1;
    };

    // What a path names; id and index are filled for collections and documents.
    Kind kindOf(const QString& path, int* id, int* index) const {
        if (path == QLatin1String(TAutomationModule::ApplicationPath)) return Kind::Application;
        const QString docs = QLatin1String(TAutomationModule::DocumentsPath);
        if (path == docs) return Kind::EmptyCollection;
        if (!path.startsWith(docs + QLatin1Char('/'))) return Kind::None;
        const QStringList parts = path.mid(docs.size() + 1).split(QLatin1Char('/'));
        bool ok = false;
        const int n = parts[0].toInt(&ok);
        if (!ok || parts.size() > 2) return Kind::None;
        if (id) *id = n;
        if (parts.size() == 1) return Kind::Collection;
        const int k = parts[1].toInt(&ok);
        if (!ok) return Kind::None;
        if (index) *index = k;
        return Kind::Document;
    }

    TDocumentsImpl& collection(int id, const QString& caller) {
        auto it = collections_.find(id);
        // A collection is its client's own; another client never reaches it.
        if (it == collections_.end() || it->second.owner != caller)
            throw EInvalidArg("No such collection.");
        return *it->second.docs;
    }

    QString collectionPath(int id) const {
        return QLatin1String(TAutomationModule::DocumentsPath) + QLatin1Char('/') + QString::number(id);
    }

    // A member's arguments must be of the types its interface declares.
    static void expectSignature(const QDBusMessage& m, const char* signature) {
        if (m.signature() != QLatin1String(signature))
            throw BusError(QDBusError::InvalidArgs, "Arguments of type \"" + m.signature().toStdString() +
                                                        "\" given to " + m.member().toStdString() + ", which takes \"" +
                                                        signature + "\".");
    }

    // The interfaces an object of a kind offers besides the standard ones.
    static QStringList ownInterfaces(Kind kind) {
        switch (kind) {
        case Kind::Application: return {kAppIface};
        case Kind::EmptyCollection:
        case Kind::Collection: return {kDocsIface, kEnumIface};
        case Kind::Document: return {kDocIface};
        default: return {};
        }
    }

    // The interface a method belongs to, or empty for none of this kind.
    static QString interfaceOfMethod(Kind kind, const QString& member) {
        if (kind == Kind::Application && (member == QLatin1String("Quit") || member == QLatin1String("Undo") ||
                                          member == QLatin1String("Redo")))
            return kAppIface;
        if (kind == Kind::Collection || kind == Kind::EmptyCollection) {
            if (member == QLatin1String("Item")) return kDocsIface;
            if (member == QLatin1String("Next") || member == QLatin1String("Skip") ||
                member == QLatin1String("Reset") || member == QLatin1String("Clone"))
                return kEnumIface;
        }
        return {};
    }

    QDBusMessage dispatch(const QDBusMessage& m) {
        int id = -1, index = -1;
        const Kind kind = kindOf(m.path(), &id, &index);
        const QString caller = m.service();
        const QVariantList args = m.arguments();
        const QString member = m.member();
        if (kind == Kind::None) throw BusError(QDBusError::UnknownObject, "No object at " + m.path().toStdString() + ".");
        // A call names its interface or none; a method runs only under its own.
        if (m.interface() != kPropsIface) {
            if (!m.interface().isEmpty() && !ownInterfaces(kind).contains(m.interface()))
                throw BusError(QDBusError::UnknownInterface,
                               "No interface " + m.interface().toStdString() + " at " + m.path().toStdString() + ".");
            const QString own = interfaceOfMethod(kind, member);
            if (own.isEmpty() || (!m.interface().isEmpty() && m.interface() != own))
                throw BusError(QDBusError::UnknownMethod, "No method " + member.toStdString() + " in " +
                                                              (m.interface().isEmpty() ? m.path() : m.interface())
                                                                  .toStdString() +
                                                              ".");
            static const std::map<QString, const char*> signatures = {
                {"Quit", ""}, {"Undo", ""}, {"Redo", ""}, {"Item", "v"},
                {"Next", "u"}, {"Skip", "u"}, {"Reset", ""}, {"Clone", ""}};
            expectSignature(m, signatures.at(member));
        }
        auto arg = [&](int i) -> QVariant {
            if (i >= args.size()) throw EInvalidArg("Missing argument.");
            return args[i];
        };
        auto uintArg = [&](int i) -> unsigned {
            const QVariant v = arg(i);
            if (v.metaType().id() != QMetaType::UInt && v.metaType().id() != QMetaType::Int)
                throw EInvalidArg("The count must be an integer.");
            return v.toUInt();
        };

        if (m.interface() == kPropsIface) {
            if (member == QLatin1String("Get"))
                expectSignature(m, "ss");
            else if (member == QLatin1String("GetAll"))
                expectSignature(m, "s");
            else if (member == QLatin1String("Set"))
                expectSignature(m, "ssv");
            else
                throw BusError(QDBusError::UnknownMethod, "No method " + member.toStdString() + " in " +
                                                              kPropsIface.toStdString() + ".");
            const QString iface = arg(0).toString();
            if (!ownInterfaces(kind).contains(iface))
                throw BusError(QDBusError::UnknownInterface,
                               "No interface " + iface.toStdString() + " at " + m.path().toStdString() + ".");
            if (member == QLatin1String("Get")) return m.createReply(QVariant::fromValue(QDBusVariant(get(kind, id, index, caller, iface, arg(1).toString()))));
            if (member == QLatin1String("GetAll")) {
                QVariantMap all;
                // Documents is left out: reading it fills the client's collection.
                for (const QString& p : propertyNames(kind, iface))
                    if (p != QLatin1String("Documents")) all.insert(p, get(kind, id, index, caller, iface, p));
                return m.createReply(all);
            }
            set(kind, caller, iface, arg(1).toString(), arg(2).value<QDBusVariant>().variant());
            return m.createReply();
        }

        switch (kind) {
        case Kind::Application: {
            T_ApplicationImpl& app = clients_[caller].app;
            if (member == QLatin1String("Quit")) {
                app.Quit();
                return m.createReply();
            }
            if (member == QLatin1String("Undo")) {
                app.Undo();
                return m.createReply();
            }
            if (member == QLatin1String("Redo")) {
                app.Redo();
                return m.createReply();
            }
            break;
        }
        case Kind::EmptyCollection:
        case Kind::Collection: {
            TDocumentsImpl& docs = kind == Kind::EmptyCollection ? empty_ : collection(id, caller);
            if (member == QLatin1String("Item")) {
                QVariant v = arg(0);
                if (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
                const std::size_t k = docs.Item(v);
                return m.createReply(QVariant::fromValue(
                    QDBusObjectPath(collectionPath(id) + QLatin1Char('/') + QString::number(k))));
            }
            if (member == QLatin1String("Next")) {
                QList<QDBusObjectPath> out;
                for (std::size_t k : docs.Next(uintArg(0)))
                    out << QDBusObjectPath(collectionPath(id) + QLatin1Char('/') + QString::number(k));
                return m.createReply({QVariant::fromValue(out), QVariant::fromValue(uint(out.size()))});
            }
            if (member == QLatin1String("Skip")) {
                docs.Skip(uintArg(0));
                return m.createReply();
            }
            if (member == QLatin1String("Reset")) {
                docs.Reset();
                return m.createReply();
            }
            if (member == QLatin1String("Clone")) throw ENotImpl("Clone is not implemented.");
            break;
        }
        default: break;
        }
        throw EInvalidArg("Unknown member " + member.toStdString() + " of " + m.path().toStdString() + ".");
    }

    QStringList propertyNames(Kind kind, const QString& iface) const {
        if (kind == Kind::Application && iface == kAppIface)
            return {"Application", "FullName", "Parent", "Visible", "Caption", "DefaultFilePath", "Left", "Top",
                    "Width", "Height", "BadPixelMapsPath", "Documents", "Name"};
        if ((kind == Kind::Collection || kind == Kind::EmptyCollection) && iface == kDocsIface) return {"Count"};
        if (kind == Kind::Document && iface == kDocIface) return {"Name"};
        throw BusError(QDBusError::UnknownInterface, "No interface " + iface.toStdString() + " here.");
    }

    QVariant get(Kind kind, int id, int index, const QString& caller, const QString& iface, const QString& name) {
        if (!propertyNames(kind, iface).contains(name)) throw EInvalidArg("No property " + name.toStdString() + ".");
        if (kind == Kind::Application) {
            Client& c = clients_[caller];
            T_ApplicationImpl& app = c.app;
            if (name == QLatin1String("Application") || name == QLatin1String("Parent"))
                return QVariant::fromValue(QDBusObjectPath(QLatin1String(TAutomationModule::ApplicationPath)));
            if (name == QLatin1String("FullName")) return app.FullName();
            if (name == QLatin1String("Name")) return app.Name();
            if (name == QLatin1String("Visible")) return app.Visible();
            if (name == QLatin1String("Caption")) return app.Caption();
            if (name == QLatin1String("DefaultFilePath")) return app.DefaultFilePath();
            if (name == QLatin1String("BadPixelMapsPath")) return app.BadPixelMapsPath();
            if (name == QLatin1String("Left")) return app.Left();
            if (name == QLatin1String("Top")) return app.Top();
            if (name == QLatin1String("Width")) return app.Width();
            if (name == QLatin1String("Height")) return app.Height();
            if (name == QLatin1String("Documents")) {
                std::shared_ptr<TDocumentsImpl> docs = app.Documents();
                if (c.collectionId < 0) {
                    c.collectionId = nextId_++;
                    collections_[c.collectionId] = Collection{caller, docs};
                }
                return QVariant::fromValue(QDBusObjectPath(collectionPath(c.collectionId)));
            }
        }
        if (kind == Kind::Collection || kind == Kind::EmptyCollection)
            return (kind == Kind::EmptyCollection ? empty_ : collection(id, caller)).Count();
        if (kind == Kind::Document) {
            TDocumentsImpl& docs = collection(id, caller);
            if (index < 0 || index >= docs.Count()) throw EInvalidArg("No such document.");
            return docs.Items[static_cast<std::size_t>(index)]->Name();
        }
        throw EInvalidArg("No property " + name.toStdString() + ".");
    }

    void set(Kind kind, const QString& caller, const QString& iface, const QString& name, const QVariant& v) {
        if (kind != Kind::Application || iface != kAppIface) throw EInvalidArg("The property cannot be written.");
        T_ApplicationImpl& app = clients_[caller].app;
        auto text = [&] {
            if (v.metaType().id() != QMetaType::QString) throw EInvalidArg("The value must be a string.");
            const QString t = v.toString();
            if (t.size() > kMaxText)
                throw EInvalidArg("The text of " + std::to_string(t.size()) + " characters is longer than the " +
                                  std::to_string(kMaxText) + " a property takes.");
            return t;
        };
        // Integers of any width are taken at their whole value, never cut
        // to 32 bits; doubles, booleans and text are no integers.
        auto number = [&] {
            qint64 n = 0;
            if (!integerValue(v, &n)) throw EInvalidArg("The value must be an integer.");
            if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
                throw EInvalidArg("The value " + std::to_string(n) + " is out of range.");
            return static_cast<int>(n);
        };
        if (name == QLatin1String("Visible")) {
            qint64 n = 0;
            if (v.metaType().id() == QMetaType::Bool)
                app.SetVisible(v.toBool());
            else if (integerValue(v, &n))
                app.SetVisible(n != 0);
            else
                throw EInvalidArg("The value must be a boolean.");
        } else if (name == QLatin1String("Caption")) {
            app.SetCaption(text());
        } else if (name == QLatin1String("DefaultFilePath")) {
            app.SetDefaultFilePath(text());
        } else if (name == QLatin1String("BadPixelMapsPath")) {
            app.SetBadPixelMapsPath(text());
        } else if (name == QLatin1String("Left")) {
            app.SetLeft(number());
        } else if (name == QLatin1String("Top")) {
            app.SetTop(number());
        } else if (name == QLatin1String("Width")) {
            app.SetWidth(number());
        } else if (name == QLatin1String("Height")) {
            app.SetHeight(number());
        } else {
            throw EInvalidArg("The property " + name.toStdString() + " cannot be written.");
        }
    }

    TAutomationModule* module_;
    std::map<QString, Client> clients_;
    std::map<int, Collection> collections_;
    TDocumentsImpl empty_;
    int nextId_ = 1;
};

// ---------------------------------------------------------------- module

TAutomationModule* TAutomationModule::Instance() { return theModule; }

bool TAutomationModule::FindSwitch(const QStringList& args, const QString& name) {
    for (const QString& a : args)
        if ((a.startsWith(QLatin1Char('-')) || a.startsWith(QLatin1Char('/'))) &&
            a.mid(1).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TAutomationModule::ServiceFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/dbus-1/services/");
}

void TAutomationModule::RegisterServer(const QString& programPath) {
    QDir().mkpath(ServiceFolder());
    for (const char* name : {ApplicationProgID, DocumentsProgID}) {
        QSaveFile f(ServiceFolder() + QString::fromLatin1(name) + QStringLiteral(".service"));
        if (!f.open(QIODevice::WriteOnly)) continue; // as on the other platform: not reported
        const QString text = QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2 /Automation\n")
                                 .arg(QString::fromLatin1(name), quotedExec(programPath));
        f.write(text.toUtf8());
        f.commit();
    }
}

void TAutomationModule::UnregisterServer() {
    for (const char* name : {ApplicationProgID, DocumentsProgID})
        QFile::remove(ServiceFolder() + QString::fromLatin1(name) + QStringLiteral(".service"));
}

TAutomationModule::StartMode TAutomationModule::ProcessCommandLine(const QStringList& args,
                                                                   const QString& programPath) {
    if (FindSwitch(args, QStringLiteral("REGSERVER"))) {
        RegisterServer(programPath);
        return StartMode::Exit;
    }
    if (FindSwitch(args, QStringLiteral("UNREGSERVER"))) {
        UnregisterServer();
        return StartMode::Exit;
    }
    if (!FindSwitch(args, QStringLiteral("AUTOMATION")) && !FindSwitch(args, QStringLiteral("EMBEDDING")))
        RegisterServer(programPath);
    return StartMode::Run;
}

TAutomationModule::TAutomationModule(QObject* parent) : QObject(parent), bus_(QStringLiteral("none")) {
    objects_ = std::make_unique<AutomationObjects>(this);
}

TAutomationModule::~TAutomationModule() {
    if (started_) {
        bus_.unregisterObject(QStringLiteral("/Vexi_Image"), QDBusConnection::UnregisterTree);
        bus_.unregisterService(QString::fromLatin1(ApplicationProgID));
        bus_.unregisterService(QString::fromLatin1(DocumentsProgID));
    }
    if (theModule == this) theModule = nullptr;
}

namespace {

// libdbus stops reading a connection while more than 63 MiB of received
// messages are alive, and through Qt it never starts again: one call with a
// large text silenced the server for good. The limit is raised above the
// largest message the protocol allows (128 MiB), so every message is read
// and then refused by its size.
void acceptLargestMessages(const QDBusConnection& bus) {
    void* connection = bus.internalPointer();
    void* library = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_NOLOAD);
    if (!connection || !library) return;
    using SetSize = void (*)(void*, long);
    if (auto set = reinterpret_cast<SetSize>(dlsym(library, "dbus_connection_set_max_received_size")))
        set(connection, 512L << 20);
    dlclose(library);
}

} // namespace

bool TAutomationModule::Start(TMainForm& main, const QStringList& args, const QDBusConnection& bus) {
    main_ = &main;
    mainObject_ = &main;
    bus_ = bus;
    acceptLargestMessages(bus_);
    automation_ = FindSwitch(args, QStringLiteral("AUTOMATION"));
    theModule = this;
    main.installEventFilter(this);
    if (!bus_.isConnected()) return false;
    // One object tree for both names; the bus hands each call to it.
    started_ = bus_.registerVirtualObject(QStringLiteral("/Vexi_Image"), objects_.get(), QDBusConnection::SubPath);
    bus_.registerService(QString::fromLatin1(ApplicationProgID));
    bus_.registerService(QString::fromLatin1(DocumentsProgID));
    watcher_ = new QDBusServiceWatcher(this);
    watcher_->setConnection(bus_);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &TAutomationModule::clientGone);
    return started_;
}

int TAutomationModule::LockCount() const { return objects_->clientCount(); }

void TAutomationModule::clientSeen(const QString& uniqueName) {
    if (uniqueName.isEmpty() || objects_->hasClient(uniqueName)) return;
    objects_->addClient(uniqueName);
    watcher_->addWatchedService(uniqueName);
    // A client that left between its call and the watch is dropped at once.
    if (!bus_.interface()->isServiceRegistered(uniqueName).value()) clientGone(uniqueName);
}

void TAutomationModule::clientGone(const QString& uniqueName) {
    if (!objects_->hasClient(uniqueName)) return;
    objects_->dropClient(uniqueName);
    watcher_->removeWatchedService(uniqueName);
    // Started by the bus for its clients: the last one's leaving ends the
    // program, through the normal close so no image is lost unasked.
    if (objects_->clientCount() == 0 && automation_ && main_) {
        QTimer::singleShot(0, this, [m = main_] {
            if (m) m->close();
        });
    }
}

bool TAutomationModule::eventFilter(QObject* watched, QEvent* event) {
    // Compared as plain QObject pointers: events still reach the filter
    // while the frame is being destroyed, when converting its QPointer to
    // the frame's own type is a cast to a type the object no longer has.
    if (watched == mainObject_ && event->type() == QEvent::Close && LockCount() > 0) {
        const auto answer =
            MessageService::question(nullptr, QString::fromLatin1(WarningText), QStringLiteral("COM Server Warning"),
                                     MessageService::Buttons::YesNo, MessageService::Icon::Warning,
                                     MessageService::Answer::No); // Enter must not end the program under its clients
        if (answer != MessageService::Answer::Yes) {
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
