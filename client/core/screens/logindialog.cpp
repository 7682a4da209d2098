/*
 * Lets a user choose a server, pick one of its accounts and log in, with the outcome left in
 * clientState(). Showing the dialog connects to the stored host and fills the account list;
 * login() goes through reachServer() first, so a dropped connection is made again before the
 * password is sent. The caller learns the result from loginOK rather than from the dialog, which
 * is why reLogin() clears that flag before running the dialog again. The settings dialog edits
 * host and mode, and a saved change leads straight back to connectServer().
 */
#include "logindialog.h"

#include "clientstate.h"
#include "dialogrunner.h"
#include "messages.h"
#include "models/accountsmodel.h"
#include "paramdoc.h"
#include "protocol.h"
#include "transport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

using namespace Common;

namespace Client {

namespace {

// Counted from 1, so the flag sits at index 92 of the authority string. A string of 92 characters
// is too short and gives no price right; one of 93 characters ending in '1' gives it.
constexpr int PriceRightPosition = 93;
const QString QuitQuestion = QStringLiteral("确定要退出系统吗？");
const QString InitialPasswordNotice
    = QStringLiteral("帐号 system 仍在使用初始密码，请立即在“修改密码”中修改！");

} // namespace

LoginDialog::LoginDialog(QWidget *parent)
    : BasicForm(parent)
    , m_model(std::make_unique<AccountsModel>())
    , m_accounts(new QComboBox(this))
    , m_password(new QLineEdit(this))
    , m_settings(new QLabel(this))
{
    setWindowTitle(QStringLiteral("身份验证"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    leaveInputUnguarded(); // leaving asks whether to end the program instead
    m_accounts->setObjectName(QStringLiteral("ED_Accounts"));
    m_password->setObjectName(QStringLiteral("ED_Password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_settings->setObjectName(QStringLiteral("LabSeting"));
    m_settings->setText(
        QStringLiteral("<a href=\"settings\" style=\"color: navy;\">服务器设置</a>"));
    m_settings->setCursor(Qt::PointingHandCursor);
    connect(m_settings, &QLabel::linkActivated, this, &LoginDialog::editSettings);

    auto *ok = new QPushButton(QStringLiteral("登陆"), this);
    ok->setObjectName(QStringLiteral("BtnOK"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    // A push button in a dialog is auto-default and would be clicked by Enter. Enter in the
    // password field is handled by eventFilter() instead.
    for (QPushButton *button : {ok, cancel})
        button->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &LoginDialog::login);
    connect(cancel, &QPushButton::clicked, this, &LoginDialog::cancel);

    auto *form = new QGridLayout;
    auto *accountLabel = new QLabel(QStringLiteral("帐号："), this);
    accountLabel->setObjectName(QStringLiteral("LabAccounts"));
    auto *passwordLabel = new QLabel(QStringLiteral("密码："), this);
    passwordLabel->setObjectName(QStringLiteral("LabPassword"));
    form->addWidget(accountLabel, 0, 0);
    form->addWidget(m_accounts, 0, 1);
    form->addWidget(passwordLabel, 1, 0);
    form->addWidget(m_password, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_settings);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setFixedSize(320, 150);
    setupForm();
    m_password->clear();
    m_accounts->clear();
}

// Defined here because the header only forward-declares AccountsModel, and the unique_ptr needs
// the complete type to delete it.
LoginDialog::~LoginDialog() = default;

void LoginDialog::showEvent(QShowEvent *event)
{
    BasicForm::showEvent(event);
    if (m_shown)
        return;
    // Set before connecting: connectServer() processes pending events, and a later show of the
    // same dialog must not connect a second time.
    m_shown = true;
    if (!clientState().remoteComputer.isEmpty())
        connectServer(clientState().remoteComputer);
}

void LoginDialog::connectServer(const QString &host)
{
    try {
        // The old connection is dropped before the host changes, so connect() starts afresh with
        // the new one.
        m_model->disconnect();
        m_model->setComputer(host);
        m_model->connect();
        QCoreApplication::processEvents();
        if (m_model->connected())
            loadAccounts();
    } catch (const std::exception &) {
        // An empty list is also the signal to try again: reachServer() and the mouse press in
        // eventFilter() load the accounts only when the count is 0.
        m_accounts->clear();
    }
}

// Adds the model's account names to the list and selects the last user, or the first entry when
// that user is not listed. With no entries the index is -1 and the current text is empty, which
// login() turns away.
void LoginDialog::loadAccounts()
{
    QStringList names;
    for (int i = 0; i < m_accounts->count(); ++i)
        names.append(m_accounts->itemText(i));
    // The list handed to the model already holds the shown names, so only what follows them is
    // added. With 3 names shown and 5 after the call, mid(3) adds the last two.
    const int before = int(names.size());
    m_model->getAccountNames(names);
    m_accounts->addItems(names.mid(before));
    const int last = m_accounts->findText(clientState().lastUser);
    m_accounts->setCurrentIndex(last >= 0 ? last : (m_accounts->count() > 0 ? 0 : -1));
}

// The server closes a connection that has not logged in after a few seconds, and may have been
// away when the dialog opened: the connection is made again whenever it is gone, and the
// accounts are listed when the list is still empty.
bool LoginDialog::reachServer()
{
    try {
        m_model->connect();
        if (!m_model->connected())
            return false;
        if (m_accounts->count() == 0)
            loadAccounts();
    } catch (const std::exception &) {
        m_accounts->clear();
    }
    return true;
}

void LoginDialog::login()
{
    if (!reachServer()) {
        Messages::info(this, notConnectedText());
        return;
    }
    const QString account = m_accounts->currentText();
    // Nothing is sent and no message appears while either field is empty.
    if (m_password->text().isEmpty() || account.isEmpty())
        return;
    try {
        QString reply;
        if (m_model->login(account, m_password->text(), reply)) {
            ClientState &state = clientState();
            // The session is filled before accept(), because code that ran the dialog reads
            // clientState() as soon as it closes.
            state.loginOK = true;
            state.lastUser = account;
            state.sessionToken = ParamDoc::getParam(reply, Protocol::Element::Token);
            state.userAuthority = ParamDoc::getParam(reply, QStringLiteral("sAuthority"));
            // The length is tested first, so that at() is not reached with an index beyond the
            // string.
            state.priceRight
                = state.userAuthority.size() >= PriceRightPosition
                  && state.userAuthority.at(PriceRightPosition - 1) == QLatin1Char('1');
            if (ParamDoc::getParam(reply, Protocol::Element::InitialPassword) == u"True"
                && !state.initialPasswordWarned) {
                // The flag lives in the client state and not in the dialog, so a later login
                // through a new dialog does not repeat the notice.
                state.initialPasswordWarned = true;
                Messages::warning(this, InitialPasswordNotice);
            }
            accept();
            return;
        }
        // The server went away during the login: the password was not refused, so it stays.
        if (m_model->serverLost()) {
            Messages::info(this, notConnectedText());
            return;
        }
        Messages::info(this, reply);
        // Only a refused password is cleared, with the focus put back for another try; the account
        // stays selected.
        m_password->clear();
        m_password->setFocus();
    } catch (const std::exception &) {
        clientState().loginOK = false;
    }
}

QString LoginDialog::notConnectedText()
{
    return QStringLiteral("服务端未连接，请连接好服务端再试！");
}

void LoginDialog::cancel()
{
    reject();
}

void LoginDialog::reject()
{
    // Without a login the program ends: Cancel, Escape and the close box ask first.
    if (!Messages::question(this, QuitQuestion))
        return;
    // Reached only after a yes, so answering no leaves both the dialog and its connection as they
    // were.
    m_model->disconnect();
    BasicForm::reject();
}

void LoginDialog::editSettings()
{
    // The fields are passed by reference, so host and mode are already stored in the client state
    // when the reconnect starts. Saving reconnects even if neither value was changed.
    ClientState &state = clientState();
    if (editServerSettings(state.remoteComputer, state.socketConnect))
        connectServer(state.remoteComputer);
}

bool LoginDialog::eventFilter(QObject *watched, QEvent *event)
{
    // An empty account list is filled when the user opens it, once the server can be reached.
    if (watched == m_accounts && m_accounts->count() == 0
        && event->type() == QEvent::MouseButtonPress) {
        // The result is ignored, so a failed attempt shows no message here. The press is then
        // passed on to the base class.
        reachServer();
    }
    if (watched == m_password && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            login();
            // The key is consumed, so the field and the dialog do not act on it as well.
            return true;
        }
    }
    return BasicForm::eventFilter(watched, event);
}

ServerSettingsDialog::ServerSettingsDialog(QWidget *parent)
    : BasicFormEx(parent)
    , m_host(new QLineEdit(this))
    , m_mode(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("服务器设置"));
    m_host->setObjectName(QStringLiteral("EDIT_RemoteHost"));
    m_mode->setObjectName(QStringLiteral("frmComboBox"));
    // The order is the meaning of the mode number: index 0 is RPC and index 1 is HTTP. The index
    // is what editServerSettings() hands back, so reordering the entries would change what stored
    // values stand for.
    m_mode->addItems({QStringLiteral("单机模式(RPC)"), QStringLiteral("网络模式(HTTP)")});
    m_mode->setCurrentIndex(0);

    auto *group = new QGroupBox(QStringLiteral("系统设置"), this);
    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("指定远程服务器地址(IP)："), group), 0, 0);
    grid->addWidget(m_host, 0, 1);
    auto *modeLabel = new QLabel(QStringLiteral("指定应用模式:"), group);
    modeLabel->setObjectName(QStringLiteral("frmLabel"));
    grid->addWidget(modeLabel, 1, 0);
    grid->addWidget(m_mode, 1, 1);

    auto *save = new QPushButton(QStringLiteral("保存设置"), this);
    save->setObjectName(QStringLiteral("BtnOk"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("BtnClose"));
    for (QPushButton *button : {save, close})
        button->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, [this] {
        // Marks the one way out that counts as saving; closing by any other path leaves the flag
        // false.
        m_saved = true;
        accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    setupForm();
}

bool editServerSettings(QString &host, int &mode)
{
    ServerSettingsDialog dialog;
    dialog.hostEdit()->setText(host);
    dialog.modeCombo()->setCurrentIndex(mode);
    DialogRunner::exec(&dialog);
    if (!dialog.saved())
        return false;
    // Both values are written only after the saved() test, so a closed dialog leaves the caller's
    // variables untouched.
    mode = dialog.modeCombo()->currentIndex();
    host = dialog.hostEdit()->text();
    return true;
}

void showLoginDialog()
{
    LoginDialog dialog;
    DialogRunner::exec(&dialog);
}

bool reLogin()
{
    Messages::info(nullptr, Transport::sessionLostText());
    // Cleared first because a cancelled dialog does not touch the flag; a value left from the lost
    // session would otherwise be returned as a success.
    clientState().loginOK = false;
    showLoginDialog();
    return clientState().loginOK;
}

} // namespace Client
