/*
 * Tests how the server's settings are read from an ini file, what defaults fill the gaps, and what
 * a save writes back, including the copy for the web service and the file modes. Each test works
 * in its own temporary folder, where init() makes a bin folder that plays the program's folder. A
 * test usually writes the ini text by hand or saves a ServerSettings, loads it again through
 * ServerSettingsFile, and compares fields. Where the layout of the file matters, such as key order
 * or dropped keys, it is read with IniFile or as plain text, so that a mistake shared by save and
 * load would still show.
 */
#include "inifile.h"
#include "serversettings.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Common;
using namespace Server;

namespace {

// Returns the text from the [Information] header to the end of the file, so that two files can be
// compared whatever stands before that header. Without the header indexOf gives -1 and mid returns
// the whole text, which then shows up in the failing comparison.
QString section(const QString &path)
{
    const QString text = TestFiles::readText(path);
    return text.mid(text.indexOf(QLatin1String("[Information]")));
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls init() before each test
// and before each row of a data-driven one. A slot ending in _data supplies the rows for the test
// of the same name, so the two names must stay in step.
class ServerSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void withoutFile();
    void readsKeys_data();
    void readsKeys();
    void roundTripOfEveryKey();
    void builtInConnectionIsKeptAsString();
    void handWrittenFileWithPasswordMadePrivate_data();
    void handWrittenFileWithPasswordMadePrivate();
    void webServiceCopy();
    void settingsPathBesideProgram();

private:
    // Owns the folder on disk: replacing or destroying the object deletes the folder with its
    // files.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_bin; // program folder with "/"
    QString m_ini;
};

void ServerSettingsTest::init()
{
    // Assigning a new folder removes the one of the previous test or row, so no settings file
    // carries over. The ini file itself is not created, which withoutFile() relies on.
    m_dir = std::make_unique<QTemporaryDir>();
    // The program's folder lies one level down so that WebServer can be its sibling inside the
    // same temporary folder, as webServiceCopy() needs.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("bin")));
    m_bin = m_dir->path() + QStringLiteral("/bin/");
    m_ini = m_bin + QStringLiteral("corvesta.ini");
}

void ServerSettingsTest::withoutFile()
{
    const ServerSettings s = ServerSettingsFile::load(m_ini, m_bin);
    QCOMPARE(s.connectionString(),
             QStringLiteral("Provider=SQLite;Data Source=%1Orvane.db").arg(m_bin));
    QVERIFY(!s.isPostgres());
    // This default holds where there is no file at all. A file that exists but lacks BackupPath
    // gives the Backup folder beside the program instead, see the first row of readsKeys_data().
    QCOMPARE(s.backupPath, QStringLiteral("./"));
    // Attachments lie in the program's folder, whichever folder the server was started from.
    QCOMPARE(s.attachmentFolder(m_bin), m_bin + QStringLiteral("多媒体/"));
    QCOMPARE(s.backupSet, QStringLiteral("0100101"));
    QVERIFY(!s.counterType && !s.autoNumber && !s.protectedLists && !s.synchronization);
    QVERIFY(!QFile::exists(m_ini)); // nothing is written until the user saves
}

// Each row gives the ini lines, the name of a field in the hash of readsKeys(), and the field's
// expected text. BIN stands for the program's folder without its trailing slash, since the
// temporary path is not known here.
void ServerSettingsTest::readsKeys_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no backup path") << "CounterType=1"
                                    << "backupPath"
                                    << "BIN/Backup/";
    // A bare drive name is not taken as a folder: the result is the program's folder, not C: with
    // a slash added.
    QTest::newRow("short backup path") << "BackupPath= C:"
                                       << "backupPath"
                                       << "BIN/";
    QTest::newRow("backup path gets slash") << "BackupPath=/srv/backup"
                                            << "backupPath"
                                            << "/srv/backup/";
    QTest::newRow("any number is true") << "Protected=2"
                                        << "protected"
                                        << "1";
    QTest::newRow("zero is false") << "Protected=0"
                                   << "protected"
                                   << "0";
    QTest::newRow("unreadable bool") << "AutoNumber=yes"
                                     << "autoNumber"
                                     << "0";
    // One character that is neither 0 nor 1 discards the whole value for the default; the readable
    // characters are not kept.
    QTest::newRow("unreadable days") << "BackupSet=01x0101"
                                     << "backupSet"
                                     << "0100101";
    // Eight characters, one more than the seven of the default, so the value is dropped rather
    // than cut to length.
    QTest::newRow("too many days") << "BackupSet=01001011"
                                   << "backupSet"
                                   << "0100101";
    // A value shorter than seven characters is kept as it stands, not padded and not replaced.
    QTest::newRow("short days") << "BackupSet=1"
                                << "backupSet"
                                << "1";
    QTest::newRow("empty connection") << "DataConnectStr="
                                      << "connection"
                                      << "Provider=SQLite;Data Source=BIN/Orvane.db";
    // The value itself holds equals signs and semicolons, so the line may be split at its first
    // equals sign alone and nothing after it may be taken for a comment.
    QTest::newRow("connection verbatim") << "DataConnectStr=Provider=SQLite;Data Source=/d/a;b=c.db"
                                         << "connection"
                                         << "Provider=SQLite;Data Source=/d/a;b=c.db";
    // 70000 is above 65535, the highest TCP port, so the default port is used.
    QTest::newRow("bad port") << "RpcPort=70000"
                              << "rpcPort"
                              << "2110";
    QTest::newRow("port") << "RpcPort=3110"
                          << "rpcPort"
                          << "3110";
    // The file names no RpcAddress, and the field stays empty.
    QTest::newRow("every interface") << "RpcPort=3110"
                                     << "rpcAddress"
                                     << "";
    QTest::newRow("listening address") << "RpcAddress= 10.1.2.3 "
                                       << "rpcAddress"
                                       << "10.1.2.3";
    QTest::newRow("section ignores case") << "[information]\nSynchronization=1"
                                          << "synchronization"
                                          << "1";
}

void ServerSettingsTest::readsKeys()
{
    QFETCH(QString, lines);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    // A row that starts with a bracket brings its own section header; the others get the standard
    // one.
    const QString text
        = lines.startsWith(QLatin1Char('[')) ? lines : QStringLiteral("[Information]\n") + lines;
    QVERIFY(TestFiles::writeText(m_ini, text + QLatin1Char('\n')));
    const ServerSettings s = ServerSettingsFile::load(m_ini, m_bin);
    const QString bin = m_bin.chopped(1);
    // With a folder ending in /bin/, BIN/Backup/ becomes a path ending in /bin/Backup/. The slash
    // was chopped off above so that it is not doubled.
    expected.replace(QLatin1String("BIN"), bin);
    const QHash<QString, QString> values{
        {"backupPath", s.backupPath},
        {"backupSet", s.backupSet},
        {"protected", s.protectedLists ? "1" : "0"},
        {"autoNumber", s.autoNumber ? "1" : "0"},
        {"synchronization", s.synchronization ? "1" : "0"},
        {"connection", s.connectionString()},
        {"rpcPort", QString::number(s.rpcPort)},
        {"rpcAddress", s.rpcAddress},
    };
    // A field name missing from the hash gives an empty string, so a row for a new field needs an
    // entry there too.
    QCOMPARE(values.value(field), expected);
}

void ServerSettingsTest::roundTripOfEveryKey()
{
    ServerSettings s = ServerSettingsFile::defaults(m_bin);
    // The password part contains a semicolon, so the string must come back whole rather than be
    // rebuilt from its parts.
    s.dataConnectStr
        = QStringLiteral("Provider=PostgreSQL;Host=db;Port=5433;Database=x;User ID=u;Password=p;q");
    s.counterType = true;
    s.autoNumber = true;
    s.protectedLists = true;
    s.synchronization = true;
    s.backupSet = QStringLiteral("1010100");
    s.backupPath = QStringLiteral("/var/backups/tintora/");
    // Values here differ from the defaults, such as 2999 against 2110, because a default coming
    // back would not tell whether the key was written and read.
    s.rpcPort = 2999;
    s.rpcAddress = QStringLiteral("192.168.1.20");
    s.maxConnectionsBeforeLogin = 100;
    s.maxConnectionsBeforeLoginPerAddress = 5;
    s.synchPeers = QStringLiteral("10.0.0.5");
    s.initialPassword = QStringLiteral("start");
    s.builtInHost = QStringLiteral("pg.local");
    s.builtInPort = 6543;
    s.builtInDatabase = QStringLiteral("Other");
    s.builtInUser = QStringLiteral("owner");
    s.builtInPassword = QStringLiteral("secret");
    s.envelopeKey = QStringLiteral("another key text");
    s.maxConnections = 10;
    s.maxConnectionsPerAddress = 3;
    s.trustedProxies = QStringLiteral("10.0.0.9");
    s.attachmentPath = QStringLiteral("/srv/tintora/att/");
    QString error;
    QVERIFY2(ServerSettingsFile::save(s, m_ini, m_bin, &error), qPrintable(error));
    // Every key written is one the start knows.
    QCOMPARE(ServerSettingsFile::startWarnings(m_ini), QStringList());
    // The mask keeps the read, write and execute bits of owner, user, group and others. Qt reports
    // the current user's rights beside the owner's, so mode 0600 shows as these four flags.
    QCOMPARE(QFile::permissions(m_ini) & 0x7777,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    const ServerSettings r = ServerSettingsFile::load(m_ini, m_bin);
    QCOMPARE(r.connectType, false);
    QCOMPARE(r.dataConnectStr, s.dataConnectStr);
    QCOMPARE(r.counterType, true);
    QCOMPARE(r.autoNumber, true);
    QCOMPARE(r.protectedLists, true);
    QCOMPARE(r.synchronization, true);
    QCOMPARE(r.backupSet, s.backupSet);
    QCOMPARE(r.backupPath, s.backupPath);
    QCOMPARE(r.rpcPort, 2999);
    QCOMPARE(r.rpcAddress, s.rpcAddress);
    QCOMPARE(r.maxConnectionsBeforeLogin, 100);
    QCOMPARE(r.maxConnectionsBeforeLoginPerAddress, 5);
    QCOMPARE(r.synchPeers, s.synchPeers);
    QCOMPARE(r.initialPassword, s.initialPassword);
    QCOMPARE(r.builtInHost, s.builtInHost);
    QCOMPARE(r.builtInPort, 6543);
    QCOMPARE(r.builtInDatabase, s.builtInDatabase);
    QCOMPARE(r.builtInUser, s.builtInUser);
    QCOMPARE(r.builtInPassword, s.builtInPassword);
    QCOMPARE(r.envelopeKey, s.envelopeKey);

    // The keys of the original file come first, in their order; settings of this port that keep
    // their defaults are not written.
    IniFile ini;
    QVERIFY(ini.load(m_ini));
    QCOMPARE(ini.keys(QStringLiteral("Information")).mid(0, 7),
             QStringList({"CounterType",
                          "Synchronization",
                          "Protected",
                          "AutoNumber",
                          "DataConnectStr",
                          "BackupSet",
                          "BackupPath"}));
    // Saving defaults over the full file must also remove the optional keys written before, which
    // leaves the seven keys listed above.
    ServerSettingsFile::save(ServerSettingsFile::defaults(m_bin), m_ini, m_bin);
    QVERIFY(ini.load(m_ini));
    QCOMPARE(ini.keys(QStringLiteral("Information")).size(), 7);
}

void ServerSettingsTest::handWrittenFileWithPasswordMadePrivate_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("secret");
    QTest::newRow("connection with password")
        << "DataConnectStr=Provider=PostgreSQL;Host=db;Database=Orvane;User ID=t;Password=pw"
        << true;
    QTest::newRow("built-in password") << "BuiltInPassword=pw" << true;
    QTest::newRow("envelope key") << "EnvelopeKey=key text" << true;
    QTest::newRow("connection without password")
        << "DataConnectStr=Provider=SQLite;Data Source=/srv/Orvane.db" << false;
}

// A settings file written by hand with a password in it is readable by everyone until the server
// reads it; then only its owner may read it. One without a secret keeps its mode.
void ServerSettingsTest::handWrittenFileWithPasswordMadePrivate()
{
    QFETCH(QString, line);
    QFETCH(bool, secret);
    QVERIFY(TestFiles::writeText(m_ini, QStringLiteral("[Information]\n") + line + u'\n'));
    const QFileDevice::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
                                          | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
    // Set explicitly, since the mode of a newly written file depends on the process's umask.
    QVERIFY(QFile::setPermissions(m_ini, open));
    // The result is not needed: the change of mode is a side effect of loading.
    ServerSettingsFile::load(m_ini, m_bin);
    QCOMPARE(QFile::permissions(m_ini),
             secret ? open & ~(QFile::ReadGroup | QFile::ReadOther) : open);
}

void ServerSettingsTest::builtInConnectionIsKeptAsString()
{
    QVERIFY(
        TestFiles::writeText(m_ini,
                             QStringLiteral("[Other]\nA=1\n[Information]\nConnectType=1\n"
                                            "DataConnectStr=Provider=SQLite;Data Source=/x.db\n")));
    const ServerSettings s = ServerSettingsFile::load(m_ini, m_bin);
    // ConnectType=1 wins over the SQLite string in the same section: the connection is built from
    // the built-in settings, here at their defaults.
    QCOMPARE(s.connectionString(),
             QStringLiteral("Provider=PostgreSQL;Host=127.0.0.1;Port=5432;Database=Orvane;User "
                            "ID=sa;Password=zqm"));
    QVERIFY(s.isPostgres());
    QVERIFY(ServerSettingsFile::save(s, m_ini, m_bin));
    IniFile ini;
    QVERIFY(ini.load(m_ini));
    // Saving turns the switch into a plain DataConnectStr, so the next load reaches the same
    // connection without ConnectType. The unrelated section must survive the save.
    QVERIFY(!ini.hasKey(QStringLiteral("Information"), QStringLiteral("ConnectType")));
    QCOMPARE(ini.value(QStringLiteral("Information"), QStringLiteral("DataConnectStr")),
             s.connectionString());
    QCOMPARE(ini.value(QStringLiteral("Other"), QStringLiteral("A")), QStringLiteral("1"));
    QCOMPARE(ServerSettingsFile::load(m_ini, m_bin).connectionString(), s.connectionString());
}

void ServerSettingsTest::webServiceCopy()
{
    const QString web = m_dir->path() + QStringLiteral("/WebServer/TintoraSvr.ini");
    ServerSettings s = ServerSettingsFile::defaults(m_bin);
    s.protectedLists = true;
    QVERIFY(ServerSettingsFile::save(s, m_ini, m_bin));
    QVERIFY(!QFile::exists(web)); // the folder is never created
    QVERIFY(!QDir(m_dir->path() + QStringLiteral("/WebServer")).exists());

    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("WebServer")));
    // An older copy with a key of its own shows that saving replaces the section instead of
    // merging into it.
    QVERIFY(TestFiles::writeText(web, QStringLiteral("[Information]\nConnectType=1\nStale=1\n")));
    s.synchronization = true;
    QVERIFY(ServerSettingsFile::save(s, m_ini, m_bin));
    // The copy names the server's attachment folder, so both programs keep attachments there.
    const QString shared = QStringLiteral("AttachmentPath=%1/\n")
                               .arg(QDir(m_bin).absoluteFilePath(QStringLiteral("多媒体")));
    QVERIFY2(section(web).contains(shared), qPrintable(section(web)));
    // Apart from the attachment line the two sections must match character for character.
    QCOMPARE(QString(section(web)).remove(shared), section(m_ini));
    QCOMPARE(ServerSettingsFile::load(web, m_dir->path() + QStringLiteral("/WebServer/"))
                 .attachmentFolder(m_dir->path() + QStringLiteral("/WebServer/")),
             ServerSettingsFile::load(m_ini, m_bin).attachmentFolder(m_bin));
    QVERIFY(section(web).contains(QLatin1String("Synchronization=1")));
    QVERIFY(!section(web).contains(QLatin1String("Stale")));
    // The copy is closed to group and others even though this connection string holds no password.
    QCOMPARE(QFile::permissions(web) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

void ServerSettingsTest::settingsPathBesideProgram()
{
    // settingsPath() takes the program's own path and adds the suffix, while webCopyPath() takes
    // its folder with the trailing slash and goes to the sibling folder.
    QCOMPARE(ServerSettingsFile::settingsPath(QStringLiteral("/opt/t/bin/corvesta")),
             QStringLiteral("/opt/t/bin/corvesta.ini"));
    QCOMPARE(ServerSettingsFile::webCopyPath(QStringLiteral("/opt/t/bin/")),
             QStringLiteral("/opt/t/WebServer/TintoraSvr.ini"));
}

// Runs without a GUI application. The moc output is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ServerSettingsTest)
#include "tst_serversettings.moc"
