/*
 * Gives client tests a real server to talk to, direct access to its database, and checks on the
 * windows they open. A session first gets a fresh database and a server process; each later
 * connect closes the old connection, points the transport at that server, logs in, and seeds the
 * database if that has not succeeded yet. The SQL helpers go around the server with a connection
 * of their own. The transport host and clientState() are shared by the whole program, so one
 * session at a time is the current one.
 */
#include "clientsession.h"

#include "clientapp.h"
#include "clientstate.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "forms/shareddata.h"
#include "models/othermodel.h"
#include "paramdoc.h"
#include "testdatabase.h"
#include "transport.h"
#include "widgets/numberbox.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

using namespace Common;
using namespace Client;

namespace {

// Logs in as "system" on the host the transport points at, so the host must be set before. The
// token, price right and user name are written here only after a successful login.
bool login()
{
    // Remembering the length limits the warning to what this attempt logged: with 3 entries before
    // and 1 added, mid(3) prints the new one alone.
    const qsizetype logged = clientState().logList.size();
    OtherModel model;
    model.connect();
    QString reply;
    if (!model.connected()
        || !model.login(QStringLiteral("system"), QStringLiteral("system"), reply)) {
        // A connection that failed leaves no reply, only its text in the program's log.
        qWarning() << "login failed:" << reply << clientState().logList.mid(logged);
        return false;
    }
    clientState().sessionToken = ParamDoc::getParam(reply, QStringLiteral("sToken"));
    clientState().priceRight = true;
    clientState().lastUser = QStringLiteral("system");
    return true;
}

// Opens the database of an ADO-style connection string under the given connection name.
QSqlDatabase openSeed(const QString &connection, const QString &name)
{
    // Keys are stored in lower case, so "Data Source=x" and "data source=x" are both found under
    // "data source".
    QHash<QString, QString> keys;
    for (const QString &part : connection.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = int(part.indexOf(QLatin1Char('=')));
        // Parts without a key are skipped. Only the first equals sign splits, so a value may
        // contain more of them.
        if (eq > 0)
            keys.insert(part.left(eq).trimmed().toLower(), part.mid(eq + 1).trimmed());
    }
    // A string without a provider compares unequal and is opened as SQLite.
    const bool postgres = keys.value(QStringLiteral("provider"))
                              .compare(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive)
                          == 0;
    QSqlDatabase db = QSqlDatabase::addDatabase(
        postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
    if (postgres) {
        db.setHostName(keys.value(QStringLiteral("host")));
        db.setPort(keys.value(QStringLiteral("port"), QStringLiteral("5432")).toInt());
        db.setDatabaseName(keys.value(QStringLiteral("database")));
        db.setUserName(keys.value(QStringLiteral("user id")));
        db.setPassword(keys.value(QStringLiteral("password")));
    } else {
        db.setDatabaseName(keys.value(QStringLiteral("data source")));
    }
    // The server works on the same database, so a SQLite statement waits up to 5 seconds for a
    // lock instead of failing at once. A failed open is not reported here; it shows up when the
    // caller's query fails.
    if (db.open() && !postgres)
        QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    return db;
}

// Runs one statement on its own short-lived connection and hands the executed query to read.
bool withQuery(const QString &connection,
               const QString &sql,
               const QVariantList &values,
               const std::function<void(QSqlQuery &)> &read)
{
    // The connection name is fixed, so read must not start another withQuery: that would replace
    // the connection it is reading from. It must also copy what it needs, since the query ends
    // with the inner block.
    bool ok = false;
    {
        // The database handle and the query live in this inner block because removeDatabase()
        // expects no user of the connection to be left; Qt warns otherwise.
        QSqlDatabase db = openSeed(connection, QStringLiteral("fixture"));
        QSqlQuery query(db);
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        ok = query.exec();
        if (ok)
            read(query);
        else
            qWarning() << sql << query.lastError().text();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return ok;
}

} // namespace

namespace Fixture {

bool serverBuilt()
{
    return QFile::exists(ServerProcess::binDir() + QStringLiteral("/corvesta"));
}

void startClient(const std::function<void()> &registerScreens)
{
    // Set before startUp, so that standard locations looked up from then on are the test folders
    // and not the user's own.
    QStandardPaths::setTestModeEnabled(true);
    // The program folder is the test's own, where the report templates are copied.
    ClientApp::startUp(QCoreApplication::applicationFilePath());
    registerScreens();
}

bool startSession(Session &session, const QString &kind)
{
    // Kept in the session because seeding and the SQL helpers need the same string as the server.
    session.connection = TestDatabases::fresh(kind);
    if (session.server.start(session.connection))
        return true;
    qWarning() << session.server.error();
    return false;
}

bool connectSession(Session &session, const Seed &seed)
{
    // The main window closes the connection when it goes: every case logs in afresh.
    Transport::closeRpc();
    Transport::setRpcHost(session.host());
    clientState().remoteComputer = session.host();
    if (!login()) {
        QProcess &server = session.server.process();
        // Tells a server that has ended from one that runs but refused the login; an exit code
        // means something only in the first case.
        if (server.state() != QProcess::Running)
            qWarning() << "the server on" << session.host() << "ended with" << server.exitCode();
        return false;
    }
    // The flag is set only after the seed succeeds, so a failed seed runs again on the next
    // connect, while later test cases keep the data of earlier ones.
    if (!session.seeded) {
        if (!seed(session.connection))
            return false;
        session.seeded = true;
    }
    return true;
}

void kinds()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : TestDatabases::kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// The kind is already streamed into the first column, so the caller's next value lands in the
// second.
QTestData &kindRow(const QString &kind, const char *name)
{
    return QTest::newRow(qPrintable(kind + QLatin1Char('/') + QLatin1String(name))) << kind;
}

bool exec(const QString &connection, const QString &sql, const QVariantList &values)
{
    return withQuery(connection, sql, values, [](QSqlQuery &) {});
}

QVariant scalar(const QString &connection, const QString &sql, const QVariantList &values)
{
    // Stays invalid when the statement fails as well as when it finds no row; only the warning
    // from withQuery tells the two apart.
    QVariant value;
    withQuery(connection, sql, values, [&value](QSqlQuery &query) {
        if (query.next())
            value = query.value(0);
    });
    return value;
}

bool seedWarehouseAndUnits(const QString &connection)
{
    // Old rows go first so that one default remains in each table, and the chain stops at the
    // first failure. With the ratio 1000, a receipt of 2 公斤 has a net weight of 2000.
    return exec(connection, QStringLiteral("DELETE FROM 仓库资料"))
           && exec(connection,
                   QStringLiteral("INSERT INTO 仓库资料 (仓库名, isDefault) VALUES ('主仓库', 1)"))
           && exec(connection, QStringLiteral("DELETE FROM 计量单位"))
           && exec(connection,
                   QStringLiteral("INSERT INTO 计量单位 (名称, 比率, isDefault) VALUES "
                                  "('克', 1, 1), ('公斤', 1000, 0)"));
}

double stock(const QString &connection, const QString &warehouse, const QString &article)
{
    // A row with a stock of 0 gives 0, so -1 stays distinct from an empty stock. A failed query
    // also leaves -1.
    double value = -1;
    withQuery(connection,
              QStringLiteral("SELECT a.仓存量 FROM 物料仓库明细 AS a INNER JOIN 物料仓库主表 "
                             "AS b ON a.物料编号 = b.物料编号 WHERE a.仓库 = ? AND b.货号 = ?"),
              {warehouse, article},
              [&value](QSqlQuery &query) {
                  if (query.next())
                      value = query.value(0).toDouble();
              });
    return value;
}

bool printsPdf(const std::function<void()> &print, const QString &path)
{
    // The target sits on the shared instance, so it is reset right after print and does not carry
    // over to the next printout.
    SharedData::instance().setPdfTarget(path);
    print();
    SharedData::instance().setPdfTarget(QString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << clientState().logList.join(QLatin1Char('\n'));
        return false;
    }
    return file.read(5).startsWith("%PDF");
}

bool shown(QWidget *window)
{
    window->show();
    return QTest::qWaitForWindowExposed(window);
}

QStringList tabChain(QWidget *window)
{
    QStringList names;
    // The focus chain is a ring, so the walk ends when it comes back to the window.
    for (QWidget *w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        // TabFocus is one bit of StrongFocus and WheelFocus, so the mask accepts those policies
        // too.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()
            && !w->objectName().isEmpty()) {
            names << w->objectName();
        }
    }
    return names;
}

bool showsChosenWhole(QComboBox *box, const QString &text)
{
    // The box must be editable, since lineEdit() is null otherwise. The added item stays in the
    // list.
    box->addItem(text);
    box->setCurrentText(text);
    QTest::qWait(50);
    return box->lineEdit()->width() >= box->fontMetrics().horizontalAdvance(text);
}

int findRow(const DataSetModel *dataset, const QString &field, const QString &value)
{
    for (int row = 0; row < dataset->recordCount(); ++row) {
        if (dataset->text(row, field) == value)
            return row;
    }
    return -1;
}

bool waitForSteps(const DialogScript &script)
{
    // Waits at most 200 rounds of 50 ms, about 10 seconds; a script with nothing pending returns
    // at once.
    for (int i = 0; i < 200 && script.pendingSteps() > 0; ++i)
        QTest::qWait(50);
    return script.pendingSteps() == 0;
}

void settle()
{
    // Posted last, a marker runs after every call queued before it. A call queued by such a call
    // lands behind the marker, so a few markers follow each other: a slow machine may stop one
    // pass of the event loop right after a marker.
    const QDeadlineTimer deadline(10000);
    for (int generation = 0; generation < 3; ++generation) {
        bool reached = false;
        // The queued connection is what puts the marker behind the waiting calls; a direct call
        // would run it immediately.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
        // The three generations share one deadline, so the whole wait is limited to about 10
        // seconds.
        while (!reached && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// The window must be shown first, because hidden widgets are skipped. Each widget adds at most one
// fault: one that reaches outside is not measured further, except that a label is tested for its
// width first.
QStringList cutTexts(QWidget *window)
{
    QStringList faults;
    const QRect inside = window->rect();
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // Child dialogs are found among the children too, but belong to a window of their own.
        if (!w->isVisible() || w->window() != window)
            continue;
        const QRect area(w->mapTo(window, QPoint(0, 0)), w->size());
        const QString name = w->objectName().isEmpty()
                                 ? QString::fromLatin1(w->metaObject()->className())
                                 : w->objectName();
        if (auto *label = qobject_cast<QLabel *>(w)) {
            // A wrapped label can continue on the next line, so its width alone does not show a
            // cut.
            if (label->text().isEmpty() || label->wordWrap())
                continue;
            if (label->width() < label->sizeHint().width())
                faults.append(QStringLiteral("label %1 cut").arg(label->text()));
            else if (!inside.contains(area))
                faults.append(QStringLiteral("label %1 outside").arg(label->text()));
        } else if (!inside.contains(area)) {
            faults.append(QStringLiteral("%1 outside").arg(name));
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            // The frame of a button takes about 6 pixels.
            if (button->width() < button->fontMetrics().horizontalAdvance(button->text()) + 6)
                faults.append(QStringLiteral("button %1 cut").arg(button->text()));
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // Typed boxes, and lists made to show a set number of characters (the font names of
            // the machine), are left out.
            if (combo->isEditable()
                || combo->sizeAdjustPolicy() == QComboBox::AdjustToMinimumContentsLengthWithIcon)
                continue;
            // The style is asked for the text area because the arrow and frame take part of the
            // box's width.
            QStyleOptionComboBox option;
            option.initFrom(combo);
            const int room
                = combo->style()
                      ->subControlRect(
                          QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                      .width();
            for (int i = 0; i < combo->count(); ++i) {
                if (room < combo->fontMetrics().horizontalAdvance(combo->itemText(i))) {
                    faults.append(QStringLiteral("list %1 cuts %2").arg(name, combo->itemText(i)));
                    break;
                }
            }
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            // A line edit without a set limit has a maximum of 32767 and so does not count as a
            // short code.
            const bool shortCode = edit->maxLength() <= 16;
            // This is the inner editor of an editable box, which the branch for lists leaves out
            // as well.
            if (qobject_cast<QComboBox *>(edit->parentWidget()))
                continue;
            // A date box shows its date whole: the text and the margin of a line edit.
            if (qobject_cast<QAbstractSpinBox *>(edit->parentWidget()) && !shortCode) {
                if (edit->width() < edit->fontMetrics().horizontalAdvance(edit->text()) + 5)
                    faults.append(QStringLiteral("box %1 cuts %2")
                                      .arg(edit->parentWidget()->objectName(), edit->text()));
                continue;
            }
            // A short code shows whole; a number box the longest number the numbering makes; a
            // longer text, such as a search key, shows at least six characters, so that what is
            // typed can be read.
            const int shown = shortCode ? edit->maxLength()
                              : edit->maxLength() == Client::NumberBox::Length
                                  ? Client::NumberBox::Shown
                                  : 6;
            // Zeros stand for the characters: a code of 8 is measured as "00000000". If a digit
            // were 7 pixels wide, six characters would need 42 pixels, and 50 with the frame,
            // before any text margins.
            const int digits
                = edit->fontMetrics().horizontalAdvance(QString(shown, QLatin1Char('0')));
            const QMargins margins = edit->textMargins();
            // The frame and the text margins of the style take about 8 pixels.
            if (edit->width() < digits + margins.left() + margins.right() + 8)
                faults.append(
                    QStringLiteral("box %1 shows fewer than %2 characters").arg(name).arg(shown));
        }
    }
    return faults;
}

void screenshot(QWidget *widget, const char *name)
{
    const QString folder = qEnvironmentVariable("TINTORA_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    // Gives pending layout and painting a moment, so the picture shows the final state.
    QTest::qWait(50);
    // Highest compression: the pictures are kept in the repository.
    widget->grab().save(
        folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"), "PNG", 0);
}

} // namespace Fixture
