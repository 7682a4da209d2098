#pragma once

#include "model.h"

// Function 100002: the user accounts (table system) and the rights catalogue (table authority).
// Changing an account needs the administrator flag, the first character of the session's
// authority string; the lists need no right of their own (the session decides which of them a
// caller who has not logged in may read).
class AccountsModel : public Model
{
public:
    bool checkRight(const QString &operation) override;
    void query(const Params &params, int &recordCount) override;
    bool execute(const Params &params, QString &msg) override;

private:
    bool addAccount(const Params &params, QString &msg);
    bool saveAuthority(const Params &params, QString &msg);
    bool deleteAccount(const Params &params, QString &msg);
    bool resetPassword(const Params &params, QString &msg);
};
