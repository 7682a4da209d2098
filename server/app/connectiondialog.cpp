/*
 * Lets the user choose between a SQLite file and a PostgreSQL database and turns the fields into a
 * connection string. The provider box selects the page shown, and its index also decides which
 * fields connectionString() checks and uses. setConnectionString() goes the other way and fills
 * the fields from a parsed string. accept() closes the dialog only when a string can be built, so
 * a caller that sees Accepted can read the result without checking for an error again.
 */
#include "connectiondialog.h"

#include "database.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Server {

ConnectionDialog::ConnectionDialog(QWidget *parent)
    : QDialog(parent)
    , m_provider(new QComboBox(this))
    , m_pages(new QStackedWidget(this))
    , m_file(new QLineEdit(this))
    , m_host(new QLineEdit(this))
    , m_port(new QSpinBox(this))
    , m_database(new QLineEdit(this))
    , m_user(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_error(new QLabel(this))
{
    setWindowTitle(QStringLiteral("数据库连接"));
    m_provider->addItems(
        {QStringLiteral("SQLite 数据库文件"), QStringLiteral("PostgreSQL 数据库")});

    auto *sqlitePage = new QWidget(m_pages);
    auto *browse = new QPushButton(QStringLiteral("..."), sqlitePage);
    connect(browse, &QPushButton::clicked, this, &ConnectionDialog::browse);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    auto *sqliteForm = new QFormLayout(sqlitePage);
    sqliteForm->addRow(QStringLiteral("数据库文件："), fileRow);

    auto *postgresPage = new QWidget(m_pages);
    // The box itself keeps the port within 1 to 65535, which is why connectionString() does not
    // check it.
    m_port->setRange(1, 65535);
    m_password->setEchoMode(QLineEdit::Password);
    auto *postgresForm = new QFormLayout(postgresPage);
    postgresForm->addRow(QStringLiteral("服务器："), m_host);
    postgresForm->addRow(QStringLiteral("端口："), m_port);
    postgresForm->addRow(QStringLiteral("数据库："), m_database);
    postgresForm->addRow(QStringLiteral("用户名："), m_user);
    postgresForm->addRow(QStringLiteral("密码："), m_password);

    // The pages must be added in the order of the provider items, as the box's index is passed
    // directly to the stack: 0 is SQLite, 1 is PostgreSQL. connectionString() relies on the same
    // numbers.
    m_pages->addWidget(sqlitePage);
    m_pages->addWidget(postgresPage);
    connect(m_provider, &QComboBox::currentIndexChanged, m_pages, &QStackedWidget::setCurrentIndex);

    m_error->setStyleSheet(QStringLiteral("color: red"));
    m_error->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &ConnectionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    auto *providerRow = new QFormLayout;
    providerRow->addRow(QStringLiteral("数据库类型："), m_provider);
    layout->addLayout(providerRow);
    layout->addWidget(m_pages);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

QLineEdit *ConnectionDialog::field(Field field) const
{
    switch (field) {
    case Field::File:
        return m_file;
    case Field::Host:
        return m_host;
    case Field::Database:
        return m_database;
    case Field::User:
        return m_user;
    case Field::Password:
        return m_password;
    }
    return nullptr;
}

void ConnectionDialog::setProvider(int index)
{
    m_provider->setCurrentIndex(index);
}

// Fills the fields of both pages, whichever provider the string names. A kind other than
// PostgreSQL shows the SQLite page.
void ConnectionDialog::setConnectionString(const QString &connectionString)
{
    const ConnectionInfo info = ConnectionInfo::parse(connectionString);
    const bool postgres = info.kind == ConnectionInfo::Kind::PostgreSQL;
    setProvider(postgres ? 1 : 0);
    m_file->setText(info.file);
    m_host->setText(info.host);
    m_port->setValue(info.port);
    m_database->setText(info.database);
    m_user->setText(info.user);
    m_password->setText(info.password);
}

QString ConnectionDialog::connectionString(QString *error) const
{
    // Stores the reason when the caller wants it and returns the empty string that stands for
    // failure.
    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return QString();
    };
    const bool postgres = m_provider->currentIndex() == 1;
    // Only the fields of the chosen provider count; what is left on the other page cannot block
    // the dialog.
    const QList<QLineEdit *> used = postgres
                                        ? QList<QLineEdit *>{m_host, m_database, m_user, m_password}
                                        : QList<QLineEdit *>{m_file};
    for (const QLineEdit *edit : used) {
        // A semicolon separates the parts of the string, so one inside a value would start a new
        // part.
        if (edit->text().contains(QLatin1Char(';')))
            return fail(QStringLiteral("连接参数中不能包含分号“;”。"));
        // The password may be empty. The other fields need more than spaces, because they are
        // trimmed when the string is built.
        if (edit != m_password && edit->text().trimmed().isEmpty())
            return fail(QStringLiteral("请填写完整的连接参数。"));
    }
    if (!postgres)
        return QStringLiteral("Provider=SQLite;Data Source=%1").arg(m_file->text().trimmed());
    // The last three values go in with a single arg() call, so a user name or password that
    // contains "%5" is not taken for a placeholder. The password is not trimmed, since spaces can
    // belong to it. Host db1, port 5432, database app, user u and password p give
    // "Provider=PostgreSQL;Host=db1;Port=5432;Database=app;User ID=u;Password=p".
    return QStringLiteral("Provider=PostgreSQL;Host=%1;Port=%2;Database=%3;User ID=%4;Password=%5")
        .arg(m_host->text().trimmed())
        .arg(m_port->value())
        .arg(m_database->text().trimmed(), m_user->text().trimmed(), m_password->text());
}

void ConnectionDialog::accept()
{
    QString error;
    // On an error the dialog stays open with the reason in red, and the entries are kept for
    // correction.
    if (connectionString(&error).isEmpty()) {
        m_error->setText(error);
        return;
    }
    QDialog::accept();
}

void ConnectionDialog::browse()
{
    // A save dialog is used because it also accepts the name of a file that does not exist yet.
    // Choosing an existing database overwrites nothing here, so the overwrite question is switched
    // off.
    const QString file = QFileDialog::getSaveFileName(this,
                                                      QStringLiteral("数据库文件"),
                                                      m_file->text(),
                                                      QStringLiteral("SQLite 数据库 (*.db)"),
                                                      nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (!file.isEmpty())
        m_file->setText(file);
}

} // namespace Server
