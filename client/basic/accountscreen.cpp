/*
 * Lets an operator add and delete accounts, reset passwords and edit the rights of one account as
 * ticks in a tree. When the program shows the screen, it loads the catalogue of rights and then
 * the account list; a click on an account fetches its rights, a text of 0 and 1 characters, and
 * spreads it over the ticks. m_shownAccount names the account whose ticks are on screen, and
 * rights are saved only while it is the single selection. m_dataset receives both the catalogue
 * and the rights reply, so its rows last only until the next request. The password dialogs at the
 * top share one class.
 */
#include "accountscreen.h"

#include "checklabel.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "forms/inputdialog.h"
#include "messages.h"
#include "paramdoc.h"
#include "protocol.h"
#include "registerfields.h"
#include "registerreplies.h"
#include "screens/documentdialog.h"
#include "textcodec.h"
#include "widgets/rightstree.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Common;
using namespace Common::Registers;

namespace Client {

namespace {

// Item data role under which a function's node keeps its catalogue id, the 1-based place of that
// right in the authority text.
const int IdRole = Qt::UserRole;

// The two password dialogs: two boxes of at most 16 characters and OK / cancel; Enter in the
// second box confirms like OK. OK with a blank box fails when both are required. With the
// screen's save, OK sends the two texts (read()) and a refusal keeps the dialog open.
class PasswordPairDialog : public BasicFormEx
{
public:
    PasswordPairDialog(const QString &caption,
                       const char *const names[2],
                       const char *const labels[2],
                       bool firstIsPassword,
                       const QString &okText,
                       bool bothRequired)
        : BasicFormEx(QApplication::activeWindow())
    {
        setWindowTitle(caption);
        auto *grid = new QGridLayout;
        for (int i = 0; i < 2; ++i) {
            m_edits[i] = new QLineEdit(this);
            m_edits[i]->setObjectName(QString::fromLatin1(names[i]));
            m_edits[i]->setMaxLength(16);
            if (i == 1 || firstIsPassword)
                m_edits[i]->setEchoMode(QLineEdit::Password);
            grid->addWidget(new QLabel(QString::fromUtf8(labels[i]), this), i, 0);
            grid->addWidget(m_edits[i], i, 1);
        }
        QHBoxLayout *buttons = okCancelRow(
            [this, bothRequired] {
                const bool ok = !bothRequired
                                || (!m_edits[0]->text().trimmed().isEmpty()
                                    && !m_edits[1]->text().trimmed().isEmpty());
                // A failed blank check skips the save through the short circuit and still goes on
                // to accept(), so the dialog closes with m_ok false.
                if (ok && !DocumentSave::sendFrom(m_save, this, read()))
                    return;
                m_ok = ok;
                accept();
            },
            okText);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(grid);
        layout->addLayout(buttons);
        setupForm();
        unwire(m_edits[1]);
        // The receiver is looked up by object name, so a renamed BtnOk would leave Enter without
        // effect.
        connect(m_edits[1],
                &QLineEdit::returnPressed,
                findChild<QPushButton *>(QStringLiteral("BtnOk")),
                &QPushButton::click);
    }

    // The two texts, each under the name of its box.
    QString read() const
    {
        QString document;
        for (QLineEdit *edit : m_edits)
            ParamDoc::setParam(document, edit->objectName(), edit->text());
        return document;
    }

    QLineEdit *m_edits[2];
    DocumentSave *m_save = nullptr; // the screen's save, when it handed one over
    // Set only by OK with its check passed; a cancelled dialog leaves it false, and accept() alone
    // does not tell success.
    bool m_ok = false;
};

// Runs the dialog and hands back both texts even after a cancel, so whoever uses them must go by
// the returned flag.
bool runPair(PasswordPairDialog &dialog, QString &first, QString &second)
{
    DialogRunner::exec(&dialog);
    first = dialog.m_edits[0]->text();
    second = dialog.m_edits[1]->text();
    return dialog.m_ok;
}

} // namespace

// The name box shows its text and blank boxes are let through, so an empty name or password
// reaches the save or the caller.
bool newAccount(QString &uid, QString &password, DocumentSave *save)
{
    static const char *const names[] = {"edUid", "edPwd"};
    static const char *const labels[] = {"帐号：", "密码："};
    PasswordPairDialog dialog(
        QStringLiteral("新建帐号"), names, labels, false, QStringLiteral("确认"), false);
    dialog.m_save = save;
    return runPair(dialog, uid, password);
}

// Both boxes are masked and must be filled. No save is attached, so the caller gets the two texts
// as typed and has to send them itself.
bool editPassword(QString &oldPassword, QString &newPassword)
{
    static const char *const names[] = {"edOldPwd", "edNewPwd"};
    static const char *const labels[] = {"旧密码：", "新密码："};
    PasswordPairDialog dialog(
        QStringLiteral("修改密码"), names, labels, true, QStringLiteral("确定"), true);
    return runPair(dialog, oldPassword, newPassword);
}

AccountScreen::AccountScreen(QWidget *parent)
    : BasicDBForm(parent)
    , m_dataset(new DataSetModel(this))
    , m_accounts(new QTreeWidget(this))
    , m_rights(new RightsTree(this))
    , m_all(new QCheckBox(this))
{
    setObjectName(QStringLiteral("frmAccountManager"));
    leaveInputUnguarded(); // a list; its rights are saved by their own command
    setWindowTitle(QStringLiteral("帐号管理"));
    m_accounts->setObjectName(QStringLiteral("frmListView"));
    m_accounts->setRootIsDecorated(false);
    m_accounts->setHeaderLabels({QStringLiteral("帐号"), QStringLiteral("等级")});
    // The account column shows the longest name an account may have (16 characters, Chinese
    // ones the widest).
    m_accounts->setColumnWidth(
        0, m_accounts->fontMetrics().horizontalAdvance(QString(16, QChar(0x6C49))) + 12);
    m_accounts->setColumnWidth(1, 60);
    m_accounts->setMinimumWidth(m_accounts->columnWidth(0) + m_accounts->columnWidth(1)
                                + 2 * m_accounts->frameWidth());
    m_accounts->header()->setSectionResizeMode(QHeaderView::Fixed);
    m_accounts->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_accounts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_accounts, &QTreeWidget::itemClicked, this, &AccountScreen::accountChosen);
    // Another selection (keys, a reload) leaves the marks of no account on screen.
    connect(m_accounts, &QTreeWidget::itemSelectionChanged, this, [this] {
        // A click also runs accountChosen(), which loads the marks; a selection made by keys only
        // clears them until a row is clicked.
        if (singleSelectedAccount() != m_shownAccount)
            forgetShownAccount();
    });
    m_rights->setObjectName(QStringLiteral("frmTreeView"));
    m_rights->setHeaderHidden(true);
    m_all->setObjectName(QStringLiteral("frmCheckBox"));
    connect(m_all, &QCheckBox::clicked, this, &AccountScreen::selectAll);
    auto *allLabel = new CheckLabel(QStringLiteral("全选"), m_all, this);
    allLabel->setObjectName(QStringLiteral("Lab_Check"));

    auto *accountBox = new QGroupBox(QStringLiteral("帐号"), this);
    accountBox->setObjectName(QStringLiteral("AccountGroupBox"));
    (new QVBoxLayout(accountBox))->addWidget(m_accounts);
    auto *rightsBox = new QGroupBox(QStringLiteral("功能权限"), this);
    rightsBox->setObjectName(QStringLiteral("frmGroupBox"));
    (new QVBoxLayout(rightsBox))->addWidget(m_rights);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_all);
    buttons->addWidget(allLabel);
    buttons->addStretch(1);
    // Makes one command button, connects it to its slot and appends it to the row, so the order of
    // the calls below is the order on screen.
    const auto button
        = [this, buttons](const char *name, const char *caption, void (AccountScreen::*slot)()) {
              auto *b = new QPushButton(QString::fromUtf8(caption), this);
              b->setObjectName(QString::fromLatin1(name));
              b->setAutoDefault(false);
              connect(b, &QPushButton::clicked, this, slot);
              buttons->addWidget(b);
          };
    button("BtnAdd", "添加帐号", &AccountScreen::addAccount);
    button("BtnDel", "删除帐号", &AccountScreen::deleteAccount);
    button("BtnReSet", "密码重置", &AccountScreen::resetPassword);
    button("BtnSave", "权限修改", &AccountScreen::saveRights);

    auto *boxes = new QHBoxLayout;
    boxes->addWidget(accountBox);
    boxes->addWidget(rightsBox, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(boxes, 1);
    layout->addLayout(buttons);
    resize(640, 420);
    setupForm();
}

void AccountScreen::showEvent(QShowEvent *event)
{
    BasicDBForm::showEvent(event);
    // Spontaneous events come from the window system, for instance on restoring a minimised
    // window; reloading then would throw away unsaved ticks and the selection.
    if (event->spontaneous())
        return;
    loadCatalogue();
    loadAccounts();
}

void AccountScreen::loadAccounts()
{
    m_accounts->clear();
    QStringList names;
    m_model.getAccountNames(names);
    for (const QString &name : std::as_const(names)) {
        // The level shown is worked out from the name alone: system in any letter case is 系统,
        // other names are 普通.
        const bool system = name.compare(QStringLiteral("system"), Qt::CaseInsensitive) == 0;
        new QTreeWidgetItem(m_accounts,
                            {name, system ? QStringLiteral("系统") : QStringLiteral("普通")});
    }
}

// Finds the top node of a module by name, ignoring case, or adds one, so a module whose rows are
// scattered still gets a single node.
QTreeWidgetItem *AccountScreen::findModuleNode(const QString &module)
{
    for (int i = 0; i < m_rights->topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = m_rights->topLevelItem(i);
        if (node->text(0).compare(module, Qt::CaseInsensitive) == 0)
            return node;
    }
    return m_rights->addNode(nullptr, module);
}

void AccountScreen::loadCatalogue()
{
    m_rights->clear();
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, Protocol::Function::Accounts);
    ParamDoc::setParam(
        request, Protocol::Element::Operation, Protocol::AccountsOp::RightsCatalogue);
    if (!m_model.requestInto(request, *m_dataset))
        return;
    QTreeWidgetItem *module = nullptr;
    for (int row = 0; row < m_dataset->recordCount(); ++row) {
        const QString name = m_dataset->text(row, Common::Registers::RightsCatalogue::Module);
        // The node of the previous row is reused while the module stays the same. For rows of
        // modules A, A, B, A the search runs for the first, third and fourth, and the fourth finds
        // the first A again.
        if (!module || module->text(0).compare(name, Qt::CaseInsensitive) != 0)
            module = findModuleNode(name);
        QTreeWidgetItem *function = m_rights->addNode(
            module, m_dataset->text(row, Common::Registers::RightsCatalogue::Function));
        // The id is copied into the node because m_dataset is refilled by the next
        // accountChosen().
        function->setData(
            0, IdRole, m_dataset->value(row, Common::Registers::RightsCatalogue::Id).toInt());
    }
    m_rights->expandAll();
}

// With several rows selected this gives the first; deleting and resetting a password use it, while
// the rights go by singleSelectedAccount().
QString AccountScreen::selectedAccount() const
{
    const QList<QTreeWidgetItem *> selected = m_accounts->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(0);
}

// Empty for no selection and for more than one alike, so the ticks are not tied to an ambiguous
// choice.
QString AccountScreen::singleSelectedAccount() const
{
    const QList<QTreeWidgetItem *> selected = m_accounts->selectedItems();
    return selected.size() == 1 ? selected.first()->text(0) : QString();
}

// A text of zeros has no 1 in it, so applyAuthority() unticks each function.
void AccountScreen::forgetShownAccount()
{
    m_shownAccount.clear();
    applyAuthority(QString(AuthorityLength, QLatin1Char('0')));
}

// Forgetting comes first: a failed request, or a reply without exactly one record, then leaves
// cleared ticks and an empty m_shownAccount, which makes saveRights() refuse.
void AccountScreen::accountChosen()
{
    forgetShownAccount();
    const QString account = singleSelectedAccount();
    if (account.isEmpty())
        return;
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, Protocol::Function::Accounts);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::AccountsOp::AccountRights);
    ParamDoc::setParam(request, Protocol::Element::UserId, account);
    if (!m_model.requestInto(request, *m_dataset) || m_dataset->recordCount() != 1)
        return;
    m_shownAccount = account;
    applyAuthority(m_dataset->text(0, Common::Registers::AccountRights::Authority));
}

// The id counts from 1 and picks the character at id-1: with the text 101, ids 1 and 3 are ticked
// and id 2 is not. Ids below 1 or past the end of the text are unticked, so a short text needs no
// padding.
void AccountScreen::applyAuthority(const QString &authority)
{
    m_rights->clearSelection();
    for (int i = 0; i < m_rights->topLevelItemCount(); ++i) {
        QTreeWidgetItem *module = m_rights->topLevelItem(i);
        for (int j = 0; j < module->childCount(); ++j) {
            QTreeWidgetItem *function = module->child(j);
            const int id = function->data(0, IdRole).toInt();
            m_rights->setChecked(function,
                                 id >= 1 && id <= authority.size()
                                     && authority.at(id - 1) == QLatin1Char('1'));
        }
    }
}

// The reverse of applyAuthority(), with the fixed length AuthorityLength: ticks on ids 1 and 3
// alone give a text that begins 101. A position with no ticked node in the tree stays 0.
QString AccountScreen::collectAuthority() const
{
    QString authority(AuthorityLength, QLatin1Char('0'));
    for (int i = 0; i < m_rights->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *module = m_rights->topLevelItem(i);
        for (int j = 0; j < module->childCount(); ++j) {
            const QTreeWidgetItem *function = module->child(j);
            const int id = function->data(0, IdRole).toInt();
            if (RightsTree::isChecked(function) && id >= 1 && id <= AuthorityLength)
                authority[id - 1] = QLatin1Char('1');
        }
    }
    return authority;
}

// Changes only the ticks on screen; nothing is sent until saveRights().
void AccountScreen::selectAll(bool all)
{
    applyAuthority(QString(AuthorityLength, all ? QLatin1Char('1') : QLatin1Char('0')));
}

void AccountScreen::saveRights()
{
    // Only the marks read for the selected account are written to it.
    const QString name = singleSelectedAccount();
    // An empty name stands for none or several accounts selected; a mismatch means the rights of
    // this one were not loaded, and saving would overwrite them with ticks that are not its own.
    if (name.isEmpty() || name != m_shownAccount) {
        Messages::info(this, QStringLiteral("未选定要修改权限的帐号！"));
        return;
    }
    QString doc;
    ParamDoc::setParam(doc, Account::Name, name);
    ParamDoc::setParam(doc, Account::Rights, collectAuthority());
    QString reply;
    if (m_model.saveAuthority(doc, reply))
        Messages::info(this,
                       QStringLiteral("帐号[ ") + name + QStringLiteral(" ]的权限修改成功！"));
    else
        Messages::info(this, reply);
}

void AccountScreen::addAccount()
{
    // Both ways of adding below go through this function, so the password is hashed the same way
    // in each.
    const auto add = [this](const QString &name, const QString &password, QString &reply) {
        QString doc;
        ParamDoc::setParam(doc, Account::Name, name);
        ParamDoc::setParam(doc, Account::NewPassword, md5Hex(password));
        return m_model.addAccount(doc, reply);
    };
    // Takes what the dialog's OK sends while it is open: typed is the document from read(), so the
    // keys must equal the box names set in newAccount(). add is captured by reference and outlives
    // save, being declared before it.
    DocumentSave save([&add](const QString &typed, QString &reply) {
        return add(ParamDoc::getParam(typed, QStringLiteral("edUid")),
                   ParamDoc::getParam(typed, QStringLiteral("edPwd")),
                   reply);
    });
    QString name;
    QString password;
    if (!newAccount(name, password, &save))
        return;
    QString reply;
    // When the dialog has already sent the account, saved() is true and the short circuit avoids
    // adding it a second time.
    if (save.saved() || add(name, password, reply)) {
        loadAccounts();
        Messages::info(this, QStringLiteral("帐号[ ") + name + QStringLiteral(" ]的创建成功！"));
    } else {
        Messages::info(this, reply);
    }
}

void AccountScreen::deleteAccount()
{
    const QString name = selectedAccount();
    if (name.isEmpty()) {
        Messages::info(this, QStringLiteral("未选定要删除的帐号！"));
        return;
    }
    if (Messages::ask(this,
                      QStringLiteral("确定要删除帐号[ ") + name + QStringLiteral(" ]吗？"),
                      QMessageBox::Ok | QMessageBox::Cancel,
                      QMessageBox::Ok)
        != QMessageBox::Ok)
        return;
    QString doc;
    ParamDoc::setParam(doc, Protocol::Element::UserId, name);
    QString reply;
    if (m_model.deleteAccount(doc, reply)) {
        // Reloading drops the deleted row and the selection with it, which also clears the ticks.
        loadAccounts();
        Messages::info(this, QStringLiteral("帐号[ ") + name + QStringLiteral(" ]的删除成功！"));
    } else {
        Messages::info(this, reply);
    }
}

void AccountScreen::resetPassword()
{
    const QString name = selectedAccount();
    if (name.isEmpty()) {
        Messages::info(this, QStringLiteral("未选定要重置密码的帐号！"));
        return;
    }
    QString password;
    if (!inputPassword(QStringLiteral("重置帐号[ ") + name + QStringLiteral(" ]的密码"),
                       QStringLiteral("请输入新的初始密码"),
                       password))
        return;
    QString doc;
    ParamDoc::setParam(doc, Protocol::Element::UserId, name);
    // The digest goes out in place of the typed text, in the same md5Hex form as in addAccount().
    ParamDoc::setParam(doc, Protocol::Element::Password, md5Hex(password));
    QString reply;
    if (m_model.resetPassword(doc, reply))
        Messages::info(this,
                       QStringLiteral("帐号[ ") + name + QStringLiteral(" ]的密码重置成功！"));
    else
        Messages::info(this, reply);
}

} // namespace Client
