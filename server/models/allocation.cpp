#include "allocation.h"

#include "documentfields.h"
#include "linespacket.h"
#include "numbertext.h"
#include "sqlquery.h"

#include <QRegularExpression>

#include <cmath>

using namespace Common;

namespace Server {

using namespace Qt::Literals::StringLiterals;

namespace {

// Whole part up to 15 digits keeps every amount far inside qint64 thousandths.
constexpr int MaxWholeDigits = 15;

} // namespace

Money Money::fromDouble(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        throw DbError(QStringLiteral("'%1' is not a valid amount").arg(value));
    return Money(qint64(std::llround(value * 1000.0)));
}

Money Money::lineAmount(double value)
{
    const std::optional<qint64> fen = NumberText::toFen(value);
    if (!fen)
        throw DbError(QStringLiteral("'%1' is not a valid amount").arg(value));
    return Money(*fen * 10);
}

Money Money::fromValue(const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return fromDouble(double(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};
    static const QRegularExpression decimal(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch m = decimal.match(text);
    if (m.hasMatch() && (!m.captured(2).isEmpty() || !m.captured(3).isEmpty())
        && m.captured(2).size() <= MaxWholeDigits) {
        const QString fraction = m.captured(3);
        qint64 milli = m.captured(2).isEmpty() ? 0 : m.captured(2).toLongLong() * 1000;
        milli += fraction.left(3).leftJustified(3, QLatin1Char('0')).toLongLong();
        if (fraction.size() > 3 && fraction.at(3) >= QLatin1Char('5'))
            milli += 1;
        return Money(m.captured(1) == QLatin1String("-") ? -milli : milli);
    }
    // Exponent forms and the like, as the number readers accept them.
    bool ok = false;
    const double number = NumberText::toDouble(text, &ok);
    if (!ok)
        throw DbError(QStringLiteral("'%1' is not a valid amount").arg(text));
    return fromDouble(number);
}

QString Money::toText() const
{
    const qint64 magnitude = m_milli < 0 ? -m_milli : m_milli;
    return QStringLiteral("%1%2.%3")
        .arg(m_milli < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 1000)
        .arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
}

QString
Allocation::openSql(const Database &db, const AllocationTables &tables, const QString &alias)
{
    return fenSql(db, alias + u'.' + tables.amount) + u'-'
           + fenSql(db, alias + u'.' + tables.settled);
}

const AllocationTables &Allocation::purchases()
{
    static const AllocationTables tables{u"物料进仓明细"_s,
                                         u"物料进仓主表"_s,
                                         u"进仓单号"_s,
                                         u"物料编号"_s,
                                         u"金额"_s,
                                         u"已付金额"_s,
                                         u"收款"_s,
                                         u"已付款"_s,
                                         u"未付款"_s,
                                         u"付款明细"_s,
                                         u"付款编号"_s};
    return tables;
}

const AllocationTables &Allocation::deliveries()
{
    static const AllocationTables tables{u"送货明细"_s,
                                         u"送货主表"_s,
                                         u"送货单号"_s,
                                         u"物料编号"_s,
                                         u"金额"_s,
                                         u"已收金额"_s,
                                         u"收款"_s,
                                         u"已收款"_s,
                                         u"未收款"_s,
                                         u"收款明细"_s,
                                         u"收款编号"_s};
    return tables;
}

Allocation::Allocation(Database &db, const AllocationTables &tables)
    : m_db(db)
    , m_t(tables)
{}

QList<Allocation::Share> Allocation::sharesOf(const LinesPacket &packet) const
{
    QList<Share> shares;
    for (int row = 0; row < packet.count(); ++row) {
        const Money amount = Money::fromValue(packet.value(row, Docs::Share::Amount));
        if (amount.isZero())
            continue;
        shares.append({packet.text(row, m_t.document),
                       packet.integer(row, m_t.item),
                       amount,
                       packet.text(row, Docs::Share::Remark)});
    }
    return shares;
}

Allocation::Problem Allocation::replace(const QString &owner, const QList<Share> &shares)
{
    for (const Share &share : shares) {
        if (share.amount < Money())
            return Problem::NegativeShare;
    }
    QList<Group> groups = groupsOf(owner);
    execSql(m_db,
            QStringLiteral("delete from %1 where %2=:o").arg(m_t.shares, m_t.owner),
            {{":o", owner}});
    SqlQuery insert(m_db,
                    QStringLiteral("insert into %1(%2,%3,%4,金额,备注) values(:o,:d,:i,:a,:r)")
                        .arg(m_t.shares, m_t.owner, m_t.document, m_t.item));
    for (const Share &share : shares) {
        insert.bind(":o", owner)
            .bind(":d", share.document)
            .bind(":i", share.item)
            .bind(":a", share.amount.toDouble())
            .bind(":r", share.remark.isNull() ? QStringLiteral("") : share.remark)
            .exec();
        const Group group{share.document, share.item};
        if (!groups.contains(group))
            groups.append(group);
    }
    Problem result = Problem::None;
    for (const Group &group : groups) {
        const Problem problem = rederive(group);
        if (result == Problem::None)
            result = problem;
    }
    return result;
}

QStringList Allocation::remove(const QString &owner)
{
    const QStringList documents = documentsOf(owner);
    const QList<Group> groups = groupsOf(owner);
    execSql(m_db,
            QStringLiteral("delete from %1 where %2=:o").arg(m_t.shares, m_t.owner),
            {{":o", owner}});
    for (const Group &group : groups)
        rederive(group);
    for (const QString &document : documents) {
        execSql(m_db,
                QStringLiteral("update %1 set %2=:s where %3=:d")
                    .arg(m_t.header, m_t.state, m_t.document),
                {{":s", m_t.openState}, {":d", document}});
    }
    return documents;
}

QStringList Allocation::documentsOf(const QString &owner)
{
    SqlQuery query(m_db,
                   QStringLiteral("select distinct %1 from %2 where %3=:o order by %1")
                       .arg(m_t.document, m_t.shares, m_t.owner));
    query.bind(":o", owner).exec();
    QStringList documents;
    while (query.next())
        documents << query.value(0).toString();
    return documents;
}

int Allocation::settledDocumentsOf(const QString &owner)
{
    return SqlQuery(m_db,
                    QStringLiteral("select count(*) from %1 where %2=:s and %3 in "
                                   "(select %3 from %4 where %5=:o)")
                        .arg(m_t.header, m_t.state, m_t.document, m_t.shares, m_t.owner))
        .bind(":s", m_t.settledState)
        .bind(":o", owner)
        .scalar()
        .toInt();
}

QString Allocation::updateState(const QString &document)
{
    SqlQuery lines(m_db,
                   QStringLiteral("select %1,%2 from %3 where %4=:d")
                       .arg(m_t.amount, m_t.settled, m_t.lines, m_t.document));
    lines.bind(":d", document).exec();
    bool settled = true;
    while (lines.next()) {
        if (Money::fromValue(lines.value(0)).atFen() != Money::fromValue(lines.value(1)).atFen())
            settled = false;
    }
    const QString state = settled ? m_t.settledState : m_t.openState;
    execSql(
        m_db,
        QStringLiteral("update %1 set %2=:s where %3=:d").arg(m_t.header, m_t.state, m_t.document),
        {{":s", state}, {":d", document}});
    return state;
}

bool Allocation::isCovered(const QString &document)
{
    return SqlQuery(
               m_db,
               QStringLiteral("select count(*) from %1 where %2=:d").arg(m_t.shares, m_t.document))
               .bind(":d", document)
               .scalar()
               .toInt()
           > 0;
}

QHash<qint64, Money> Allocation::sharesByItem(const QString &document)
{
    SqlQuery query(m_db,
                   QStringLiteral("select %1,金额 from %2 where %3=:d")
                       .arg(m_t.item, m_t.shares, m_t.document));
    query.bind(":d", document).exec();
    QHash<qint64, Money> sums;
    while (query.next())
        sums[query.value(0).toLongLong()] += Money::fromValue(query.value(1));
    return sums;
}

void Allocation::rederive(const QString &document)
{
    // The set of items that have lines or shares on the document.
    SqlQuery query(
        m_db,
        QStringLiteral("select %1 from %2 where %3=:d union select %1 from %4 where %3=:d2")
            .arg(m_t.item, m_t.lines, m_t.document, m_t.shares));
    query.bind(":d", document).bind(":d2", document).exec();
    QList<qint64> items;
    while (query.next()) {
        if (!query.value(0).isNull())
            items << query.value(0).toLongLong();
    }
    for (const qint64 item : items)
        rederive(Group{document, item});
}

QList<Allocation::Group> Allocation::groupsOf(const QString &owner)
{
    SqlQuery query(m_db,
                   QStringLiteral("select distinct %1,%2 from %3 where %4=:o")
                       .arg(m_t.document, m_t.item, m_t.shares, m_t.owner));
    query.bind(":o", owner).exec();
    QList<Group> groups;
    while (query.next())
        groups.append({query.value(0).toString(), query.value(1).toLongLong()});
    return groups;
}

Allocation::Problem Allocation::rederive(const Group &group)
{
    struct Line
    {
        QVariant id;
        Money amount;
    };
    // The lines first, locked on PostgreSQL: a concurrent allocation or change of the same lines
    // waits here, and the shares read next then include what it committed.
    QList<Line> lines;
    SqlQuery read(m_db,
                  QStringLiteral("select %1,%2 from %3 where %4=:d and %5=:i order by %6%7")
                      .arg(rowId(),
                           m_t.amount,
                           m_t.lines,
                           m_t.document,
                           m_t.item,
                           m_db.isPostgres() ? QStringLiteral("ctid") : QStringLiteral("rowid"),
                           m_db.isPostgres() ? QStringLiteral(" for update") : QString()));
    read.bind(":d", group.document).bind(":i", group.item).exec();
    while (read.next())
        lines.append({read.value(0), Money::fromValue(read.value(1)).atFen()});

    SqlQuery shares(m_db,
                    QStringLiteral("select 金额 from %1 where %2=:d and %3=:i")
                        .arg(m_t.shares, m_t.document, m_t.item));
    shares.bind(":d", group.document).bind(":i", group.item).exec();
    Money total;
    while (shares.next())
        total += Money::fromValue(shares.value(0));

    if (lines.isEmpty())
        return total.isZero() ? Problem::None : Problem::UnknownLine;

    const QString target
        = m_db.isPostgres() ? QStringLiteral("ctid=CAST(:id AS tid)") : QStringLiteral("rowid=:id");
    SqlQuery update(
        m_db, QStringLiteral("update %1 set %2=:v where %3").arg(m_t.lines, m_t.settled, target));
    Money remaining = total;
    Money capacity;
    for (int i = 0; i < lines.size(); ++i) {
        const Money room = std::max(lines.at(i).amount, Money());
        capacity += room;
        Money value = remaining;
        if (i + 1 < lines.size())
            value = std::clamp(remaining, Money(), room);
        update.bind(":v", value.toDouble()).bind(":id", lines.at(i).id).exec();
        remaining -= value;
    }
    return total > capacity ? Problem::Overpaid : Problem::None;
}

// The database's own row identifier, as a value to bind again: lines carry no key of their own,
// and two lines of one item on one document must still be told apart.
QString Allocation::rowId() const
{
    return m_db.isPostgres() ? QStringLiteral("CAST(ctid AS text)") : QStringLiteral("rowid");
}

} // namespace Server
