#pragma once

#include "model.h"

namespace Server {

// Function 100002: the user accounts (table system) and the rights catalogue (table authority).
// Changing an account needs the administrator flag, the first character of the session's
// authority string; the lists need no right of their own (the session decides which of them a
// caller who has not logged in may read).
class AccountsModel : public Model
{
public:
    bool checkRight(const QString &operation) override;
    void query(const Common::Params &params, int &recordCount) override;
    bool execute(const Common::Params &params, QString &msg) override;
    QList<int> queryOperations() const override;

private:
    bool addAccount(const Common::Params &params, QString &msg);
    bool saveAuthority(const Common::Params &params, QString &msg);
    bool deleteAccount(const Common::Params &params, QString &msg);
    bool resetPassword(const Common::Params &params, QString &msg);
};

} // namespace Server
