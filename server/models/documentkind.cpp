/*
 * Writes documents made of one header row and its lines, for whichever tables, fields and stock
 * behaviour a DocumentKind describes. Each public operation builds a body of SQL steps and gives
 * it to write(), which adds the locking and the checks and passes both to Model::runWrite. Stock
 * follows the lines: insertLines posts each one as it is stored, and reverseLines takes the stored
 * ones back before they are deleted. DocumentRules lets a model hook in its own checks, follow-up
 * steps and computed line values. What storedLines describes must match what insertLines posted,
 * or a reversal would not cancel the posting.
 */
#include "documentkind.h"

#include "datetext.h"
#include "registerhelpers.h"
#include "sqlquery.h"
#include "transaction.h"
#include "transactionlockscope.h"

#include <optional>

using namespace Common;

namespace Server {

using namespace Qt::Literals::StringLiterals;

// Quantity and weight keep the default sign and limit of NumberRule; the price is declared
// NotNegative, so a line at price 0 is accepted.
QList<NumberRule> stockLineNumbers()
{
    return {{Docs::StockLine::Quantity},
            {Docs::StockLine::Weight},
            {Docs::StockLine::Price, NumberSign::NotNegative, false, Limits::Price}};
}

// Leaves the table and the stored fields unset, because write() fills them in from the
// DocumentKind before checking.
LineRules stockLineRules(const QStringList &kinds)
{
    return {.itemKinds = kinds, .numbers = stockLineNumbers()};
}

DocumentTexts
DocumentTexts::regular(const QString &errorNoun, const QString &logNoun, const QString &stateNoun)
{
    // The order is positional: four error texts (add, modify, remove, state), then the four log
    // texts in the same order. Log texts end in a colon because the caller appends the number:
    // with 送货单 as the noun, adding note A1 is logged as 添加送货单:A1.
    return {errorNoun + u"建立时更新错误!"_s,
            errorNoun + u"修改时更新错误!"_s,
            errorNoun + u"删除时更新错误!"_s,
            stateNoun + u"设置时更新错误!"_s,
            u"添加"_s + logNoun + u':',
            u"修改"_s + logNoun + u':',
            u"删除"_s + logNoun + u':',
            u"设置"_s + stateNoun + u':'};
}

// Describes the stored lines to reverseStoredLines, including where their warehouse is found. Any
// change to how insertLines chooses warehouse, item, direction or rounding has to be mirrored
// here.
StoredLines DocumentKind::storedLines() const
{
    StoredLines stored;
    stored.table = lines;
    stored.keyColumn = number;
    stored.warehouseColumn = stock.warehouse;
    stored.counterWarehouseColumn = stock.counterWarehouse;
    // The warehouse is read from the document's own header unless the kind names a source table;
    // then it comes from the source row, as in insertLines.
    stored.headerTable = stock.source.isEmpty() ? header : stock.source;
    stored.headerJoin = stock.sourceKey;
    stored.itemOnHeader = stock.itemOnSource;
    // Lines that fail this condition were stored without moving stock, so a reversal has to pass
    // over them too.
    if (!stock.onlyWhen.isEmpty()) {
        stored.condition = u"a.%1=:only"_s.arg(stock.onlyWhen);
        stored.conditionValues = {{":only", stock.onlyValue}};
    }
    // The direction of the original posting, not that of the reversal.
    stored.bookedOut = stock.out;
    stored.rounded = stock.rounded;
    return stored;
}

Documents::Documents(Model &model, Database &db, const DocumentKind &kind)
    : m_model(model)
    , m_db(db)
    , m_kind(kind)
{}

// The temporary packet lives until the inner call returns, so the body may hold it by reference.
bool Documents::add(const Params &params, QString &msg, const DocumentRules &rules)
{
    return add(params, LinesPacket(params, m_kind.linesElement), msg, rules);
}

bool Documents::add(const Params &params,
                    const LinesPacket &lines,
                    QString &msg,
                    const DocumentRules &rules)
{
    const QString number = Param::text(params, m_kind.number);
    const auto body = [&] {
        QStringList columns{m_kind.number};
        QStringList placeholders{u":n"_s};
        QVariantMap values{{":n", number}};
        // Values are paired with columns by index: header field 0 binds to :h0, field 1 to :h1.
        // Only names from the DocumentKind are spliced into the SQL text; what the client sent is
        // bound.
        for (int i = 0; i < m_kind.headerFields.size(); ++i) {
            const Field &field = m_kind.headerFields.at(i);
            columns << field.name;
            placeholders << u":h%1"_s.arg(i);
            values.insert(placeholders.last(), headerValue(params, field));
        }
        // The header goes in before the lines because insertLines reads the warehouse back from
        // this row.
        execSql(m_db,
                u"insert into %1(%2) values(%3)"_s.arg(
                    m_kind.header, columns.join(u','), placeholders.join(u',')),
                values);
        if (rules.afterHeader)
            rules.afterHeader();
        insertLines(number, lines, rules);
        if (rules.afterLines)
            rules.afterLines();
    };
    return write(msg,
                 number,
                 New,
                 &lines,
                 &params,
                 m_kind.texts.addError,
                 m_kind.texts.addLog + number,
                 rules,
                 body);
}

bool Documents::modify(const Params &params, QString &msg, const DocumentRules &rules)
{
    return modify(params, LinesPacket(params, m_kind.linesElement), msg, rules);
}

bool Documents::modify(const Params &params,
                       const LinesPacket &lines,
                       QString &msg,
                       const DocumentRules &rules)
{
    const QString number = Param::text(params, m_kind.number);
    const auto body = [&] {
        // Has to come first: the reversal needs the old lines and the old warehouse, and the
        // statements below delete the former and may overwrite the latter.
        reverseLines(number);
        execSql(m_db,
                u"delete from %1 where %2=:n"_s.arg(m_kind.lines, m_kind.number),
                {{":n", number}});
        QStringList assignments;
        QVariantMap values{{":n", number}};
        for (int i = 0; i < m_kind.headerFields.size(); ++i) {
            const Field &field = m_kind.headerFields.at(i);
            // A fixed field keeps its stored value. The placeholder numbers then have gaps, which
            // is harmless: with field 1 fixed, the statement uses :h0 and :h2.
            if (field.fixed())
                continue;
            assignments << u"%1=:h%2"_s.arg(field.name).arg(i);
            values.insert(u":h%1"_s.arg(i), headerValue(params, field));
        }
        // Needs at least one header field that is not fixed, since an empty SET list is not valid
        // SQL.
        execSql(m_db,
                u"update %1 set %2 where %3=:n"_s.arg(
                    m_kind.header, assignments.join(u','), m_kind.number),
                values);
        if (rules.afterHeader)
            rules.afterHeader();
        insertLines(number, lines, rules);
        if (rules.afterLines)
            rules.afterLines();
    };
    return write(msg,
                 number,
                 Stored,
                 &lines,
                 &params,
                 m_kind.texts.modifyError,
                 m_kind.texts.modifyLog + number,
                 rules,
                 body);
}

// Passes neither lines nor header to write(), so only the model's own rules and the existence of
// the document are checked.
bool Documents::remove(const Params &params, QString &msg, const DocumentRules &rules)
{
    const QString number = Param::text(params, m_kind.number);
    const auto body = [&] {
        // Stock is taken back while lines and header are still there to read; then the lines go
        // before the header, so no line is ever left without one.
        reverseLines(number);
        for (const QString &table : {m_kind.lines, m_kind.header})
            execSql(
                m_db, u"delete from %1 where %2=:n"_s.arg(table, m_kind.number), {{":n", number}});
    };
    return write(msg,
                 number,
                 Stored,
                 nullptr,
                 nullptr,
                 m_kind.texts.removeError,
                 m_kind.texts.removeLog + number,
                 rules,
                 body);
}

// Changes one header column and leaves lines and stock alone. The new state is added to the log
// text along with the number.
bool Documents::setPaidState(const Params &params, QString &msg)
{
    const QString number = Param::text(params, m_kind.number);
    const QString state = RegisterHelpers::textParam(params, m_kind.paidState);
    const auto body = [&] {
        execSql(m_db,
                u"update %1 set %2=:p where %3=:n"_s.arg(
                    m_kind.header, m_kind.paidState, m_kind.number),
                {{":n", number}, {":p", state}});
    };
    return write(msg,
                 number,
                 Stored,
                 nullptr,
                 nullptr,
                 m_kind.texts.stateError,
                 m_kind.texts.stateLog + number + u" 状态: "_s + state,
                 {},
                 body);
}

// The common path of every write. A null lines or header pointer skips the checks of that part,
// which suits operations that touch only the header or delete the document. The checks run from
// the model's first rule, through lines, header and existence, to its check rule, and the first
// refusal ends them.
bool Documents::write(QString &msg,
                      const QString &number,
                      Expect expect,
                      const LinesPacket *lines,
                      const Params *header,
                      const QString &errorText,
                      const QString &logText,
                      const DocumentRules &rules,
                      const std::function<void()> &body)
{
    // A document's own number is its lock: writes of other documents of the kind run beside it.
    // Own checks may look at other documents, so they keep the lock of the whole kind.
    const bool ownChecks = rules.first || rules.check;
    // Declared at function level so that the lock is held until runWrite has returned. Only first
    // and check count as own checks: adding a delivery sets just afterHeader and locks by number,
    // while modifying one sets first and takes the lock below.
    std::optional<TransactionLockScope> byNumber;
    if (!ownChecks)
        byNumber.emplace(m_db, m_kind.header, number);
    const auto check = [&] {
        // Taken before anything is read, so another write of the kind cannot change what the rules
        // and the count below see.
        if (ownChecks)
            lockForWrite(m_db, m_kind.header, number);
        if (rules.first)
            rules.first();
        if (lines) {
            // A copy, because the table and field list are filled in per call and the kind itself
            // is shared and constant.
            LineRules lineRules = m_kind.lineRules;
            lineRules.table = m_kind.lines;
            lineRules.stored = m_kind.lineFields;
            Refusal::raiseIf(checkLines(m_db, *lines, lineRules, expect == New));
        }
        // Adding and modifying both need at least one line; a document cannot be emptied by
        // modifying it.
        if (lines && lines->isEmpty())
            throw Refusal(u"没有明细记录!"_s);
        if (header) {
            Refusal::raiseIf(checkValues(m_db,
                                         *header,
                                         m_kind.header,
                                         m_kind.headerFields,
                                         m_kind.headerRules,
                                         expect == New));
        }
        // Only a new number is checked as a key; for a stored document it is enough that the count
        // below finds it.
        if (expect == New) {
            Refusal::raiseIf(checkKeyText({}, m_kind.header, m_kind.number, number));
        }
        // Adding expects 0 rows and every other operation exactly 1, so a body never updates or
        // deletes a document that is not there.
        const int stored = RegisterHelpers::count(
            m_db,
            u"select count(*) from %1 where %2=:n"_s.arg(m_kind.header, m_kind.number),
            {{":n", number}});
        if (expect == New && stored != 0)
            throw Refusal(u"记录已经存在!"_s);
        if (expect == Stored && stored != 1)
            throw Refusal(u"记录不存在!"_s);
        // Runs last, so it can rely on valid values and on the document being present or absent as
        // expected.
        if (rules.check)
            rules.check();
    };
    return m_model.runWrite(msg, {errorText, logText, check}, body);
}

// Does nothing for a kind that moves no stock. Call it before the lines are deleted or the header
// is changed.
void Documents::reverseLines(const QString &number)
{
    if (m_kind.stock.moves)
        reverseStoredLines(m_model, m_db, m_kind.storedLines(), number);
}

QVariant Documents::headerValue(const Params &params, const Field &field) const
{
    // Amount falls back to 0 and Date to today, whereas Integer and Number have no fallback given
    // here. Text leaves the switch and is read below it.
    switch (field.kind) {
    case Field::Integer:
        return Param::integer(params, field.name);
    case Field::Number:
        return Param::number(params, field.name);
    case Field::Amount:
        return Param::numberOr(params, field.name, 0);
    case Field::Date:
        return DateText::toDateOrToday(Param::text(params, field.name));
    case Field::Text:
        break;
    }
    return RegisterHelpers::textParam(params, field.name);
}

// The lines in packet order. Each posts its stock as it is stored: in the header's stored
// warehouses, or in those of the source row it names.
void Documents::insertLines(const QString &number,
                            const LinesPacket &lines,
                            const DocumentRules &rules)
{
    QStringList columns{m_kind.number};
    QStringList placeholders{u":n"_s};
    for (const Field &field : m_kind.lineFields)
        columns << field.name;
    columns += m_kind.computedLineColumns;
    // Starts at 1 because index 0 is :n. With two line fields and one computed column the list is
    // :n, :c1, :c2, :c3, so each placeholder has the same index as its column.
    for (int i = 1; i < columns.size(); ++i)
        placeholders << u":c%1"_s.arg(i);
    // Prepared once and bound anew for each row.
    SqlQuery insert(m_db,
                    u"insert into %1(%2) values(%3)"_s.arg(
                        m_kind.lines, columns.join(u','), placeholders.join(u',')));
    const DocumentStock &stock = m_kind.stock;
    QString warehouse;
    QString counterWarehouse;
    // One warehouse serves the whole document here, so it is read once. Without a counter
    // warehouse the first column is selected twice, which keeps the query at two columns.
    if (stock.moves && stock.source.isEmpty()) {
        SqlQuery header(m_db,
                        u"select %1,%2 from %3 where %4=:n"_s.arg(stock.warehouse,
                                                                  stock.counterWarehouse.isEmpty()
                                                                      ? stock.warehouse
                                                                      : stock.counterWarehouse,
                                                                  m_kind.header,
                                                                  m_kind.number));
        header.bind(":n", number).exec();
        // The row exists: add has just inserted it, and for modify the check in write() found it.
        header.next();
        warehouse = header.value(0).toString();
        counterWarehouse = header.value(1).toString();
    }
    const QString item = u"物料编号"_s;
    for (int row = 0; row < lines.count(); ++row) {
        QVariant sourceItem;
        // Each line may name a different source row, so warehouse and item are looked up again per
        // line. A line whose source is not found refuses the whole write.
        if (stock.moves && !stock.source.isEmpty()) {
            SqlQuery source(m_db,
                            u"select %1,%2 from %3 where %4=:k"_s.arg(
                                stock.warehouse,
                                stock.itemOnSource ? item : stock.warehouse,
                                stock.source,
                                stock.sourceKey));
            source.bind(":k", lines.text(row, stock.sourceKey)).exec();
            if (!source.next())
                throw Refusal(stock.unknownSource);
            warehouse = source.value(0).toString();
            sourceItem = source.value(1);
        }
        // The callback must return one value per computed column, in the same order. For a
        // delivery these are 金额 and 已收金额: quote 12, net weight 50 and Price 1 give 600 and 0.
        const QVariantList computed
            = rules.lineValues ? rules.lineValues(lines, row) : QVariantList();
        for (int i = 0; i < computed.size(); ++i) {
            // The line rules saw only the packet, so values computed from it are checked here,
            // before they reach the insert.
            Refusal::raiseIf(checkColumnNumber(lineNameOf(m_db, lines, row, m_kind.lineRules),
                                               m_kind.lines,
                                               m_kind.computedLineColumns.at(i),
                                               computed.at(i)));
        }
        insert.bind(":n", number);
        // Runs on from the line fields into the computed values, following the order in which the
        // columns were listed.
        int column = 1;
        for (const Field &field : m_kind.lineFields) {
            const QString &placeholder = placeholders.at(column++);
            if (field.kind == Field::Integer)
                insert.bind(placeholder, lines.integer(row, field.name));
            else if (field.kind == Field::Text)
                insert.bind(placeholder, lines.text(row, field.name));
            else
                insert.bind(placeholder, lines.number(row, field.name));
        }
        for (const QVariant &value : computed)
            insert.bind(placeholders.at(column++), value);
        insert.exec();
        // The line is stored either way; this only decides whether it moves stock. It is the
        // counterpart of the condition in storedLines.
        if (!stock.moves
            || (!stock.onlyWhen.isEmpty() && lines.text(row, stock.onlyWhen) != stock.onlyValue)) {
            continue;
        }
        const QVariant posted
            = stock.itemOnSource ? sourceItem : lines.integer(row, Docs::StockLine::Item);
        const double net = lines.number(row, Docs::StockLine::Weight);
        // The choice between rounded and plain posting is also handed to the reversal through
        // storedLines, so both sides treat the weight alike.
        const auto post = [&](const QString &into, bool out) {
            if (stock.rounded)
                m_model.updateStockRounded(posted, into, net, out);
            else
                m_model.updateStock(posted, into, net, out);
        };
        // The counter warehouse gets the opposite movement: with out set and a net weight of 25,
        // 25 leaves the first warehouse and 25 enters the other.
        post(warehouse, stock.out);
        if (!stock.counterWarehouse.isEmpty())
            post(counterWarehouse, !stock.out);
    }
}

// Meant to be called from a rule inside the write, as deliveries do in afterHeader, so the stamp
// belongs to the same write as the document. A 客户 number without a customer row changes nothing.
void markCustomerUpdated(Database &db, const Params &params)
{
    execSql(db,
            u"update 客户资料 set 更新日期=:t where 编号=:c"_s,
            {{":t", QDateTime::currentDateTime()}, {":c", Param::integer(params, u"客户"_s)}});
}

} // namespace Server
