/*
 * Runs the client settings through load, save, start-up and shut-down on a real ini file in a
 * temporary folder, and checks both the client state in memory and the text left on disk. The
 * state is shared by the whole process, so init() resets it and removes the ini file before each
 * test. Saved values are mostly read back through IniFile instead of loadSettings, so that a
 * mistake made alike in loading and saving does not cancel itself out. The last tests cover the
 * program's own paths, its log and an exception thrown inside an event handler.
 */
#include "clientapp.h"
#include "clientapplication.h"
#include "clientstate.h"
#include "envelope.h"
#include "inifile.h"
#include "testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace Common;
using namespace Client;

namespace {

// Compared as a whole list, so a key that is added, dropped, moved or respelled fails the tests.
// The spellings are those used in the file: correcting "DefaultStorge" here would no longer match
// what is saved. EnvelopeKey is left out because it is written only when the file had set one.
const QStringList KeyOrder = {"LastUser",
                              "RemoteComputer",
                              "SkinPath",
                              "DefaultStorge",
                              "ShowStock",
                              "HintPrice",
                              "SCPFCWTS",
                              "AutoCustumer",
                              "CustomNumber",
                              "CustomOrder",
                              "UpdateQuote",
                              "CheckDate",
                              "SocketConnect",
                              "RemotePort",
                              "QueryDay",
                              "Finished",
                              "ProductButton",
                              "CheckFinished"};

// Reads the saved file back as key -> value of section "information", checking the key order.
QMap<QString, QString> savedSection(const QString &path)
{
    IniFile ini;
    // A failed load shows only as an empty map. A check that a key is absent or empty would then
    // pass too, so callers first verify that saveSettings returned true.
    if (!ini.load(path))
        return {};
    QMap<QString, QString> values;
    for (const QString &key : ini.keys("information"))
        values.insert(key, ini.value("information", key));
    return values;
}

// Throws on QEvent::User alone and hands other events to QObject. The exception leaves through the
// application's notify(), the place where an application class can catch it.
class ThrowingObject : public QObject
{
public:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("连接已断开");
        return QObject::event(event);
    }
};

} // namespace

class TestClientSettings : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before each test function and each data row, so no row sees values loaded
    // by the one before.
    void init()
    {
        resetClientState();
        QVERIFY(m_dir.isValid());
        // The base name matches the program path "palvora" given to startUp() below, so
        // settingsFilePath() must lead to this same file.
        m_ini = m_dir.filePath("palvora.ini");
        QFile::remove(m_ini);
    }

    // First start: no file, nothing read, the start values stand; the exit writes all keys.
    void withoutFileStartValuesStandAndExitWritesEveryKey()
    {
        // A missing file returns false and must leave the state as reset: the user stays empty
        // here, whereas an existing file without the key gives "system".
        QVERIFY(!ClientApp::loadSettings(m_ini));
        const ClientState &state = clientState();
        QCOMPARE(state.lastUser, QString());
        QCOMPARE(state.defaultStorge, QString());
        QCOMPARE(state.remoteComputer, QString("127.0.0.1"));
        QCOMPARE(state.socketConnect, 0);
        QCOMPARE(state.checkFinished, true);

        clientState().lastUser = "张三";
        QVERIFY(ClientApp::saveSettings(m_ini));
        IniFile ini;
        QVERIFY(ini.load(m_ini));
        QCOMPARE(ini.keys("information"), KeyOrder);
        const auto saved = savedSection(m_ini);
        QCOMPARE(saved.value("LastUser"), QString("张三"));
        QCOMPARE(saved.value("RemotePort"), QString("211"));
        QCOMPARE(saved.value("Finished"), QString("1000"));
        QCOMPARE(saved.value("CheckFinished"), QString("1"));
        QCOMPARE(saved.value("ShowStock"), QString("0"));
        QCOMPARE(saved.value("SkinPath"), QString("skins/green/"));
    }

    // A section without the keys gives the file defaults ("system", "主仓库"); a hand-added key
    // is gone after the rewrite, other sections stay.
    void fileWithoutKeysGivesFileDefaults()
    {
        // The C++ literal puts a\b on disk. The semicolon and the backslash must come back
        // unchanged, which a reader treating them as comment or escape signs would not manage.
        QVERIFY(TestFiles::write(m_ini, "[other]\nKeep=yes;a\\b\n[information]\nHandAdded=1\n"));
        QVERIFY(ClientApp::loadSettings(m_ini));
        QCOMPARE(clientState().lastUser, QString("system"));
        QCOMPARE(clientState().defaultStorge, QString("主仓库"));
        QCOMPARE(clientState().remoteComputer, QString("127.0.0.1"));
        QCOMPARE(clientState().queryDay, 1);

        QVERIFY(ClientApp::saveSettings(m_ini));
        IniFile ini;
        QVERIFY(ini.load(m_ini));
        QCOMPARE(ini.keys("information"), KeyOrder);
        QVERIFY(!ini.hasKey("information", "HandAdded"));
        QCOMPARE(ini.value("other", "Keep"), QString("yes;a\\b"));
    }

    // One key in the file; after load and save the key holds the value read.
    void valuesAsRead_data()
    {
        // The column "value" is the text put into the file, "saved" the text expected after load
        // and save. Where they differ, the value was normalised or replaced by the key's default.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("saved");
        QTest::newRow("mode 1") << "SocketConnect"
                                << "1"
                                << "1";
        QTest::newRow("mode not a number") << "SocketConnect"
                                           << "abc"
                                           << "0";
        QTest::newRow("days not a number") << "QueryDay"
                                           << "x7"
                                           << "1";
        QTest::newRow("days blank") << "QueryDay"
                                    << ""
                                    << "1";
        // The number is not cut down to 12: text that is not a whole number is dropped entirely
        // and the default 1000 is used.
        QTest::newRow("portion with fraction") << "Finished"
                                               << "12.5"
                                               << "1000";
        QTest::newRow("portion") << "Finished"
                                 << "500"
                                 << "500";
        QTest::newRow("flag 2 is on") << "ShowStock"
                                      << "2"
                                      << "1";
        QTest::newRow("flag 0 is off") << "CheckFinished"
                                       << "0"
                                       << "0";
        // Text that is no number leaves a flag at its own default, so "yes" gives 1 here because
        // CheckFinished starts on, while "true" gives 0 for HintPrice, which starts off.
        QTest::newRow("flag text keeps default on") << "CheckFinished"
                                                    << "yes"
                                                    << "1";
        QTest::newRow("flag text keeps default off") << "HintPrice"
                                                     << "true"
                                                     << "0";
        // A key that is present but empty differs from a missing one, which would give "system".
        QTest::newRow("empty user stays empty") << "LastUser"
                                                << ""
                                                << "";
        QTest::newRow("host with port") << "RemoteComputer"
                                        << "10.0.0.5:2110"
                                        << "10.0.0.5:2110";
        QTest::newRow("old skin path verbatim") << "SkinPath"
                                                << "skins\\blue\\"
                                                << "skins\\blue\\";
    }

    void valuesAsRead()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, saved);
        // The section is written as "Information" but read back as "information", so the rows also
        // need section names to match regardless of case. Otherwise "mode 1" would load the
        // default and save 0.
        QVERIFY(
            TestFiles::write(m_ini, QString("[Information]\n%1=%2\n").arg(key, value).toUtf8()));
        QVERIFY(ClientApp::loadSettings(m_ini));
        QVERIFY(ClientApp::saveSettings(m_ini));
        QCOMPARE(savedSection(m_ini).value(key), saved);
    }

    void everyKeySurvivesARoundTrip()
    {
        // The values differ from the defaults seen above, such as port 300 against 211 and 250
        // against 1000, so a key skipped by either direction shows up after the reset.
        ClientState &state = clientState();
        state.lastUser = "李四";
        state.remoteComputer = "server.local";
        state.skinPath = "skins/blue/";
        state.defaultStorge = "二号仓";
        state.showStock = state.hintPrice = state.scpfcwts = state.autoCustumer = true;
        state.customNumber = state.customOrder = state.updateQuote = state.checkDate = true;
        state.socketConnect = 1;
        state.remotePort = 300;
        state.queryDay = 30;
        state.finished = 250;
        state.productButton = true;
        state.checkFinished = false;
        // A copy is needed, because state refers to the shared object that the reset and the load
        // below change. Through a reference the comparisons would have the loaded values on both
        // sides.
        const ClientState before = state;
        QVERIFY(ClientApp::saveSettings(m_ini));
        resetClientState();
        QVERIFY(ClientApp::loadSettings(m_ini));
        const ClientState &after = clientState();
        QCOMPARE(after.lastUser, before.lastUser);
        QCOMPARE(after.remoteComputer, before.remoteComputer);
        QCOMPARE(after.skinPath, before.skinPath);
        QCOMPARE(after.defaultStorge, before.defaultStorge);
        QVERIFY(after.showStock && after.hintPrice && after.scpfcwts && after.autoCustumer);
        QVERIFY(after.customNumber && after.customOrder && after.updateQuote && after.checkDate);
        QCOMPARE(after.socketConnect, 1);
        QCOMPARE(after.remotePort, 300);
        QCOMPARE(after.queryDay, 30);
        QCOMPARE(after.finished, 250);
        QVERIFY(after.productButton);
        QVERIFY(!after.checkFinished);
    }

    // An envelope key of the file is used and kept, in a file that only its owner reads; the
    // built-in key is never written.
    void envelopeKeyIsKeptOnlyWhenSet()
    {
        QVERIFY(TestFiles::write(m_ini, "[information]\nEnvelopeKey=OtherKey-{1234}\n"));
        QVERIFY(ClientApp::loadSettings(m_ini));
        QCOMPARE(Envelope::keyText(), QString("OtherKey-{1234}"));
        QVERIFY(ClientApp::saveSettings(m_ini));
        QCOMPARE(savedSection(m_ini).value("EnvelopeKey"), QString("OtherKey-{1234}"));
        // Only the read bits of group and others are masked out and must be empty; the owner's
        // bits do not matter here.
        QCOMPARE(QFile(m_ini).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());

        // The other key is still in use at this point. Loading a file without one must bring back
        // the default, or the next save would write the old key again.
        QVERIFY(TestFiles::write(m_ini, "[information]\nLastUser=a\n"));
        QVERIFY(ClientApp::loadSettings(m_ini));
        QCOMPARE(Envelope::keyText(), Envelope::defaultKeyText());
        QVERIFY(ClientApp::saveSettings(m_ini));
        QVERIFY(!savedSection(m_ini).contains("EnvelopeKey"));
    }

    // Start-up reads the file beside the program; shut-down rewrites it and writes the program's
    // own log (also when no error was logged), leaving the server's "system.log" in the same
    // folder alone.
    void startUpAndShutDownUseTheProgramFolder()
    {
        QVERIFY(TestFiles::write(m_ini, "[information]\nLastUser=王五\n"));
        QVERIFY(TestFiles::write(m_dir.filePath("palvora.log"), "old\n"));
        QVERIFY(TestFiles::write(m_dir.filePath("system.log"), "server\n"));
        // The program path has no extension; the settings and log paths are expected to be that
        // path with ".ini" and ".log" added.
        ClientApp::startUp(m_dir.filePath("palvora"));
        QCOMPARE(ClientApp::settingsFilePath(), m_ini);
        QCOMPARE(ClientApp::logFilePath(), m_dir.filePath("palvora.log"));
        QCOMPARE(clientState().lastUser, QString("王五"));
        ClientApp::shutDown();
        // The size equals the key list exactly, so no EnvelopeKey was added. The log must be empty
        // afterwards, which shows that "old" was replaced and not appended to.
        QCOMPARE(savedSection(m_ini).size(), KeyOrder.size());
        QFile log(m_dir.filePath("palvora.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll(), QByteArray());
        QFile server(m_dir.filePath("system.log"));
        QVERIFY(server.open(QIODevice::ReadOnly));
        QCOMPARE(server.readAll(), QByteArray("server\n"));
    }

    // An error escaping an event handler is logged, never shown, and reaches the log file.
    void errorsOfEventHandlersReachTheLog()
    {
        ClientApp::startUp(m_dir.filePath("palvora"));
        ThrowingObject object;
        QEvent event(QEvent::User);
        // sendEvent runs the handler before it returns, so the log entry can be checked on the
        // next line. The exact list comparison relies on init() having emptied the log list.
        QCoreApplication::sendEvent(&object, &event);
        QCOMPARE(clientState().logList, QStringList{"连接已断开"});
        ClientApp::shutDown();
        QFile log(m_dir.filePath("palvora.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(log.readAll()), QString("连接已断开\n"));
    }

private:
    // Lives as long as the test object, so log files stay between tests; only the ini file is
    // removed by init().
    QTemporaryDir m_dir;
    QString m_ini;
};

// Written out instead of QTEST_MAIN because the application object must be a ClientApplication: a
// stock one does not catch the exception that ThrowingObject lets out of its handler. It has to
// exist before the tests run.
int main(int argc, char **argv)
{
    ClientApplication app(argc, argv);
    TestClientSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clientsettings.moc"
