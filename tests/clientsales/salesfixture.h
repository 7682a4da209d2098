#pragma once

#include "serverprocess.h"

#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>

class DialogScript;

// One server per database kind, kept for the whole run, on a database seeded with a warehouse,
// the units 克 and 公斤, two customers, a supplier and two raw materials (Y001, Y002).
struct Session
{
    ServerProcess server;
    QString connection;
    bool seeded = false;
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }
};

namespace Fixture {

// Starts the program's client side once (report folder, screens).
void startClient();
// The server of a database kind, started on first use and kept for the run, with the transport
// pointed at it and "system" logged in; its database is seeded on first use. Null on failure.
Session *use(const QString &kind);
// The database kinds as the rows of a data table (column "kind").
void kinds();
// Runs one statement on the session's database (values bound in order).
bool exec(const QString &connection, const QString &sql, const QVariantList &values = {});
// One value of the first row of a query (values bound in order); invalid when there is none.
QVariant scalar(const QString &connection, const QString &sql, const QVariantList &values = {});
// The stock of an article in a warehouse, or -1 when it has no stock row.
double stock(const QString &connection, const QString &warehouse, const QString &article);

template <typename T> T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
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

// Runs print with the printout sent to the PDF file at path; true when a PDF came out.
bool printsPdf(const std::function<void()> &print, const QString &path);

// Lets the event loop run until the queued dialogs of a script have all run.
bool waitForSteps(const DialogScript &script);

} // namespace Fixture
