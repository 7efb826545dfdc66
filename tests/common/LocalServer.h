// A helper process the network tests talk to: /usr/bin/python3 running a
// script on 127.0.0.1 port 0; the script prints its port as its first line.
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class LocalServer {
public:
    // Writes the script into folder and starts it; port() is 0 on failure.
    LocalServer(const QString& folder, const QString& name, const QByteArray& script, const QStringList& args = {}) {
        const QString path = folder + "/" + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(script) != script.size()) {
            ADD_FAILURE() << "cannot write " << path.toStdString();
            return;
        }
        f.close();
        process_.setProgram("/usr/bin/python3");
        process_.setArguments(QStringList{"-u", path} + args);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        if (!process_.waitForStarted(10000)) {
            ADD_FAILURE() << "python3 did not start";
            return;
        }
        while (!process_.canReadLine() && process_.state() == QProcess::Running) process_.waitForReadyRead(200);
        port_ = QString::fromUtf8(process_.readLine()).trimmed().toInt();
        if (port_ == 0) ADD_FAILURE() << "server did not start: " << process_.readAllStandardError().toStdString();
    }
    ~LocalServer() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    int port() const { return port_; }
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    QProcess process_;
    int port_ = 0;
};
