#pragma once

#include "forms/basicform.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;

namespace Client {

class AccountsModel;

// The login: connects to the server of the settings, offers its accounts, checks the password
// through the server and on success fills the session of the client state. The server settings
// can be changed from here; the dialog then reconnects at once.
class LoginDialog : public BasicForm
{
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *parent = nullptr);
    ~LoginDialog() override;

    void connectServer(const QString &host);
    // Checks the password through the server, connecting again first when the connection is
    // gone. A server that cannot be reached is told apart from a refused password.
    void login();
    void cancel();
    // Asks whether to end the program, and closes only on yes.
    void reject() override;
    void editSettings();

    QComboBox *accounts() const { return m_accounts; }
    QLineEdit *password() const { return m_password; }

    // "服务端未连接，请连接好服务端再试！"
    static QString notConnectedText();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadAccounts();
    bool reachServer();

    std::unique_ptr<AccountsModel> m_model;
    QComboBox *m_accounts;
    QLineEdit *m_password;
    QLabel *m_settings;
    bool m_shown = false;
};

// The server settings dialog: host and connection mode. On "保存设置" host and mode receive the
// new values and the answer is true; otherwise nothing changes.
class ServerSettingsDialog : public BasicFormEx
{
    Q_OBJECT
public:
    explicit ServerSettingsDialog(QWidget *parent = nullptr);

    QLineEdit *hostEdit() const { return m_host; }
    QComboBox *modeCombo() const { return m_mode; }
    bool saved() const { return m_saved; }

private:
    QLineEdit *m_host;
    QComboBox *m_mode;
    bool m_saved = false;
};

bool editServerSettings(QString &host, int &mode);
// Runs the login; the result is clientState().loginOK.
void showLoginDialog();
// After the logged-in session was lost: tells the user and runs the login again, with the last
// account proposed; true when the user logged in. Without a login the client is logged out.
bool reLogin();

} // namespace Client
