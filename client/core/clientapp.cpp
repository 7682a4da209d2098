/*
 * Holds the start and end of a client run: paths beside the program, the settings file and the log
 * file. The table Keys ties each setting to a member of the shared clientState(), and loadSettings
 * and saveSettings both walk it. startUp has to run first, because the file paths derive from the
 * program path it stores. Log lines gather in memory and are written by shutDown.
 */
#include "clientapp.h"

#include "clientstate.h"
#include "clientutil.h"
#include "envelope.h"
#include "inifile.h"
#include "numbertext.h"
#include "transport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Common;

namespace Client {

namespace {

const QString Section = QStringLiteral("information");

// One key of the settings file: its name, the state member it fills (exactly one of the three)
// and the value it takes when the file exists but lacks the key.
struct SettingKey
{
    const char *name;
    QString ClientState::*text = nullptr;
    bool ClientState::*flag = nullptr;
    int ClientState::*number = nullptr;
    const char *fallback = "";
};

// A new row is enough to have a setting both read and written. Names are read as Latin-1 and
// fallbacks as UTF-8, and the fallback of a flag or number has to be an integer text.
const SettingKey Keys[] = {
    {"LastUser", &ClientState::lastUser, nullptr, nullptr, "system"},
    {"RemoteComputer", &ClientState::remoteComputer, nullptr, nullptr, "127.0.0.1"},
    {"SkinPath", &ClientState::skinPath, nullptr, nullptr, "skins/green/"},
    {"DefaultStorge", &ClientState::defaultStorge, nullptr, nullptr, "主仓库"},
    {"ShowStock", nullptr, &ClientState::showStock, nullptr, "0"},
    {"HintPrice", nullptr, &ClientState::hintPrice, nullptr, "0"},
    {"SCPFCWTS", nullptr, &ClientState::scpfcwts, nullptr, "0"},
    {"AutoCustumer", nullptr, &ClientState::autoCustumer, nullptr, "0"},
    {"CustomNumber", nullptr, &ClientState::customNumber, nullptr, "0"},
    {"CustomOrder", nullptr, &ClientState::customOrder, nullptr, "0"},
    {"UpdateQuote", nullptr, &ClientState::updateQuote, nullptr, "0"},
    {"CheckDate", nullptr, &ClientState::checkDate, nullptr, "0"},
    {"SocketConnect", nullptr, nullptr, &ClientState::socketConnect, "0"},
    {"RemotePort", nullptr, nullptr, &ClientState::remotePort, "211"},
    {"QueryDay", nullptr, nullptr, &ClientState::queryDay, "1"},
    {"Finished", nullptr, nullptr, &ClientState::finished, "1000"},
    {"ProductButton", nullptr, &ClientState::productButton, nullptr, "0"},
    {"CheckFinished", nullptr, &ClientState::checkFinished, nullptr, "1"},
};

} // namespace

namespace ClientApp {

QString versionText()
{
    return QStringLiteral("7.5");
}

QString applicationTitle()
{
    return QStringLiteral("岚泽色粉管理软件V") + versionText();
}

void startUp(const QString &exePath)
{
    ClientUtil::setAllocatorThresholds();
    // Must come before settingsFilePath(), which would otherwise point to palvora.ini in the
    // current folder.
    clientState().exeName = exePath;
    loadSettings(settingsFilePath());
}

void shutDown()
{
    Transport::release();
    saveSettings(settingsFilePath());
    // Written last, so that lines added to the log list by the steps before still get into the
    // file.
    writeLogFile(logFilePath());
}

QString programDir()
{
    const QString exe = clientState().exeName;
    if (exe.isEmpty())
        return QDir::currentPath() + QLatin1Char('/');
    // For /opt/app/client the result is /opt/app/; the callers append a file name without adding a
    // separator.
    return QFileInfo(exe).absolutePath() + QLatin1Char('/');
}

namespace {

// The program's file name without its extension ("palvora" before startUp).
QString programBaseName()
{
    const QFileInfo exe(clientState().exeName);
    // completeBaseName cuts only the last extension: client.v2.exe gives client.v2, and so
    // client.v2.ini.
    return exe.fileName().isEmpty() ? QStringLiteral("palvora") : exe.completeBaseName();
}

} // namespace

QString settingsFilePath()
{
    return programDir() + programBaseName() + QStringLiteral(".ini");
}

QString logFilePath()
{
    return programDir() + programBaseName() + QStringLiteral(".log");
}

bool loadSettings(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    IniFile ini;
    if (!ini.load(path))
        return false;
    ClientState &state = clientState();
    for (const SettingKey &key : Keys) {
        const QString fallback = QString::fromUtf8(key.fallback);
        const QString name = QString::fromLatin1(key.name);
        // Asks for the key rather than for a value, since a key that is present but empty counts
        // as set: a text setting then stays empty instead of taking its fallback.
        if (!ini.hasKey(Section, name)) {
            if (key.text)
                state.*key.text = fallback;
            else if (key.flag)
                state.*key.flag = fallback != QLatin1String("0");
            else
                state.*key.number = fallback.toInt();
            continue;
        }
        const QString value = ini.value(Section, name);
        if (key.text)
            state.*key.text = value;
        else if (key.flag)
            state.*key.flag = NumberText::toIntDef(value.trimmed(), fallback.toInt()) != 0;
        else
            state.*key.number = NumberText::toIntDef(value.trimmed(), fallback.toInt());
    }
    // Handled outside the table because it is saved only under a condition. The state keeps the
    // text as read, while Envelope gets the default when it is empty; saveSettings relies on that
    // difference.
    state.envelopeKey = ini.value(Section, QStringLiteral("EnvelopeKey"));
    Envelope::setKeyText(state.envelopeKey.isEmpty() ? Envelope::defaultKeyText()
                                                     : state.envelopeKey);
    return true;
}

bool saveSettings(const QString &path)
{
    IniFile ini;
    // The present file is read first so that its other sections are written back along with the
    // new one.
    if (QFileInfo(path).isFile())
        ini.load(path);
    // Also removes keys that are not in the table, so an EnvelopeKey that no longer applies does
    // not linger in the file.
    ini.eraseSection(Section);
    const ClientState &state = clientState();
    for (const SettingKey &key : Keys) {
        QString value;
        if (key.text)
            value = state.*key.text;
        else if (key.flag)
            value = state.*key.flag ? QStringLiteral("1") : QStringLiteral("0");
        else
            value = QString::number(state.*key.number);
        ini.setValue(Section, QString::fromLatin1(key.name), value);
    }
    // The envelope key is kept only when it was set, in a file that only its owner reads.
    const bool ownKey
        = !state.envelopeKey.isEmpty() && state.envelopeKey != Envelope::defaultKeyText();
    if (ownKey)
        ini.setValue(Section, QStringLiteral("EnvelopeKey"), state.envelopeKey);
    return ini.save(path, ownKey);
}

void appendLog(const QString &text)
{
    // The text stays in memory until writeLogFile runs; a run that ends without shutDown leaves no
    // trace of it on disk.
    clientState().logList.append(text);
}

bool writeLogFile(const QString &path)
{
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // leaves the previous log in place. The results of write() need no check, because commit()
    // answers false after a write error.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QString &line : std::as_const(clientState().logList))
        file.write(line.toUtf8() + '\n');
    return file.commit();
}

} // namespace ClientApp

} // namespace Client
