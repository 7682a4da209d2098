#pragma once

#include "pdftext.h"
#include "serverprocess.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTestData>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

namespace Client {
class DataSetModel;
class DialogScript;
} // namespace Client

// A server on a fresh database of one kind, kept for the whole run.
struct Session
{
    ServerProcess server;
    QString connection;
    bool seeded = false;
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }
};

namespace Fixture {

// Fills a session's database with what a test's screens need; false on failure.
using Seed = std::function<bool(const QString &connection)>;

// True when the server program has been built; the tests that need it are skipped otherwise.
bool serverBuilt();
// Starts the program's client side once (report folder), then registers the test's screens.
void startClient(const std::function<void()> &registerScreens);
// Starts the server of a session on a fresh database of a kind; false (with a warning) on failure.
bool startSession(Session &session, const QString &kind);
// Points the transport at the session's server and logs in "system"; seeds its database on first
// use.
bool connectSession(Session &session, const Seed &seed);

// The server of a database kind, started on first use and kept for the run, with the transport
// pointed at it and "system" logged in; its database is seeded on first use. Null on failure.
// S is Session or a test's extension of it.
template <typename S = Session> S *use(const QString &kind, const Seed &seed)
{
    static std::map<QString, std::unique_ptr<S>> sessions;
    std::unique_ptr<S> &session = sessions[kind];
    if (!session) {
        session = std::make_unique<S>();
        if (!startSession(*session, kind)) {
            session.reset();
            return nullptr;
        }
    }
    return connectSession(*session, seed) ? session.get() : nullptr;
}
// The database kinds as the rows of a data table (column "kind").
void kinds();
// A row of a data table whose first column is "kind", named "kind/name", with kind filled in.
QTestData &kindRow(const QString &kind, const char *name);
// Runs one statement on the session's database (values bound in order).
bool exec(const QString &connection, const QString &sql, const QVariantList &values = {});
// One value of the first row of a query (values bound in order); invalid when there is none.
QVariant scalar(const QString &connection, const QString &sql, const QVariantList &values = {});
// Replaces the warehouses and units a new database starts with by the default warehouse 主仓库
// and the units 克 (default) and 公斤 (1000 克).
bool seedWarehouseAndUnits(const QString &connection);
// The stock of an article in a warehouse, or -1 when it has no stock row.
double stock(const QString &connection, const QString &warehouse, const QString &article);

// The control of a name; warns when there is none.
template <typename T> T *child(QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qWarning("no control %s", name);
    return found;
}

inline void click(QWidget *parent, const char *name)
{
    if (auto *button = child<QPushButton>(parent, name))
        button->click();
}

inline void type(QWidget *parent, const char *name, const QString &text)
{
    if (auto *edit = child<QLineEdit>(parent, name))
        edit->setText(text);
}

// Shows a window and waits until it is on screen.
bool shown(QWidget *window);

// The names of the widgets that Tab reaches in a window, in the order it reaches them from the
// window's first: named, shown and enabled.
QStringList tabChain(QWidget *window);

// Adds text to an editable box and chooses it; true when the box then shows it whole.
bool showsChosenWhole(QComboBox *box, const QString &text);

// The first row of the dataset whose field holds value; -1 when none does.
int findRow(const Client::DataSetModel *dataset, const QString &field, const QString &value);
// Selects the first row of a list (a screen or picker with dataset() and grid()) whose field
// holds value; false when none does.
template <typename List> bool selectRowOf(List *list, const QString &field, const QString &value)
{
    const int row = findRow(list->dataset(), field, value);
    if (row >= 0)
        list->grid()->selectRow(row);
    return row >= 0;
}

// Runs print with the printout sent to the PDF file at path; true when a PDF came out.
bool printsPdf(const std::function<void()> &print, const QString &path);

// Lets the event loop run until the queued dialogs of a script have all run.
bool waitForSteps(const Client::DialogScript &script);
// Runs what is already queued on the event loop (a continuous entry's next dialog, say) and what
// that queues in turn, so a check that nothing more happened waits for that instead of for a fixed
// time.
void settle();

// What a window at its present size does not show in full: labels narrower than their text,
// controls reaching past the window, buttons narrower than their caption, drop-down lists too
// narrow for one of their items, boxes of at most 16 characters too narrow for that many
// digits, number boxes too narrow for the longest number, and date boxes that cut their date.
// One line per fault, naming the control; empty when everything shows.
QStringList cutTexts(QWidget *window);

// With TINTORA_SCREENSHOTS naming a folder, the widget is saved there as a picture.
void screenshot(QWidget *widget, const char *name);

} // namespace Fixture
