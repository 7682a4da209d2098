/*
 * Sends the account requests, each as the Accounts function with its own operation code, and
 * returns the result of processOperation unchanged. The caller fills the documents of the changes;
 * only the list of names builds its own and reads a single column of the answer.
 */
#include "accountsmodel.h"

#include "protocol.h"
#include "registerreplies.h"

using namespace Common;

namespace Client {

using namespace Protocol;

bool AccountsModel::addAccount(QString &doc, QString &reply)
{
    return processOperation(Function::Accounts, AccountsOp::AddAccount, doc, reply);
}

bool AccountsModel::saveAuthority(QString &doc, QString &reply)
{
    return processOperation(Function::Accounts, AccountsOp::SaveRights, doc, reply);
}

bool AccountsModel::deleteAccount(QString &doc, QString &reply)
{
    return processOperation(Function::Accounts, AccountsOp::DeleteAccount, doc, reply);
}

bool AccountsModel::resetPassword(QString &doc, QString &reply)
{
    return processOperation(Function::Accounts, AccountsOp::ResetPassword, doc, reply);
}

bool AccountsModel::getAccountNames(QStringList &list)
{
    QString doc;
    // No search value is added: the operation alone says what is wanted.
    setOperation(doc, Function::Accounts, AccountsOp::AccountNames);
    return getFieldValues(doc, Common::Registers::AccountNames::Name, list);
}

} // namespace Client
