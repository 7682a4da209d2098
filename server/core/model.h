#pragma once

#include "database.h"
#include "params.h"
#include "sharequery.h"
#include "userinfo.h"

#include <QString>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <optional>

namespace Server {

// A refusal found while a write runs (a missing record, a rule the write would break). Thrown
// inside Model::runWrite, it rolls the write back and its text becomes the answer.
struct Refusal : std::exception
{
    explicit Refusal(QString refusal)
        : text(std::move(refusal))
    {}
    const char *what() const noexcept override { return "refused"; }
    // Throws a Refusal with text unless text is empty.
    static void raiseIf(const QString &text);

    QString text;
};

// What Model::runWrite needs besides the write itself.
struct WriteSteps
{
    WriteSteps(QString errorText, QString logText = {}, std::function<void()> check = {})
        : errorText(std::move(errorText))
        , logText(std::move(logText))
        , check(std::move(check))
    {}

    QString errorText;           // the answer when the write fails
    QString logText;             // the user-log line, committed with the write; none when empty
    std::function<void()> check; // runs first in the transaction and may throw Refusal
};

// Base of the server's business models. A model runs the operations of one function code on its
// session's connection: Execute for commands (Process), Query for lists (Request), both guarded by
// the rights check against table authority. Models keep no state between calls.
class Model
{
public:
    virtual ~Model() = default;

    // peerAddress: the client's address (none in tests that run a model on its own).
    void setContext(UserLoginInfo *user,
                    Database *db,
                    ShareQuery *query,
                    const QString *peerAddress = nullptr);

    virtual bool checkRight(const QString &operation) = 0;
    // The right (module, function of table authority) that checkRight asks for operation, when
    // it asks the catalogue for one.
    struct Right
    {
        QString module;
        QString function;
    };
    virtual std::optional<Right> rightOf(const QString & /*operation*/) const { return {}; }
    virtual void query(const Common::Params &params, int &recordCount) = 0;
    virtual bool execute(const Common::Params &params, QString &msg) = 0;
    // The operation codes the model answers with Request (its lists and queries).
    virtual QList<int> queryOperations() const { return {}; }
    // The model's refusal text for a missing right.
    virtual QString noPermissionText() const { return NoPermission; }

    // Whether the session's user holds the right (module, function): exactly one row of
    // authority must match and its character of the authority string must be "1". The row of
    // the call's own right comes with the account (UserLoginInfo::callRight).
    bool hasRight(const QString &module, const QString &function);

    // Server log entry "<now> 用户：<uid>\r\n 日志：<text>", only while a user is logged in.
    void appendLog(const QString &text);
    // One row of UserLogs in a transaction of its own; a failure only goes to the server log.
    void writeUserLog(const QString &text);
    // Stores a session token for today; errors reach the caller.
    void addToken(const QString &uid, const QString &token);
    // Ends the sessions of an account whose password changed or that is deleted: its tokens go,
    // except the token of this session when the account is its own (the session that changed its
    // password goes on). Sessions of the application server end at their next call, as they
    // compare the account's password with the one they logged in with. Errors reach the caller.
    void endSessions(const QString &uid);

    // Stock posting, inside the caller's transaction; errors reach the caller. A posting to an
    // item/warehouse pair without a stock row creates the row first, so stock and journal agree.
    // Inside runWrite the postings wait until the body has run (or postPendingStock is called):
    // then each stock row is changed once, in the order of the row locks, so that the rows that
    // every writer posts to are held only for the end of the transaction.
    void updateStock(const QVariant &item, const QString &warehouse, double quantity, bool out);
    // As updateStock, with the new quantity rounded to six decimals.
    void
    updateStockRounded(const QVariant &item, const QString &warehouse, double quantity, bool out);
    void logStockChange(const QVariant &item, const QString &warehouse, double signedQuantity);
    // Posts the postings that wait, before the write reads stock rows.
    void postPendingStock();

    // The one write of an operation. One write transaction (it takes the lock of the call's kind)
    // runs steps.check and then body, so the checks still hold when body writes; a deadlock with
    // another writer runs both again. A Refusal thrown by either rolls back and answers false with
    // its text. An error of the check itself reaches the caller (the session answers with the
    // error text); an error while opening the transaction, in body or at the commit rolls back
    // and answers false with steps.errorText. The user-log line is written in the same transaction,
    // before body; on success msg is left as body set it.
    bool runWrite(QString &msg, const WriteSteps &steps, const std::function<void()> &body);

    static const QString NoPermission;     // ASCII "!"
    static const QString NoPermissionWide; // full-width "！"
    static const QString UnknownOperation; // "不能识别的操作标识！"

protected:
    UserLoginInfo &user() const { return *m_user; }
    Database &db() const { return *m_db; }
    ShareQuery &shareQuery() const { return *m_query; }
    QString peerAddress() const { return m_peerAddress ? *m_peerAddress : QString(); }

    // Opens the shared query with a list statement. With paged true and a RecNo in the request
    // the paging of the session applies: recordCount starts from RecNo, the statement is cut to one
    // page when the database pages by OFFSET, and the count is raised past the page as the client
    // expects. A request without RecNo gets every row. searched says whether values bind a
    // search, whose count is kept for the session alone; the count of a list whose values are
    // its own filter (a kind of item) is kept for every session, as that of a list without values.
    void openList(const Common::Params &params,
                  int &recordCount,
                  const QString &sql,
                  const QVariantMap &values = {},
                  bool paged = true,
                  bool fromEitherEnd = false,
                  bool searched = true);
    // openList(..) of a paged list whose order ties no two rows (it ends with a unique column):
    // a page in its back half is read from its end, and a deep page past the rows read by OFFSET
    // counts first on every database.
    void openDocumentList(const Common::Params &params,
                          int &recordCount,
                          const QString &sql,
                          const QVariantMap &values = {});

private:
    struct StockPosting
    {
        qint64 item;
        QString warehouse;
        double quantity; // signed
        bool round6;
    };
    void postStock(
        const QVariant &item, const QString &warehouse, double quantity, bool out, bool round6);
    void postStockRows(const QList<StockPosting> &postings);
    bool updateStockRow(const StockPosting &change);
    QList<StockPosting> updateStockRowsTogether(const QList<StockPosting> &changes, bool round6);
    void insertStockRow(const StockPosting &change);

    QList<StockPosting> *m_pendingStock = nullptr; // while runWrite defers the postings

    UserLoginInfo *m_user = nullptr;
    Database *m_db = nullptr;
    ShareQuery *m_query = nullptr;
    const QString *m_peerAddress = nullptr;
};

// Readers of request values. The checked readers throw DbError on text that is not a number, so a
// write rolls back with its update-error text, as a failed conversion did in the original.
namespace Param {
QString text(const Common::Params &params, const QString &name);
bool has(const Common::Params &params, const QString &name);
// number and integer take empty text for an error, numberOr for its fallback.
double number(const Common::Params &params, const QString &name);
double numberOr(const Common::Params &params, const QString &name, double fallback);
qint64 integer(const Common::Params &params, const QString &name);
int operation(const Common::Params &params); // Protocol::NoCode when not a number
double toNumber(const QVariant &value);      // throws DbError
} // namespace Param

} // namespace Server
