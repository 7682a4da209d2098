#include "model.h"

#include "datetext.h"
#include "fulltext.h"
#include "globals.h"
#include "listshapes.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "protocol.h"
#include "schemadefs.h"
#include "sqlquery.h"
#include "transaction.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

using namespace Common;

namespace Server {

using namespace ListShapes;

const QString Model::NoPermission = QStringLiteral("您没有使用这项功能的权限!");
const QString Model::NoPermissionWide = QStringLiteral("您没有使用这项功能的权限！");
const QString Model::UnknownOperation = QStringLiteral("不能识别的操作标识！");

void Model::setContext(UserLoginInfo *user,
                       Database *db,
                       ShareQuery *query,
                       const QString *peerAddress)
{
    m_user = user;
    m_db = db;
    m_query = query;
    m_peerAddress = peerAddress;
}

bool Model::hasRight(const QString &module, const QString &function)
{
    try {
        int id = 0;
        const std::optional<UserLoginInfo::CallRight> &known = user().callRight;
        if (known && known->module == module && known->function == function) {
            id = known->id;
        } else {
            SqlQuery query(
                db(),
                QStringLiteral("select ID from authority where ModuleName=:m and FunctionName=:f"));
            query.bind(":m", module).bind(":f", function).exec();
            QList<int> ids;
            while (query.next())
                ids << query.value(0).toInt();
            if (ids.size() != 1)
                return false;
            id = ids.first();
        }
        const QString &authority = user().authority;
        return id >= 1 && id <= authority.size() && authority.at(id - 1) == QLatin1Char('1');
    } catch (const std::exception &error) {
        appendLog(QString::fromStdString(error.what()));
        return false;
    }
}

void Model::appendLog(const QString &text)
{
    if (user().uid.isEmpty())
        return;
    Globals::instance().appendLog(logStamp() + QStringLiteral(" 用户：") + user().uid
                                  + QStringLiteral("\r\n 日志：") + text);
}

void Model::writeUserLog(const QString &text)
{
    try {
        Transaction transaction(db());
        SqlQuery(db(),
                 QStringLiteral("Insert Into UserLogs(用户,描述,日期) values(:uid,:stext,:dt)"))
            .bind(":uid", user().uid)
            .bind(":stext", text)
            .bind(":dt", QDateTime::currentDateTime())
            .exec();
        transaction.commit();
    } catch (const std::exception &error) {
        appendLog(QString::fromStdString(error.what()));
    }
}

void Model::addToken(const QString &uid, const QString &token)
{
    SqlQuery(db(),
             QStringLiteral("insert into TokenList(sToken,uid,CreateDateTime) "
                            "values(:sToken,:uid,:CreateDateTime)"))
        .bind(":sToken", token)
        .bind(":uid", uid)
        .bind(":CreateDateTime", QDate::currentDate())
        .exec();
}

void Model::endSessions(const QString &uid)
{
    if (uid != user().uid) {
        execSql(db(), QStringLiteral("delete from TokenList where uid=:uid"), {{":uid", uid}});
        return;
    }
    execSql(db(),
            QStringLiteral("delete from TokenList where uid=:uid and sToken<>:own"),
            {{":uid", uid}, {":own", user().token}});
}

void Model::updateStock(const QVariant &item, const QString &warehouse, double quantity, bool out)
{
    postStock(item, warehouse, quantity, out, false);
}

void Model::updateStockRounded(const QVariant &item,
                               const QString &warehouse,
                               double quantity,
                               bool out)
{
    postStock(item, warehouse, quantity, out, true);
}

void Model::postStock(
    const QVariant &item, const QString &warehouse, double quantity, bool out, bool round6)
{
    const StockPosting posting{
        qRound64(Param::toNumber(item)), warehouse, out ? -quantity : quantity, round6};
    if (m_pendingStock)
        m_pendingStock->append(posting);
    else
        postStockRows({posting});
}

void Model::postPendingStock()
{
    if (!m_pendingStock)
        return;
    const QList<StockPosting> postings = std::exchange(*m_pendingStock, {});
    postStockRows(postings);
}

// Each stock row once, in the order of its lock: the locks of the rows are taken together, by
// every writer in the same order, and held only for the rest of the transaction.
void Model::postStockRows(const QList<StockPosting> &postings)
{
    struct Row
    {
        qint64 key;
        StockPosting change;
    };
    QList<Row> rows;
    for (const StockPosting &posting : postings) {
        const auto same = std::find_if(rows.begin(), rows.end(), [&posting](const Row &row) {
            return row.change.item == posting.item && row.change.warehouse == posting.warehouse
                   && row.change.round6 == posting.round6;
        });
        if (same == rows.end())
            rows.append({stockRowKey(posting.warehouse, posting.item), posting});
        else
            same->change.quantity += posting.quantity;
    }
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        return std::tie(a.key, a.change.warehouse, a.change.item, a.change.round6)
               < std::tie(b.key, b.change.warehouse, b.change.item, b.change.round6);
    });
    // The journal first: its lines take no lock, so they stay out of the span the rows are held.
    for (const StockPosting &posting : postings)
        logStockChange(posting.item, posting.warehouse, posting.quantity);
    QList<qint64> keys;
    keys.reserve(rows.size());
    for (const Row &row : std::as_const(rows))
        keys << row.key;
    // The row locks keep one order across writers (and cover a row that does not exist yet), so
    // writers of other rows run beside this one.
    lockStockRows(db(), keys);
    QList<StockPosting> changes;
    changes.reserve(rows.size());
    for (const Row &row : std::as_const(rows))
        changes << row.change;
    if (db().isPostgres()) {
        // Plain postings first: a row made by one is there for a rounded posting of the row.
        for (const bool round6 : {false, true}) {
            QList<StockPosting> kind = changes;
            kind.removeIf([round6](const StockPosting &change) { return change.round6 != round6; });
            for (const StockPosting &change : updateStockRowsTogether(kind, round6))
                insertStockRow(change);
        }
        return;
    }
    for (const StockPosting &change : std::as_const(changes)) {
        if (!updateStockRow(change))
            insertStockRow(change);
    }
}

// One statement changes a row, so concurrent postings never lose an update. False when the row
// does not exist yet.
bool Model::updateStockRow(const StockPosting &change)
{
    static const QString plain
        = QStringLiteral("update 物料仓库明细 set 仓存量=仓存量+:q where 仓库=:w and 物料编号=:id");
    static const QString rounded = QStringLiteral(
        "update 物料仓库明细 set 仓存量=round(仓存量+:q,6) where 仓库=:w and 物料编号=:id");
    SqlQuery update(db(), change.round6 ? rounded : plain);
    update.bind(":q", change.quantity).bind(":w", change.warehouse).bind(":id", change.item).exec();
    return update.numRowsAffected() != 0;
}

// PostgreSQL: the rows of postings of one kind change in one statement, so that a row every
// writer posts to is held for one round trip and the commit instead of one per row. Returns the
// changes whose row does not exist yet.
QList<Model::StockPosting> Model::updateStockRowsTogether(const QList<StockPosting> &changes,
                                                          bool round6)
{
    if (changes.isEmpty())
        return {};
    static const QString update = QStringLiteral(
        "update 物料仓库明细 t set 仓存量=%1 from json_to_recordset(CAST(:rows AS json)) AS "
        "v(w text, id integer, q double precision) where t.仓库=v.w and t.物料编号=v.id "
        "returning t.仓库, t.物料编号");
    static const QString plain = update.arg(QStringLiteral("t.仓存量+v.q"));
    static const QString rounded
        = update.arg(QStringLiteral("round(CAST(t.仓存量+v.q AS numeric),6)"));
    QJsonArray rows;
    for (const StockPosting &change : changes) {
        rows.append(QJsonObject{{QStringLiteral("w"), change.warehouse},
                                {QStringLiteral("id"), change.item},
                                {QStringLiteral("q"), change.quantity}});
    }
    SqlQuery query(db(), round6 ? rounded : plain);
    query.bind(":rows", QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)))
        .exec();
    QSet<std::pair<QString, qint64>> updated;
    while (query.next())
        updated.insert({query.value(0).toString(), query.value(1).toLongLong()});
    QList<StockPosting> missing;
    for (const StockPosting &change : changes) {
        if (!updated.contains({change.warehouse, change.item}))
            missing << change;
    }
    return missing;
}

// A new row starts as a row made with the item would: no opening stock, the item's cost.
void Model::insertStockRow(const StockPosting &change)
{
    SqlQuery(
        db(),
        QStringLiteral("insert into 物料仓库明细(仓库,物料编号,仓存量,单价,初始库存) "
                       "values(:w,:id,:q,(select 货价 from 物料仓库主表 where 物料编号=:id2),0)"))
        .bind(":w", change.warehouse)
        .bind(":id", change.item)
        .bind(":q",
              change.round6 ? QString::number(change.quantity, 'f', 6).toDouble() : change.quantity)
        .bind(":id2", change.item)
        .exec();
}

void Model::logStockChange(const QVariant &item, const QString &warehouse, double signedQuantity)
{
    SqlQuery(db(),
             QStringLiteral("Insert Into 库存变动(物料编号,数量,仓库,日期) Values(:id,:q,:w,:d)"))
        .bind(":id", qRound64(Param::toNumber(item)))
        .bind(":q", signedQuantity)
        .bind(":w", warehouse)
        .bind(":d", DateText::today())
        .exec();
}

void Refusal::raiseIf(const QString &text)
{
    if (!text.isEmpty())
        throw Refusal(text);
}

bool Model::runWrite(QString &msg, const WriteSteps &steps, const std::function<void()> &body)
{
    bool checking = false;
    // Stock is posted after the rest of the write (see postPendingStock).
    QList<StockPosting> pending;
    QList<StockPosting> *const outer = std::exchange(m_pendingStock, &pending);
    const auto stopDeferring = qScopeGuard([this, outer] { m_pendingStock = outer; });
    try {
        inRetriedTransaction(db(), [&] {
            pending.clear();
            checking = true;
            if (steps.check)
                steps.check();
            checking = false;
            // The user-log line commits with the write. Written before it, the line is out of
            // the span that the locks body takes (a number's, the stock rows') are held.
            if (!steps.logText.isEmpty())
                writeUserLog(steps.logText);
            body();
            postPendingStock();
        });
    } catch (const Refusal &refusal) {
        msg = refusal.text;
        return false;
    } catch (const DbError &error) {
        if (checking && !error.isDeadlock())
            throw;
        msg = steps.errorText;
        return false;
    } catch (const std::exception &) {
        if (checking)
            throw;
        msg = steps.errorText;
        return false;
    }
    return true;
}

namespace {

// PostgreSQL: sql with each test of a document's lines that its search reads row by row,
// "exists (... OFFSET 0 ROWS)" (searchOf), left to the planner, which reads every line that
// matches once and hashes them where a statement passes many documents: a count, a list read
// whole, or a page past the first ten from either end, where that test row by row took several
// times as long.
QString linesLeftToPlanner(const QString &sql)
{
    return QString(sql).replace(QStringLiteral(" OFFSET 0 ROWS)"), QStringLiteral(")"));
}

} // namespace

void Model::openDocumentList(const Params &params,
                             int &recordCount,
                             const QString &sql,
                             const QVariantMap &values)
{
    openList(params, recordCount, sql, values, true, true);
}

void Model::openList(const Params &params,
                     int &recordCount,
                     const QString &listSql,
                     const QVariantMap &listValues,
                     bool paged,
                     bool fromEitherEnd,
                     bool searched)
{
    // A document list's search on SQLite reads its set of matches, and its first pages may walk
    // the list's order with each header's test instead.
    const SearchShapes shapes
        = fromEitherEnd && db().isSQLite() ? searchShapes(listSql) : SearchShapes{};
    const bool split = !shapes.matched.isEmpty();
    const QString &sql = split ? shapes.matched : listSql;
    const QVariantMap values = split ? boundIn(sql, listValues) : listValues;
    // A list that is not paged answers every row (the session pages it when asked to).
    const QString &recNoName = Protocol::Element::RecordOffset;
    if (!paged || !params.has(recNoName)) {
        shareQuery().open(linesLeftToPlanner(sql), values);
        return;
    }
    // A RecNo that is not a number fails the request.
    const qint64 recNo = qMax<qint64>(0, Param::integer(params, recNoName));
    const auto openPage =
        [&](const QString &nearSql, QVariantMap pageValues, qint64 from, int rows, bool reversed) {
            const QString pageSql = from < KeysFirstRows ? nearSql : linesLeftToPlanner(nearSql);
            // A list in the order of its party's column reads the page from one group of rows.
            const QString grouped
                = fromEitherEnd ? ofPartyGroup(db(), pageSql, pageValues, from, rows) : pageSql;
            // The few documents a search found (PostgreSQL) and a set of matches bound to the page
            // that holds more than a page (SQLite) are read by their keys first at every page: the
            // members are sorted by the order's columns alone, and only the page's rows are read
            // whole with their parties.
            const bool found = pageValues.contains(FoundDocuments) || bindsSetOfMatches(pageValues);
            const QString keyed = fromEitherEnd && (from >= KeysFirstRows || found)
                                      ? keysFirst(db(), grouped, pageValues, from, rows)
                                      : grouped;
            const auto open = [&] {
                if (reversed)
                    shareQuery().openPageReversed(keyed, pageValues, from, rows);
                else
                    shareQuery().openPage(keyed, pageValues, from, rows);
            };
            if (keyed == grouped) {
                open();
                return;
            }
            // A walk of the keys as deep as this one is cheaper than a worker's start; the few
            // documents found are read without one, and without the two statements that set and
            // reset the setting.
            from = 0;
            if (found)
                open();
            else
                db().withoutParallelWorkers(open);
        };
    // The count of the same statement, without its order, up to the limit of a search's matches
    // counted for the page (limited says whether it has one), taken once, when first needed.
    const QString filtered = withoutFinalOrder(linesLeftToPlanner(sql));
    const qint64 limit = FullText::countLimit(recNo);
    bool limited = false;
    std::optional<qint64> counted;
    const auto countList = [&] {
        if (!counted) {
            QVariantMap countValues = values;
            CountStatement statement{FullText::countStatement(filtered, countValues, limit)};
            limited = !statement.sql.isEmpty();
            if (!limited)
                counted = countByPrefixRange(db(), filtered, countValues);
            if (counted)
                return *counted;
            Database::CountBasis basis;
            if (!limited) {
                statement = withoutPartyLookUps(db(), countStatementOf(filtered, db().isSQLite()));
                if (db().isSQLite())
                    statement = membersCountedFirst(statement);
                // PostgreSQL's count is kept by what SQLite's count of the list reads.
                if (db().isPostgres()) {
                    const CountStatement shape = countStatementOf(filtered, true);
                    basis = {shape.sql, shape.reads};
                    statement = linesFoundFirst(db(), statement, countValues);
                }
            }
            counted = db().listCount(statement.sql, countValues, statement.reads, basis, searched);
        }
        return *counted;
    };
    // The count that chooses the statement of a page: the rows that the text table finds for a
    // list that filters its own columns after its search, else the list's count.
    const auto choosingCount = [&] {
        QVariantMap textValues = values;
        const QString textRows = FullText::choosingCountStatement(filtered, textValues, limit);
        return textRows.isEmpty() ? countList() : db().listCount(textRows, textValues);
    };
    // The statement of the page from start of a list of count rows, with its values.
    const auto countedPage = [&](qint64 count, qint64 start, QVariantMap &pageValues) {
        pageValues = values;
        const QString walked
            = fromEitherEnd && db().isSQLite() ? walkedPastMatches(db(), sql, count, start) : sql;
        return FullText::pageStatement(db(), walked, pageValues, count, start);
    };
    if (db().offsetPaging() && !(fromEitherEnd && recNo >= DeepRows)) {
        // The database cuts the page. A page that is not full tells the exact count; a full one
        // tells only that the list goes on, so the count announces one page more and says that it
        // is a lower bound. An empty page past the end is counted below and shows the last page.
        QVariantMap pageValues = values;
        QString pageSql = FullText::pageStatement(db(), sql, pageValues, -1, recNo);
        // SQLite chooses the statement of a page of a search through its text tables whose first
        // rows do not hold the page, or of a document list's set of matches, by the count of the
        // matches (or of the text table's rows, choosingCount): that count is taken first, and
        // the page answers as any other. A document list whose search comes with each header's
        // test chooses without that count.
        if (split) {
            pageValues = listValues;
            pageSql = firstPageOfMatches(db(), shapes, pageValues, recNo);
        } else if (db().isSQLite() && pageSql == sql
                   && (FullText::choosesByCount(sql)
                       || (fromEitherEnd && setOfMatches(sql).hasMatch())))
            pageSql = countedPage(choosingCount(), recNo, pageValues);
        openPage(pageSql, pageValues, recNo, Globals::PageSize, false);
        const int n = shareQuery().rowCount();
        if (n == Globals::PageSize) {
            recordCount
                = int(qMin<qint64>(recNo, INT_MAX - 2 * Globals::PageSize)) + Globals::PageSize + 1;
            shareQuery().setCountIsLowerBound(true);
            return;
        }
        if (n > 0 || recNo == 0) {
            recordCount = int(qMin<qint64>(recNo + n, INT_MAX));
            return;
        }
    }
    // A RecNo past the last page shows the last page.
    const qint64 count = countList();
    const qint64 start
        = qMax<qint64>(0, qMin(count / Globals::PageSize * Globals::PageSize, recNo));
    // A page in the back half of a list whose order ties no two rows is read from the list's end,
    // in the reverse order, so that the walk passes the rows after it instead of those before.
    // A document list's search split on SQLite reads that page as the first pages of the
    // reversed list are read: a walk from the end with each header's test where it finds the page
    // soon, the set of matches only where it does not (a colour of a tenth of the items read its
    // 20,000 numbers into an index for a last page that the walk finds in 80 headers). A set of
    // the parties found by their name holds few parties, and drives the walk as it did.
    if (fromEitherEnd && start > 0 && 2 * start >= count && !(limited && count >= limit)) {
        const qint64 rows = qMin<qint64>(Globals::PageSize, count - start);
        const qint64 from = count - start - rows;
        QString reversed = reversedOrder(sql);
        QVariantMap reversedValues = values;
        if (split && !shapes.found.startsWith(QStringLiteral("select party."))) {
            reversedValues = listValues;
            reversed = firstPageOfMatches(
                db(), searchShapes(reversedOrder(listSql)), reversedValues, from, rows);
        } else if (db().isSQLite()) {
            reversed = walkedPastMatches(db(), reversed, count, from);
        }
        openPage(reversed, reversedValues, from, int(rows), true);
        recordCount = int(qMin<qint64>(count, INT_MAX));
        return;
    }
    // A list without rows reads only its columns (LIMIT 0), not the table in its order.
    QVariantMap pageValues;
    const QString pageSql = countedPage(count, start, pageValues);
    openPage(pageSql, pageValues, start, count > 0 ? Globals::PageSize : 0, false);
    shareQuery().setCountIsLowerBound(limited && count >= limit);
    recordCount = int(qMin<qint64>(count, INT_MAX));
}

namespace Param {

QString text(const Params &params, const QString &name)
{
    return params.value(name);
}

bool has(const Params &params, const QString &name)
{
    return params.has(name);
}

double toNumber(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int
        || value.typeId() == QMetaType::LongLong) {
        return value.toDouble();
    }
    bool ok = false;
    const double number = NumberText::toDouble(value.toString().trimmed(), &ok);
    if (!ok)
        throw DbError(QStringLiteral("'%1' is not a valid number").arg(value.toString()));
    return number;
}

double number(const Params &params, const QString &name)
{
    return toNumber(text(params, name));
}

double numberOr(const Params &params, const QString &name, double fallback)
{
    const QString value = text(params, name).trimmed();
    return value.isEmpty() ? fallback : toNumber(value);
}

qint64 integer(const Params &params, const QString &name)
{
    const QString value = text(params, name).trimmed();
    bool ok = false;
    const qint64 number = NumberText::toInt64(value, &ok);
    if (!ok)
        throw DbError(QStringLiteral("'%1' is not a valid integer").arg(value));
    return number;
}

int operation(const Params &params)
{
    return NumberText::toIntDef(text(params, Protocol::Element::Operation), Protocol::NoCode);
}

} // namespace Param

} // namespace Server
