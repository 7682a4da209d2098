#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;

namespace Server {

// "数据库连接": the database of the server, a SQLite file or a PostgreSQL database. Reads and
// builds connection strings; a value that would change the string's meaning (a ";") is refused.
class ConnectionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConnectionDialog(QWidget *parent = nullptr);

    void setConnectionString(const QString &connectionString);
    // The string of the values shown; empty with the reason in *error when one is missing or
    // unusable.
    QString connectionString(QString *error = nullptr) const;

    // The fields, by role, for the browse button and for tests.
    enum class Field { File, Host, Database, User, Password };
    QLineEdit *field(Field field) const;
    QSpinBox *portBox() const { return m_port; }
    // 0: SQLite, 1: PostgreSQL.
    void setProvider(int index);

    void accept() override;

private:
    void browse();

    QComboBox *m_provider;
    QStackedWidget *m_pages;
    QLineEdit *m_file;
    QLineEdit *m_host;
    QSpinBox *m_port;
    QLineEdit *m_database;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLabel *m_error;
};

} // namespace Server
