#include "accountsmodel.h"

namespace {
constexpr int AccountsFunction = 100002;
}

bool AccountsModel::addAccount(QString &doc, QString &reply)
{
    return processOperation(AccountsFunction, 200401, doc, reply);
}

bool AccountsModel::saveAuthority(QString &doc, QString &reply)
{
    return processOperation(AccountsFunction, 200402, doc, reply);
}

bool AccountsModel::deleteAccount(QString &doc, QString &reply)
{
    return processOperation(AccountsFunction, 200403, doc, reply);
}

bool AccountsModel::resetPassword(QString &doc, QString &reply)
{
    return processOperation(AccountsFunction, 200104, doc, reply);
}

bool AccountsModel::getAccountNames(QStringList &list)
{
    QString doc;
    setOperation(doc, AccountsFunction, 300001);
    return getFieldValues(doc, QStringLiteral("UID"), list);
}
