#pragma once

#include "forms/basicdbform.h"
#include "models/accountsmodel.h"

class QCheckBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace Client {

class DataSetModel;
class DocumentSave;
class RightsTree;

// "新建帐号": the name and password as typed, whatever the result; true after "确认" (or Enter in
// the password box).
bool newAccount(QString &uid, QString &password, DocumentSave *save = nullptr);
// "修改密码": true only after OK with both boxes holding more than blanks; the texts untrimmed.
bool editPassword(QString &oldPassword, QString &newPassword);

// The account manager: the accounts, the right catalogue as a tree of modules and functions,
// and the commands that create and delete accounts, reset a password and save the rights.
class AccountScreen : public BasicDBForm
{
    Q_OBJECT
public:
    static constexpr int AuthorityLength = 128;

    explicit AccountScreen(QWidget *parent = nullptr);

    void loadAccounts();
    void loadCatalogue();
    // Shows the rights of the one selected account; with no single account selected, or when its
    // rights cannot be read, the tree shows no marks and "权限修改" writes nothing.
    void accountChosen();
    void addAccount();
    void deleteAccount();
    void resetPassword();
    void saveRights();
    void selectAll(bool all);

    QString collectAuthority() const;
    void applyAuthority(const QString &authority);

    QTreeWidget *accounts() const { return m_accounts; }
    RightsTree *rights() const { return m_rights; }
    QCheckBox *allBox() const { return m_all; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QTreeWidgetItem *findModuleNode(const QString &module);
    QString selectedAccount() const;
    // The one selected account; empty unless exactly one is selected.
    QString singleSelectedAccount() const;
    // Clears the marks, which then belong to no account.
    void forgetShownAccount();

    AccountsModel m_model;
    DataSetModel *m_dataset;
    QTreeWidget *m_accounts;
    RightsTree *m_rights;
    QCheckBox *m_all;
    QString m_shownAccount; // the account whose rights the marks show
};

} // namespace Client
