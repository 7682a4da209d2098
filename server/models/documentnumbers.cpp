#include "documentnumbers.h"

#include "protocol.h"
#include "schemadefs.h"
#include "sqlquery.h"

#include <QVariantMap>

using namespace Common;

namespace Server {

namespace DocumentNumbers {

namespace {

const Kind Kinds[] = {
    {Protocol::Function::PurchaseReceipts, "物料进仓主表", "进仓单号", "JH"},
    {Protocol::Function::StockTransfers, "物料转移主表", "转移单号", "ZY"},
    {Protocol::Function::StockWriteOffs, "物料报损主表", "报损单号", "BS"},
    {Protocol::Function::Formulas, "物料仓库主表", "货号", "PF"},
    {Protocol::Function::CustomerQuotes, "报价主表", "报价单号", "BJ"},
    {Protocol::Function::Production, "生产主表", "生产单号", "SC"},
    {Protocol::Function::ProductionWriteOffs, "报损主表", "报损单号", "BS"},
    {Protocol::Function::Deliveries, "送货主表", "送货单号", "SH"},
    {Protocol::Function::CustomerReturns, "退货主表", "退货单号", "TH"},
    {Protocol::Function::SupplierReturns, "物料退货主表", "退货单号", "TH"},
    {Protocol::Function::SupplierQuotes, "供应商报价主表", "报价单号", "BJ"},
    {Protocol::Function::CustomerReceipts, "收款主表", "收款编号", "SK"},
    {Protocol::Function::SupplierPayments, "付款主表", "付款编号", "FK"},
};

// The server's numbering starts one above this on an empty table; running numbers start from
// its digits after the first two (eight zeros).
const QString Seed = QStringLiteral("1000000000");
constexpr int CounterWidth = 3;
// Proposals skipped because a number is in use (only hand-typed numbers can be in the way).
constexpr int MaxSkips = 1000;

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

struct Column
{
    QString table;
    QString name;
};

Column columnOf(const Kind &kind)
{
    return {QString::fromUtf8(kind.table), QString::fromUtf8(kind.column)};
}

// Numbers compare by their characters, whatever collation the database was created with.
QString byteOrder(const Database &db, const QString &column)
{
    return db.isPostgres() ? column + QStringLiteral(" COLLATE \"C\"") : column;
}

// The largest number among the longest ones that meet the condition; null when there is none.
QString longestLargest(Database &db,
                       const Column &column,
                       const QString &condition,
                       const QVariantMap &values)
{
    SqlQuery query(db,
                   QStringLiteral("select %1 from %2 where %1 is not null and %3 "
                                  "order by length(%1) desc, %4 desc limit 1")
                       .arg(column.name, column.table, condition, byteOrder(db, column.name)));
    const QVariant value = query.bind(values).scalar();
    return value.isNull() ? QString() : value.toString();
}

// Condition: the column holds the prefix followed by nothing but digits. The prefixes are this
// system's own letters and digits, so they need no escaping in the patterns.
QString
digitsAfter(const Database &db, const QString &column, const QString &prefix, QVariantMap &values)
{
    if (db.isPostgres()) {
        values.insert(QStringLiteral(":digits"),
                      QLatin1Char('^') + prefix + QStringLiteral("[0-9]+$"));
        return column + QStringLiteral(" ~ :digits");
    }
    // The range of the numbers after the prefix ("0" to ":", which follows "9") bounds the walk
    // of the column's index: SQLite plans no statement by its bound patterns.
    values.insert(QStringLiteral(":lowest"), prefix + QLatin1Char('0'));
    values.insert(QStringLiteral(":beyond"), prefix + QLatin1Char(':'));
    values.insert(QStringLiteral(":digits"), prefix + QStringLiteral("[0-9]*"));
    values.insert(QStringLiteral(":other"), prefix + QStringLiteral("*[^0-9]*"));
    return QStringLiteral("%1>=:lowest and %1<:beyond and %1 GLOB :digits and %1 NOT GLOB :other")
        .arg(column);
}

QString largestWithDigitsAfter(Database &db, const Column &column, const QString &prefix)
{
    QVariantMap values;
    const QString condition = digitsAfter(db, column.name, prefix, values);
    return longestLargest(db, column, condition, values);
}

// The largest article number of the customer's current formulas; null when there is none.
QString customerLargest(Database &db, const QString &customer)
{
    return longestLargest(
        db,
        {QStringLiteral("物料仓库主表"), QStringLiteral("货号")},
        QStringLiteral("物料编号 in (select 物料编号 from 配方主表 where 历史=:current "
                       "and 客户 in (select 编号 from 客户资料 where 名称=:customer))"),
        {{QStringLiteral(":current"), QStringLiteral("否")},
         {QStringLiteral(":customer"), customer}});
}

QString dated(Database &db, const Column &column, const QString &prefix, const QDate &today)
{
    const QString day = prefix + today.toString(QStringLiteral("yyyyMMdd"));
    const QString largest = largestWithDigitsAfter(db, column, day);
    QString counter
        = incrementTail(largest.isNull() ? QStringLiteral("0") : largest.mid(day.size()));
    while (counter.size() > CounterWidth && counter.startsWith(QLatin1Char('0')))
        counter.remove(0, 1);
    return day + counter.rightJustified(CounterWidth, QLatin1Char('0'));
}

int columnWidth(const Column &column)
{
    const Schema::ColumnDef *def = Schema::table(column.table).column(column.name);
    return def ? def->length : 0;
}

} // namespace

const Kind *kind(int function)
{
    for (const Kind &k : Kinds) {
        if (k.function == function)
            return &k;
    }
    return nullptr;
}

QString incrementTail(const QString &number)
{
    int start = number.size();
    while (start > 0 && isAsciiDigit(number.at(start - 1)))
        --start;
    QString digits = number.mid(start);
    int i = digits.size() - 1;
    while (i >= 0 && digits.at(i) == QLatin1Char('9')) {
        digits[i] = QLatin1Char('0');
        --i;
    }
    if (i < 0)
        digits.prepend(QLatin1Char('1'));
    else
        digits[i] = QChar(digits.at(i).unicode() + 1);
    return number.left(start) + digits;
}

QString
propose(Database &db, int function, Style style, const QDate &today, const QString &customer)
{
    const Kind *k = kind(function);
    if (!k)
        throw DbError(QStringLiteral("Function %1 has no document numbers").arg(function));
    const Column column = columnOf(*k);
    const QString prefix = QString::fromUtf8(k->prefix);

    QString number;
    switch (style) {
    case Style::Server: {
        const QString largest = longestLargest(db, column, QStringLiteral("1=1"), {});
        number = incrementTail(largest.isNull() ? Seed : largest);
        break;
    }
    case Style::Running: {
        const QString largest = largestWithDigitsAfter(db, column, prefix);
        number
            = prefix + incrementTail(largest.isNull() ? Seed.mid(2) : largest.mid(prefix.size()));
        break;
    }
    case Style::Dated:
        if (function == Protocol::Function::Formulas && !customer.isEmpty()) {
            const QString largest = customerLargest(db, customer);
            if (!largest.isNull())
                number = incrementTail(largest);
        }
        if (number.isEmpty())
            number = dated(db, column, prefix, today);
        break;
    }

    for (int skips = 0; skips < MaxSkips && numberInUse(db, function, number); ++skips)
        number = incrementTail(number);

    const int width = columnWidth(column);
    if (width > 0 && number.size() > width) {
        throw DbError(QStringLiteral("The next number %1 is longer than the %2 characters of %3")
                          .arg(number)
                          .arg(width)
                          .arg(column.name));
    }
    return number;
}

bool numberInUse(Database &db, int function, const QString &number)
{
    const Kind *k = kind(function);
    if (!k)
        throw DbError(QStringLiteral("Function %1 has no document numbers").arg(function));
    const Column column = columnOf(*k);
    return SqlQuery(db,
                    QStringLiteral("select count(*) from %1 where %2=:number")
                        .arg(column.table, column.name))
               .bind(":number", number)
               .scalar()
               .toInt()
           > 0;
}

} // namespace DocumentNumbers

} // namespace Server
