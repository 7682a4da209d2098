// The shared lookups of PublicModel: lists for drop-down boxes, single records, distinct column
// values, the paged pickers and the price history. Every value is bound; the few column names and
// type conditions that the client sends are accepted only from the sets below.
#include "protocol.h"
#include "publicmodel.h"
#include "registerhelpers.h"
#include "schemadefs.h"

#include <initializer_list>

using namespace Common;

namespace Server {

namespace {

// "c.货号 like :versions": the article numbers of an article's versions ("A@V001" ...), with
// the wildcards of the article number itself taken literally.
QString versionsLike(const QString &column, const QString &article, QVariantMap &values)
{
    // The caller's map receives the pattern under the fixed name ":versions", so a statement can
    // hold one such condition; a second call with the same map would replace the first pattern.
    // The article itself is not matched: "A@V001" is like "A@%", but "A" is not, which is why
    // callers add their own comparison with :article.
    QString literal = article;
    // The backslash has to be doubled before the other two replacements. Done last, it would also
    // double the backslashes they put in, and the wildcards would count again. The article "A_1%"
    // becomes "A\_1\%", and with the ending added below "A\_1\%@%".
    literal.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    literal.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    literal.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    // Only this last "%" acts as a wildcard. The "@" before it keeps out longer article numbers
    // that merely begin the same way: for "A", "AB@V001" does not match.
    values.insert(QStringLiteral(":versions"), literal + QStringLiteral("@%"));
    // The escape character is named in the condition because standard SQL has none by default,
    // although PostgreSQL takes the backslash.
    return column + QStringLiteral(" like :versions ESCAPE '\\'");
}

// An integer column's value from request text: a number, or null (which no row equals) for text
// that is not one, so that PostgreSQL never sees text compared with an integer.
QVariant integerValue(const QString &text)
{
    // Surrounding blanks are dropped first, so " 12 " is bound as the number 12.
    bool ok = false;
    const qint64 value = NumberText::toInt64(text.trimmed(), &ok);
    // The null keeps the 64-bit integer type, so the comparison stays one between integers. A
    // comparison with null is never true in SQL, so a malformed number gives an empty list instead
    // of a database error.
    return ok ? QVariant(value) : QVariant(QMetaType(QMetaType::LongLong));
}

// Marked noreturn because searchField and typeCondition end with this call and have no return
// value after it. The exception leaves the lookup before its list is opened.
[[noreturn]] void refuse(const QString &what, const QString &text)
{
    throw DbError(QStringLiteral("Unknown %1 '%2'").arg(what, text));
}

// A column of the table, named by the client (the distinct-value lists).
QString tableColumn(const QString &table, const QString &sent)
{
    // A column name cannot be bound like a value; it has to stand in the statement's text. It is
    // therefore looked up among the columns the schema defines for this table.
    const Schema::ColumnDef *column = Schema::table(table).column(sent.trimmed());
    if (!column)
        refuse(QStringLiteral("column"), sent);
    // The name comes from the schema definition and not from the request, so the client's own text
    // never becomes part of the statement.
    return column->name;
}

// The search columns a lookup offers: the name the client sends, the column it stands for.
struct FieldChoice
{
    // Compared exactly with the request's sField, so it has to include the table alias if the
    // client sends one.
    const char *sent;
    // Written into the statement as it stands, so it must carry the alias of the table whenever
    // the statement joins several tables with a column of that name.
    const char *column;
    // True for integer columns: the key then passes through integerValue, and text that is no
    // number finds nothing.
    bool integer;
};

// The chosen column; the key is bound with that column's type.
QString
searchField(const Params &params, std::initializer_list<FieldChoice> choices, QVariantMap &values)
{
    // The choices are tried in order and the first equal name wins. With findMaterialInStore's
    // choices, the field "物料编号" and the key "12" give "a.物料编号=:key" with the number 12 bound.
    const QString sent = Param::text(params, QStringLiteral("sField"));
    const QString key = Param::text(params, Protocol::Element::SearchKey);
    for (const FieldChoice &choice : choices) {
        if (sent == QString::fromUtf8(choice.sent)) {
            // The placeholder name is fixed, so a statement can take one search field; the caller
            // must pass this same map on to openList.
            values.insert(QStringLiteral(":key"),
                          choice.integer ? integerValue(key) : QVariant(key));
            return QString::fromUtf8(choice.column) + QStringLiteral("=:key");
        }
    }
    // An absent or unlisted field ends the request here. Falling back to a condition that is
    // always true would return the whole table.
    refuse(QStringLiteral("search field"), sent);
}

// The material-type conditions the client sends, each rebuilt with bound types.
QString typeCondition(const Params &params, const QString &column, QVariantMap &values)
{
    // The texts must equal what the client sends character for character, including quotes, blanks
    // and the order of the types. A new condition in the client needs a new entry here, otherwise
    // it is refused. An entry's list holds the types that its text admits.
    static const QList<std::pair<QString, QStringList>> known{
        {QStringLiteral("1=1"), {}},
        {QStringLiteral("类型='原材料'"), {QStringLiteral("原材料")}},
        {QStringLiteral("类型='配粉'"), {QStringLiteral("配粉")}},
        {QStringLiteral("类型='配方'"), {QStringLiteral("配方")}},
        {QStringLiteral("(类型='原材料' or 类型='配粉')"),
         {QStringLiteral("原材料"), QStringLiteral("配粉")}},
    };
    // The sent text serves only to pick an entry; the condition returned is built from the column
    // and placeholders.
    const QString sent = Param::text(params, QStringLiteral("condition"));
    for (const auto &[text, types] : known) {
        if (sent != text)
            continue;
        // Without this case the join below would produce "()", which is not valid SQL. The neutral
        // condition lets callers put "and" after it without checking.
        if (types.isEmpty())
            return QStringLiteral("1=1");
        QStringList terms;
        // One placeholder is numbered for each type. For the combined entry and the column "b.类型"
        // the result is "(b.类型=:type0 or b.类型=:type1)", with 原材料 and 配粉 bound in that order.
        for (int i = 0; i < types.size(); ++i) {
            const QString placeholder = QStringLiteral(":type%1").arg(i);
            terms << column + QLatin1Char('=') + placeholder;
            values.insert(placeholder, types.at(i));
        }
        // The parentheses are needed because callers append further conditions with "and", which
        // binds more tightly than "or". Without them the first type would match regardless of
        // those conditions.
        return QLatin1Char('(') + terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
    }
    refuse(QStringLiteral("condition"), sent);
}

// Serves statements whose values are all known at the call. Lookups that use a condition helper
// keep a map variable instead, because the helper adds its own values to it. Each name includes
// the colon and must match its placeholder; a repeated name keeps the last value.
QVariantMap bound(std::initializer_list<std::pair<const char *, QVariant>> pairs)
{
    QVariantMap values;
    for (const auto &[name, value] : pairs)
        values.insert(QString::fromUtf8(name), value);
    return values;
}

} // namespace

// Suppliers, customers, units and warehouses.

void PublicModel::rowsNamed(const Params &params, int &recordCount, const QString &table)
{
    // The table name is inserted as text, so callers must pass a constant from the code, never
    // request text. The name is compared for equality, and every row that bears it is returned.
    openList(params,
             recordCount,
             QStringLiteral("select * from %1 where 名称=:name").arg(table),
             bound({{":name", Param::text(params, QStringLiteral("名称"))}}),
             false);
}

// NULLS FIRST is spelled out because PostgreSQL otherwise sorts nulls last in ascending order, and
// the list should have the same order on every database. Suppliers of the same name are ordered by
// 编号.
void PublicModel::allSuppliers(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             QStringLiteral("select * from 供应商 order by 名称 NULLS FIRST,编号"),
             {},
             false);
}

void PublicModel::supplierByName(const Params &params, int &recordCount)
{
    rowsNamed(params, recordCount, QStringLiteral("供应商"));
}

void PublicModel::searchSuppliers(const Params &params, int &recordCount)
{
    // searchCondition puts its values into this map while it builds the text, so it has to run
    // before openList receives both. The same order holds in every lookup with a search key.
    QVariantMap values;
    const QString where = RegisterHelpers::searchCondition(
        db(),
        QStringLiteral("供应商"),
        {"名称", "联系人", "地址", "电话", "传真", "付款", "币别", "备注"},
        Param::text(params, Protocol::Element::SearchKey),
        values);
    openList(params,
             recordCount,
             QStringLiteral("select 编号,名称,联系人,地址 from 供应商 where %1 "
                            "order by 名称 NULLS FIRST,编号")
                 .arg(where),
             values);
}

// The default unit comes first. Descending order would put nulls at the top in PostgreSQL, so
// without NULLS LAST a unit with no flag would stand above the default one.
void PublicModel::allUnits(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             QStringLiteral("select * from 计量单位 order by isDefault desc NULLS LAST,名称"),
             {},
             false);
}

void PublicModel::unitByName(const Params &params, int &recordCount)
{
    rowsNamed(params, recordCount, QStringLiteral("计量单位"));
}

void PublicModel::allCustomers(const Params &params, int &recordCount)
{
    // "order" true: the customers used most recently first.
    const bool recentFirst
        = NumberText::toBool(Param::text(params, QStringLiteral("order")), false);
    // Customers without an update date stay at the end in the first order. In the second the date
    // only decides between customers of the same name, the latest update first.
    openList(params,
             recordCount,
             recentFirst
                 ? QStringLiteral("select * from 客户资料 order by 更新日期 desc NULLS LAST,编号")
                 : QStringLiteral("select * from 客户资料 "
                                  "order by 名称 NULLS FIRST,更新日期 desc NULLS LAST"),
             {},
             false);
}

void PublicModel::customerByName(const Params &params, int &recordCount)
{
    rowsNamed(params, recordCount, QStringLiteral("客户资料"));
}

void PublicModel::searchCustomers(const Params &params, int &recordCount)
{
    // The search also covers columns that the list does not return, such as 付款 and 备注, so a row
    // can match without the key being visible in it.
    QVariantMap values;
    const QString where
        = RegisterHelpers::searchCondition(db(),
                                           QStringLiteral("客户资料"),
                                           {"名称", "付款", "币别", "标记", "备注"},
                                           Param::text(params, Protocol::Element::SearchKey),
                                           values);
    openList(params,
             recordCount,
             QStringLiteral(
                 "select 编号,名称,业务员 from 客户资料 where %1 order by 名称 NULLS FIRST,编号")
                 .arg(where),
             values);
}

void PublicModel::warehouseNames(const Params &params, int &recordCount)
{
    openList(
        params,
        recordCount,
        QStringLiteral("select 仓库名 from 仓库资料 order by isDefault desc NULLS LAST,仓库名"),
        {},
        false);
}

// Distinct values of a column: at most 64.

void PublicModel::distinctValues(const Params &params, const QString &table)
{
    // An unknown column throws here, before a statement is built. The table is inserted as text
    // too and must come from the code.
    const QString column = tableColumn(table, Param::text(params, QStringLiteral("字段")));
    // openList needs a variable for the count, but the count is not passed back. The four callers
    // below leave their own parameter unnamed and untouched.
    int unused = 0;
    // Grouping leaves one row per value, and the limit applies after sorting: a column with 100
    // different values yields the first 64. Null forms a group of its own, comes first and counts
    // as one of them.
    openList(params,
             unused,
             QStringLiteral("select %1 from %2 group by %1 order by %1 NULLS FIRST limit 64")
                 .arg(column, table),
             {},
             false);
}

// As in the three methods that follow, the method fixes the table and the request chooses only the
// column.
void PublicModel::materialValues(const Params &params, int &)
{
    distinctValues(params, QStringLiteral("物料仓库主表"));
}

void PublicModel::formulaValues(const Params &params, int &)
{
    distinctValues(params, QStringLiteral("配方主表"));
}

void PublicModel::receiptValues(const Params &params, int &)
{
    distinctValues(params, QStringLiteral("收款主表"));
}

void PublicModel::paymentValues(const Params &params, int &)
{
    distinctValues(params, QStringLiteral("付款主表"));
}

// Materials, stock and formulas.

void PublicModel::findMaterial(const Params &params, int &recordCount)
{
    // Both helpers write into this one map without a clash, since one uses :type0 and up and the
    // other :key. Either may throw, and then no list is opened.
    QVariantMap values;
    const QString condition = typeCondition(params, QStringLiteral("类型"), values);
    const QString field
        = searchField(params, {{"货号", "货号", false}, {"物料编号", "物料编号", true}}, values);
    openList(params,
             recordCount,
             QStringLiteral("select * from 物料仓库主表 where %1 and %2").arg(condition, field),
             values,
             false);
}

void PublicModel::findMaterialInStore(const Params &params, int &recordCount)
{
    // The warehouse is entered first and the helpers add to the map. All three restrictions apply
    // together, so a material with no stock row in that warehouse is not found.
    QVariantMap values{{QStringLiteral(":warehouse"), Param::text(params, QStringLiteral("仓库"))}};
    // The client's text names a bare 类型; the rebuilt condition places it on the joined material
    // table.
    const QString condition = typeCondition(params, QStringLiteral("b.类型"), values);
    // The material number exists in both tables and would be ambiguous without an alias. The
    // client may send it with or without one; both forms lead to the same column.
    const QString field = searchField(params,
                                      {{"货号", "b.货号", false},
                                       {"a.物料编号", "a.物料编号", true},
                                       {"物料编号", "a.物料编号", true}},
                                      values);
    openList(params,
             recordCount,
             QStringLiteral("select b.*,a.单价,a.仓存量,a.初始库存,a.仓库 "
                            "from 物料仓库明细 as a inner join 物料仓库主表 as b "
                            "on a.物料编号=b.物料编号 where a.仓库=:warehouse and %1 and %2")
                 .arg(condition, field),
             values,
             false);
}

void PublicModel::pickMaterial(const Params &params, int &recordCount)
{
    // Formula and customer are joined with left joins, so materials that have neither stay in the
    // list, with an empty customer. The stock table is an inner join: a material needs a row in
    // the chosen warehouse, but its stock may be zero. As an example of the cost, a unit price of
    // 2 and a portion weight of 25 give 50; without a formula the weight counts as 1 and the cost
    // is 2.
    QVariantMap values{{QStringLiteral(":type"), Param::text(params, QStringLiteral("类型"))},
                       {QStringLiteral(":warehouse"), Param::text(params, QStringLiteral("仓库"))}};
    const QString search
        = RegisterHelpers::searchCondition(db(),
                                           {"a.货号", "a.颜色", "d.名称", "a.分类", "a.备注"},
                                           Param::text(params, Protocol::Element::SearchKey),
                                           values);
    // Cost: the stock unit price, times the portion weight when the material is a formula.
    openList(params,
             recordCount,
             QStringLiteral(
                 "select d.名称 as 客户,a.物料编号,a.货号,a.分类,a.颜色,a.环保,a.类型,a.原货号,"
                 "COALESCE(b.份重,1)*c.单价 as 成本,c.仓存量 as 库存量,a.适用范围,a.备注 "
                 "from 物料仓库主表 as a left join 配方主表 as b on b.物料编号=a.物料编号 "
                 "inner join 物料仓库明细 as c on c.物料编号=a.物料编号 "
                 "left join 客户资料 as d on b.客户=d.编号 "
                 "where %1 and a.类型=:type and c.仓库=:warehouse "
                 "order by d.名称 NULLS FIRST,a.货号 NULLS FIRST,a.物料编号")
                 .arg(search),
             values);
}

// Looks at the material's rows in all warehouses and returns the single largest quantity, not
// their sum: with 30 and 80 in stock the answer is 80. When no warehouse has a positive quantity,
// the list is empty rather than holding a zero.
void PublicModel::largestStock(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             QStringLiteral("select 仓存量 from 物料仓库明细 where 物料编号=:item and 仓存量>0 "
                            "order by 仓存量 desc,仓库 limit 1"),
             bound({{":item", integerValue(Param::text(params, QStringLiteral("物料编号")))}}),
             false);
}

// The request's 配方编号 is compared with the article number. If several materials share it, the one
// with the lowest 物料编号 is taken, so repeated requests give the same record.
void PublicModel::materialOfArticle(const Params &params, int &recordCount)
{
    openList(
        params,
        recordCount,
        QStringLiteral("select * from 物料仓库主表 where 货号=:article order by 物料编号 limit 1"),
        bound({{":article", Param::text(params, QStringLiteral("配方编号"))}}),
        false);
}

void PublicModel::findFormula(const Params &params, int &recordCount)
{
    // The inner join with the customers means that a formula whose customer has no record is not
    // found, even if its number matches.
    QVariantMap values;
    const QString field = searchField(
        params, {{"色粉编号", "a.色粉编号", false}, {"物料编号", "a.物料编号", true}}, values);
    openList(params,
             recordCount,
             QStringLiteral("select b.名称 as 客户名称,a.* from 配方主表 as a "
                            "inner join 客户资料 as b on a.客户=b.编号 where %1")
                 .arg(field),
             values,
             false);
}

void PublicModel::formulaLinesOf(const Params &params, int &recordCount)
{
    // The field condition is placed inside the subquery, where the unqualified names refer to the
    // material table. The article number is thereby translated into material numbers first.
    QVariantMap values;
    const QString field
        = searchField(params, {{"货号", "货号", false}, {"物料编号", "物料编号", true}}, values);
    // "in" is used because several materials may bear the article number; the lines of each of
    // them are then returned.
    openList(params,
             recordCount,
             QStringLiteral("select * from 配方明细 where 物料编号 in "
                            "(select 物料编号 from 物料仓库主表 where %1)")
                 .arg(field),
             values,
             false);
}

void PublicModel::pickFormula(const Params &params, int &recordCount)
{
    // The newest formulas come first and undated ones last. Within one date the higher 物料编号 comes
    // first.
    QVariantMap values;
    const QString search
        = RegisterHelpers::searchCondition(db(),
                                           {"a.色粉编号",
                                            "a.颜色",
                                            "a.用料",
                                            "b.名称",
                                            "a.类别",
                                            "a.国际色号",
                                            "a.产品编号",
                                            "a.产品名称"},
                                           Param::text(params, Protocol::Element::SearchKey),
                                           values);
    openList(params,
             recordCount,
             QStringLiteral("select b.名称 as 客户名称,a.* from 配方主表 as a "
                            "inner join 客户资料 as b on a.客户=b.编号 where %1 "
                            "order by a.配方日期 desc NULLS LAST,a.物料编号 desc")
                 .arg(search),
             values);
}

// Production orders.

void PublicModel::pickProduction(const Params &params, int &recordCount)
{
    // The key is sought in columns of both joined tables, hence the aliases. The article number is
    // returned under the name 色粉编号, whereas customerProductions keeps 货号.
    QVariantMap values;
    const QString search
        = RegisterHelpers::searchCondition(db(),
                                           {"b.货号", "b.颜色", "a.仓库"},
                                           Param::text(params, Protocol::Element::SearchKey),
                                           values);
    openList(params,
             recordCount,
             QStringLiteral(
                 "select a.生产单号,b.货号 as 色粉编号,b.颜色,a.数量,a.单位,a.净重,a.打粉次数,"
                 "a.仓库,a.生产日期,a.备注 "
                 "from 生产主表 as a inner join 物料仓库主表 as b on a.物料编号=b.物料编号 "
                 "where %1 order by a.生产日期 desc NULLS LAST,a.生产单号 desc")
                 .arg(search),
             values);
}

// The search key is here the complete order number and is compared for equality, not searched for
// as a part. An order whose material has no formula gives no row, because both tables are joined
// on the material number.
void PublicModel::productionWithFormula(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             QStringLiteral("select a.生产单号,a.物料编号,a.仓库,b.色粉编号,b.颜色,b.份重,a.单价 "
                            "from 生产主表 as a inner join 配方主表 as b on a.物料编号=b.物料编号 "
                            "where a.生产单号=:order"),
             bound({{":order", Param::text(params, Protocol::Element::SearchKey)}}),
             false);
}

void PublicModel::customerProductions(const Params &params, int &recordCount)
{
    // The customer is identified by number here, unlike in the price lookups, which compare names.
    // Text that is no number is bound as null and gives an empty list.
    QVariantMap values{
        {QStringLiteral(":customer"), integerValue(Param::text(params, QStringLiteral("客户")))},
        {QStringLiteral(":warehouse"), Param::text(params, QStringLiteral("仓库"))}};
    // The search narrows the rows already limited to this customer and warehouse; the three
    // conditions are joined by "and".
    const QString search = RegisterHelpers::searchCondition(
        db(), {"b.货号", "b.颜色"}, Param::text(params, Protocol::Element::SearchKey), values);
    openList(
        params,
        recordCount,
        QStringLiteral("select a.生产单号,b.货号,b.颜色,a.数量,a.单位,a.净重,a.打粉次数,"
                       "a.仓库,a.生产日期,a.备注 "
                       "from 生产主表 as a inner join 物料仓库主表 as b on a.物料编号=b.物料编号 "
                       "where %1 and a.客户=:customer and a.仓库=:warehouse "
                       "order by a.生产日期 desc NULLS LAST,a.生产单号 desc")
            .arg(search),
        values);
}

// Quotes and price history.

void PublicModel::quoteLines(const Params &params, int &recordCount)
{
    // The warehouse decides which stock price appears as 成本. It also keeps quote lines from
    // repeating: a material kept in three warehouses would otherwise show each of its lines three
    // times.
    QVariantMap values{{QStringLiteral(":article"), Param::text(params, QStringLiteral("货号"))},
                       {QStringLiteral(":warehouse"), Param::text(params, QStringLiteral("仓库"))}};
    const QString search = RegisterHelpers::searchCondition(
        db(), {"a.报价单号"}, Param::text(params, Protocol::Element::SearchKey), values);
    openList(
        params,
        recordCount,
        QStringLiteral(
            "select a.报价单号,d.名称 as 客户名称,e.货号,c.单价 as 成本,b.单价,b.单位,a.报价日期 "
            "from 报价主表 as a inner join 报价明细 as b on a.报价单号=b.报价单号 "
            "inner join 物料仓库明细 as c on c.物料编号=b.物料编号 "
            "inner join 物料仓库主表 as e on e.物料编号=b.物料编号 "
            "inner join 客户资料 as d on d.编号=a.客户 "
            "where %1 and e.货号=:article and c.仓库=:warehouse "
            "order by a.报价日期 desc NULLS LAST,a.报价单号 desc,b.物料编号")
            .arg(search),
        values);
}

// Takes one price for a customer name and an article, counting the article's versions as the same
// article. "Latest" goes by quote number; the quote date is only returned.
void PublicModel::latestQuote(const Params &params, int &recordCount)
{
    const QString article = Param::text(params, QStringLiteral("货号"));
    QVariantMap values{{QStringLiteral(":article"), article},
                       {QStringLiteral(":customer"), Param::text(params, QStringLiteral("客户"))}};
    // The condition is set in parentheses with the exact comparison, so that the customer
    // restriction holds for both. For "A", a newest quote containing "A" and "A@V002" gives the
    // line of "A", the shorter number; if it contains only "A@V002", that line still precedes an
    // "A" from an older quote.
    const QString versions = versionsLike(QStringLiteral("c.货号"), article, values);
    // The highest quote number; of equal numbers the article itself before its versions.
    openList(
        params,
        recordCount,
        QStringLiteral("select a.报价单号,d.名称 as 客户名称,b.单价,b.单位,a.报价日期 "
                       "from 报价主表 as a inner join 报价明细 as b on a.报价单号=b.报价单号 "
                       "inner join 物料仓库主表 as c on c.物料编号=b.物料编号 "
                       "inner join 客户资料 as d on d.编号=a.客户 "
                       "where d.名称=:customer and (c.货号=:article or %1) "
                       "order by a.报价单号 desc,length(c.货号),c.货号,b.单价 desc,b.单位 limit 1")
            .arg(versions),
        values,
        false);
}

void PublicModel::supplierQuoteLines(const Params &params, int &recordCount)
{
    // No warehouse is requested and the stock table is not joined, so there is no cost column as
    // in quoteLines.
    QVariantMap values{{QStringLiteral(":article"), Param::text(params, QStringLiteral("货号"))}};
    const QString search = RegisterHelpers::searchCondition(
        db(), {"a.报价单号"}, Param::text(params, Protocol::Element::SearchKey), values);
    openList(params,
             recordCount,
             QStringLiteral(
                 "select a.报价单号,d.名称 as 供应商名称,e.货号,b.单价,b.单位,a.报价日期 "
                 "from 供应商报价主表 as a inner join 供应商报价明细 as b on a.报价单号=b.报价单号 "
                 "inner join 物料仓库主表 as e on e.物料编号=b.物料编号 "
                 "inner join 供应商 as d on d.编号=a.供应商 "
                 "where %1 and e.货号=:article "
                 "order by a.报价日期 desc NULLS LAST,a.报价单号 desc,b.物料编号")
                 .arg(search),
             values);
}

// Only the exact article number counts here; versions are not considered. If the highest quote
// lists the article twice, at 10 and at 12, the line with 12 is returned.
void PublicModel::latestSupplierQuote(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             QStringLiteral(
                 "select a.报价单号,d.名称 as 供应商名称,c.货号,b.单价,b.单位,a.报价日期 "
                 "from 供应商报价主表 as a inner join 供应商报价明细 as b on a.报价单号=b.报价单号 "
                 "inner join 物料仓库主表 as c on c.物料编号=b.物料编号 "
                 "inner join 供应商 as d on d.编号=a.供应商 "
                 "where c.货号=:article and d.名称=:supplier "
                 "order by a.报价单号 desc,b.单价 desc,b.单位 limit 1"),
             bound({{":article", Param::text(params, QStringLiteral("货号"))},
                    {":supplier", Param::text(params, QStringLiteral("供应商"))}}),
             false);
}

// Chooses its row as latestQuote does, but from delivery notes, by the highest delivery number.
// The line's 报价 and 报价单位 are returned as 单价 and 单位, so the caller reads the price under the same
// names from either lookup.
void PublicModel::latestDeliveredPrice(const Params &params, int &recordCount)
{
    const QString article = Param::text(params, QStringLiteral("货号"));
    QVariantMap values{{QStringLiteral(":article"), article},
                       {QStringLiteral(":customer"), Param::text(params, QStringLiteral("客户"))}};
    const QString versions = versionsLike(QStringLiteral("c.货号"), article, values);
    openList(params,
             recordCount,
             QStringLiteral(
                 "select d.名称 as 客户名称,b.报价 as 单价,b.报价单位 as 单位 "
                 "from 送货主表 as a inner join 送货明细 as b on a.送货单号=b.送货单号 "
                 "inner join 物料仓库主表 as c on c.物料编号=b.物料编号 "
                 "inner join 客户资料 as d on d.编号=a.客户 "
                 "where d.名称=:customer and (c.货号=:article or %1) "
                 "order by a.送货单号 desc,length(c.货号),c.货号,b.报价 desc,b.报价单位 limit 1")
                 .arg(versions),
             values,
             false);
}

// The highest receipt number decides, not the receipt date. Article and supplier name must match
// exactly, and the list is empty if that supplier never delivered the article.
void PublicModel::latestPurchasePrice(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             QStringLiteral(
                 "select d.名称 as 供应商名称,c.货号,b.单价,b.单位 "
                 "from 物料进仓主表 as a inner join 物料进仓明细 as b on a.进仓单号=b.进仓单号 "
                 "inner join 物料仓库主表 as c on c.物料编号=b.物料编号 "
                 "inner join 供应商 as d on d.编号=a.供应商 "
                 "where c.货号=:article and d.名称=:supplier "
                 "order by a.进仓单号 desc,b.单价 desc,b.单位 limit 1"),
             bound({{":article", Param::text(params, QStringLiteral("货号"))},
                    {":supplier", Param::text(params, QStringLiteral("供应商"))}}),
             false);
}

// Deliveries and purchase receipts.

void PublicModel::pickDeliveryLine(const Params &params, int &recordCount)
{
    // Each row is one delivery line, not one delivery. It carries the delivery number, article
    // number and material number, the values by which deliveryLines and otherCustomerReturn find
    // their rows.
    QVariantMap values;
    const QString search
        = RegisterHelpers::searchCondition(db(),
                                           {"a.送货单号", "c.货号", "d.名称"},
                                           Param::text(params, Protocol::Element::SearchKey),
                                           values);
    openList(params,
             recordCount,
             QStringLiteral(
                 "select b.送货单号,d.名称 as 客户名称,c.货号,b.物料编号,b.数量,b.单位,a.送货日期 "
                 "from 送货主表 as a inner join 送货明细 as b on a.送货单号=b.送货单号 "
                 "inner join 物料仓库主表 as c on b.物料编号=c.物料编号 "
                 "inner join 客户资料 as d on d.编号=a.客户 "
                 "where %1 order by a.送货日期 desc NULLS LAST,b.送货单号 desc,b.物料编号,b.数量")
                 .arg(search),
             values);
}

// An article can occur more than once in a delivery, so several lines may come back. The long sort
// list gives them a repeatable order, since delivery and article are the same for all of them.
void PublicModel::deliveryLines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             QStringLiteral("select a.仓库,b.*,c.颜色,c.类型 "
                            "from 送货主表 as a inner join 送货明细 as b on a.送货单号=b.送货单号 "
                            "inner join 物料仓库主表 as c on b.物料编号=c.物料编号 "
                            "where a.送货单号=:delivery and c.货号=:article "
                            "order by b.物料编号,b.数量,b.净重,b.报价,b.单价"),
             bound({{":delivery", Param::text(params, QStringLiteral("送货单号"))},
                    {":article", Param::text(params, QStringLiteral("货号"))}}),
             false);
}

// Answers whether a return other than the given one already refers to this material of the
// delivery. The return's own number is excluded so that its saved lines do not count as another
// return; an empty list means there is none.
void PublicModel::otherCustomerReturn(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             QStringLiteral("select * from 退货明细 where 送货单号=:delivery and 物料编号=:item "
                            "and 退货单号<>:ret order by 退货单号 limit 1"),
             bound({{":delivery", Param::text(params, QStringLiteral("送货单号"))},
                    {":item", integerValue(Param::text(params, QStringLiteral("物料编号")))},
                    {":ret", Param::text(params, QStringLiteral("退货单号"))}}),
             false);
}

// The counterpart of pickDeliveryLine for purchases. It additionally searches and returns 原货号.
void PublicModel::pickReceiptLine(const Params &params, int &recordCount)
{
    QVariantMap values;
    const QString search
        = RegisterHelpers::searchCondition(db(),
                                           {"a.进仓单号", "c.货号", "d.名称", "c.原货号"},
                                           Param::text(params, Protocol::Element::SearchKey),
                                           values);
    openList(params,
             recordCount,
             QStringLiteral(
                 "select b.进仓单号,d.名称 as 供应商名称,c.货号,c.原货号,b.物料编号,b.数量,b.单位,"
                 "a.进仓日期 "
                 "from 物料进仓主表 as a inner join 物料进仓明细 as b on a.进仓单号=b.进仓单号 "
                 "inner join 物料仓库主表 as c on b.物料编号=c.物料编号 "
                 "inner join 供应商 as d on d.编号=a.供应商 "
                 "where %1 order by a.进仓日期 desc NULLS LAST,b.进仓单号 desc,b.物料编号,b.数量")
                 .arg(search),
             values);
}

// As with deliveryLines, one receipt may hold the article several times, and each of its lines is
// returned. The warehouse comes from the receipt's header and applies to all of them.
void PublicModel::receiptLines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             QStringLiteral(
                 "select a.仓库,b.*,c.原货号,c.颜色,c.类型 "
                 "from 物料进仓主表 as a inner join 物料进仓明细 as b on a.进仓单号=b.进仓单号 "
                 "inner join 物料仓库主表 as c on b.物料编号=c.物料编号 "
                 "where a.进仓单号=:receipt and c.货号=:article "
                 "order by b.物料编号,b.数量,b.净重,b.单价"),
             bound({{":receipt", Param::text(params, QStringLiteral("进仓单号"))},
                    {":article", Param::text(params, QStringLiteral("货号"))}}),
             false);
}

// Works like otherCustomerReturn, but on the returns to suppliers, which refer to the purchase
// receipt by 进仓单号. Of several other returns only the one with the lowest number is reported, which
// is enough to show that one exists.
void PublicModel::otherSupplierReturn(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             QStringLiteral("select * from 物料退货明细 where 进仓单号=:receipt and 物料编号=:item "
                            "and 退货单号<>:ret order by 退货单号 limit 1"),
             bound({{":receipt", Param::text(params, QStringLiteral("进仓单号"))},
                    {":item", integerValue(Param::text(params, QStringLiteral("物料编号")))},
                    {":ret", Param::text(params, QStringLiteral("退货单号"))}}),
             false);
}

} // namespace Server
