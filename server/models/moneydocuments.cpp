/*
 * Saves, changes and removes a money document: a header row plus shares that spread its amount
 * over the lines of other documents. A MoneyDocumentKind supplies tables, fields and texts, so one
 * body of code serves different kinds. save and remove hand Documents::write a callback holding
 * the SQL, and Allocation keeps the shares and the states of the documents they name. Inside the
 * callback the header comes before the shares, so a refusal found late relies on the write being
 * rolled back.
 */
#include "moneydocuments.h"

#include "allocation.h"
#include "datetext.h"
#include "documentkind.h"
#include "linespacket.h"
#include "model.h"
#include "registerhelpers.h"
#include "sqlquery.h"

using namespace Common;

namespace Server {

using namespace Qt::Literals::StringLiterals;

using namespace RegisterHelpers;

namespace {

// The date is kept with its time of day when the client sends one; a plain date (the client's
// date picker) stays a date, as the other documents' dates are, so that a list shows no
// "00:00:00" after it where the database keeps dates as text.
QVariant documentDate(const Params &params, const QString &name)
{
    const QString text = Param::text(params, name);
    bool ok = false;
    const QDateTime dateTime = DateText::parseDateTime(text, &ok);
    if (ok && dateTime.time() != QTime(0, 0))
        return dateTime;
    // Reached by text that does not parse as date and time and by text whose time is midnight, so
    // a sent 00:00:00 is handled like a plain date while 14:30 keeps its time.
    return DateText::toDateOrToday(text);
}

} // namespace

// Built anew from m_kind on each call, with the shares table in the place of a document's lines.
// The header amount and the share amounts are both declared NotNegative within Limits::Money.
DocumentKind MoneyDocuments::documentKind() const
{
    // A share names a line of a document by its number and item; the allocation finds the line.
    // The shares of a new document are the open lines the client loaded, with amounts entered.
    return {.header = m_kind.header,
            .lines = m_kind.tables().shares,
            .number = m_kind.number,
            .headerFields = {{m_kind.person},
                             {m_kind.amount, Field::Amount},
                             {m_kind.partner, Field::Integer},
                             {m_kind.date, Field::Date},
                             {m_kind.remark}},
            .lineFields = {{m_kind.tables().document},
                           {m_kind.tables().item, Field::Integer},
                           Docs::Share::Amount,
                           Docs::Share::Remark},
            .lineRules
            = {.namesItem = false,
               .texts = {{m_kind.tables().document}},
               .numbers = {{Docs::Share::Amount, NumberSign::NotNegative, true, Limits::Money}},
               .newLinesOnly = false},
            .headerRules
            = {.numbers = {{m_kind.amount, NumberSign::NotNegative, true, Limits::Money}},
               .references = {{m_kind.partner, m_kind.partners}}},
            .texts = DocumentTexts::regular(m_kind.noun, m_kind.noun)};
}

// Keeps references only, so model, database and kind must outlive this object; MoneyDocumentModel
// makes a fresh one for each call.
MoneyDocuments::MoneyDocuments(Model &model, Database &db, const MoneyDocumentKind &kind)
    : m_model(model)
    , m_db(db)
    , m_kind(kind)
{}

// An empty result means success; save passes any other text to Refusal::raiseIf.
QString MoneyDocuments::write(const Params &params, const LinesPacket &lines, bool adding)
{
    const QString number = Param::text(params, m_kind.number);
    // Converted once, so the figure stored in the header is the one the total of the shares is
    // checked against.
    const Money amount = Money::fromValue(Param::text(params, m_kind.amount));
    const QVariantMap values{{":n", number},
                             {":person", textParam(params, m_kind.person)},
                             {":amount", amount.toDouble()},
                             {":partner", Param::integer(params, m_kind.partner)},
                             {":d", documentDate(params, m_kind.date)},
                             {":r", textParam(params, m_kind.remark)}};
    if (adding) {
        execSql(
            m_db,
            u"insert into %1(%2,%3,%4,%5,%6,备注) values(:n,:person,:amount,:partner,:d,:r)"_s.arg(
                m_kind.header,
                m_kind.number,
                m_kind.person,
                m_kind.amount,
                m_kind.partner,
                m_kind.date),
            values);
    } else {
        // The number appears only in the where clause, so a modification cannot renumber a
        // document. The arguments keep the insert's order, although %2 stands last in this text.
        execSql(m_db,
                u"update %1 set %3=:person,%4=:amount,%5=:partner,%6=:d,备注=:r where %2=:n"_s.arg(
                    m_kind.header,
                    m_kind.number,
                    m_kind.person,
                    m_kind.amount,
                    m_kind.partner,
                    m_kind.date),
                values);
    }
    Allocation allocation(m_db, m_kind.tables());
    const QList<Allocation::Share> shares = allocation.sharesOf(lines);
    Money total;
    for (const Allocation::Share &share : shares)
        total += share.amount;
    // Shares may stay below the amount: 60 and 30 of 100 pass and leave 10 unallocated, 60 and 41
    // are refused.
    if (total > amount)
        return u"分配金额超过"_s + m_kind.amount + u"!"_s;
    // Read before replace, because afterwards a document that is no longer named could not be
    // found through the shares, and its state would stay as it was.
    QStringList touched = allocation.documentsOf(number);
    switch (allocation.replace(number, shares)) {
    case Allocation::Problem::None:
        break;
    case Allocation::Problem::UnknownLine:
        return m_kind.unknownLine;
    case Allocation::Problem::NegativeShare:
        return u"分配金额不能为负数!"_s;
    case Allocation::Problem::Overpaid:
        return m_kind.overpaid;
    }
    // Documents touched before or now get the state their lines show.
    for (const QString &document : allocation.documentsOf(number)) {
        // Keeps each document once: with A and B stored and B and C sent, the list becomes A, B,
        // C.
        if (!touched.contains(document))
            touched << document;
    }
    // Must follow replace, as the state is derived from the lines as they stand then.
    for (const QString &document : touched)
        allocation.updateState(document);
    return {};
}

// adding selects the write mode, the error text and the log text together, so the three have to
// change together.
bool MoneyDocuments::save(const Params &params, QString &msg, bool adding)
{
    const QString number = Param::text(params, m_kind.number);
    const LinesPacket lines(params, m_kind.sharesElement);
    const DocumentKind kind = documentKind();
    return Documents(m_model, m_db, kind)
        .write(msg,
               number,
               adding ? Documents::New : Documents::Stored,
               &lines,
               &params,
               adding ? kind.texts.addError : kind.texts.modifyError,
               (adding ? kind.texts.addLog : kind.texts.modifyLog) + number,
               {},
               [&] { Refusal::raiseIf(write(params, lines, adding)); });
}

bool MoneyDocuments::remove(const Params &params, QString &msg)
{
    const QString number = Param::text(params, m_kind.number);
    const DocumentKind kind = documentKind();
    return Documents(m_model, m_db, kind)
        .write(msg,
               number,
               Documents::Stored,
               nullptr,
               nullptr,
               kind.texts.removeError,
               kind.texts.removeLog + number,
               {},
               [&] {
                   // The shares go before the header, within the same write, so neither is left
                   // without the other.
                   Allocation(m_db, m_kind.tables()).remove(number);
                   execSql(m_db,
                           u"delete from %1 where %2=:n"_s.arg(m_kind.header, m_kind.number),
                           {{":n", number}});
               });
}

bool MoneyDocuments::updateState(const Params &params, QString &msg)
{
    msg = u"记录不存在!"_s;
    Allocation allocation(m_db, m_kind.tables());
    const QStringList documents = allocation.documentsOf(Param::text(params, m_kind.number));
    bool result = false;
    for (const QString &document : documents) {
        // The call stands left of ||, so an earlier success never skips a later document. The
        // result is true once one document succeeded: success, failure, success gives true.
        // Without documents the preset text and false remain.
        result = m_model.runWrite(msg,
                                  {u"更新"_s + m_kind.noun + u"状态时错误!"_s,
                                   u"更新"_s + m_kind.noun + u"状态"_s},
                                  [&] { allocation.updateState(document); })
                 || result;
    }
    return result;
}

} // namespace Server
