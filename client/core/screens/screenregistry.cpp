/*
 * Turns a fixed array of rows into one shared list of screen entries and answers lookups in it.
 * The list is built on the first access, with empty factories; add() then puts a factory into the
 * entry of its screen, and factory() hands out a copy of it. A screen is identified by its group
 * and tag together, so both lookup and registration compare the two. The menu groups form a second
 * list that is built once and does not change here.
 */
#include "screenregistry.h"

namespace Client {

namespace ScreenRegistry {

namespace {

// Holds plain literals so that the array can be constexpr; table() converts them to QString. There
// is no factory here, because factories arrive at run time through add().
struct Row
{
    Screen screen;
    const char *caption;
    // May differ from the screen's own group: ReportHeaders has the group ReportHeader (7) and the
    // tag 0, yet its item stands in the System menu. Look screens up by group and tag, not by this
    // field.
    Group menu;
    const char *item;
    const char *itemCaption;
    bool separatorBefore;
    bool onPanel;
};

// To add a screen: a row here, its factory in its layer's registration, and its dialog.
constexpr Row Rows[] = {
    // screen, caption, menu, menu item, item caption, separator before, on panel
    {Accounts, "帐号管理", System, "ITEM_Account", "帐号管理", false, true},
    {Company, "公司信息", System, "ITEM_Company", "公司信息", true, true},
    {UserLog, "用户日志", System, "ITEM_UserLogs", "用户日志", false, true},
    {AutoNumbers, "自动编号", System, "ITEM_AutoNum", "自动编号", false, false},
    {Options, "其它选项", System, "ITEM_Other", "其它选项", false, false},
    {ReportHeaders, "自定义报表头", System, "ITEM_CustomReportHeader", "自定义表头", false, false},
    {Warehouses, "仓库资料", Basic, "ITEM_CK", "仓库资料", false, true},
    {Units, "计量单位", Basic, "ITEM_Unit", "计量单位", false, true},
    {Materiels, "货号资料", Basic, "ITEM_Num", "货号资料", false, true},
    {Semifinished, "配粉资料", Basic, "ITEM_NumEx", "配粉资料", false, true},
    {Customers, "客户", Basic, "ITEM_KF", "客户资料", false, true},
    {Suppliers, "供应商", Basic, "ITEM_GYS", "供应商", false, true},
    {Duties, "开票资料", Basic, "ITEM_Duty", "开票资料", false, false},
    {SupplierQuotes, "供应商报价管理", Storage, "ITEM_GYSBJ", "供应商报价", false, false},
    {Purchases, "物料进仓", Storage, "ITEM_JC", "物料进仓", true, true},
    {PurchaseReturns, "物料退货", Storage, "ITEM_JCTH", "物料退货", false, false},
    {SemifinishedMakes, "配粉调制", Storage, "ITEM_PF", "配粉调制", true, true},
    {StorageLosses, "物料报损", Storage, "ITEM_BS", "物料报损", false, true},
    {ShiftMoves, "物料转移", Storage, "ITEM_ZY", "物料转移", false, true},
    {StockQuery, "库存查询", Storage, "ITEM_KC", "库存查询", false, true},
    {Inventory, "库存盘点", Storage, "ITEM_PD", "库存盘点", true, true},
    {StockAlarm, "库存报警", Storage, "ITEM_BJ", "库存报警", false, false},
    {Formulas, "配方管理", Formula, "ITEM_PFZZ", "配方制作", false, true},
    {FormulaCopies, "配方副本管理", Formula, "ITEM_PFFB", "配方副本", false, true},
    {Quotes, "报价管理", Formula, "ITEM_PFBJ", "色粉报价", false, true},
    {Productions, "生产管理", Production, "ITEM_SC", "生产", false, true},
    {ProductionLosses, "生产报损管理", Production, "ITEM_SCBS", "报损", false, true},
    {ProductionQuery, "生产用料查询", Production, "ITEM_SCCX", "生产查询", true, true},
    {Weighing, "生产电子看板", Production, "MENU_SCLog", "电子看板", false, true},
    {Deliveries, "送货管理", Delivery, "ITEM_SH", "送货", false, true},
    {CustomerReturns, "退货管理", Delivery, "ITEM_TH", "退货", false, true},
    {DeliveryStatistics, "统计报表", Delivery, "ITEM_TJ", "统计报表", true, true},
    {FinanceSummary, "应收应付汇总", Finance, "ITEM_YSYFTJ", "应收应付汇总", false, true},
    {ReceivableStatistics, "应收款统计", Finance, "ITEM_YSTJ", "应收款统计", true, false},
    {Receivables, "应收款维护", Finance, "ITEM_YSZK", "应收账款", false, true},
    {PayableStatistics, "应付款统计", Finance, "ITEM_YFTJ", "应付款统计", false, false},
    {Payables, "应付款维护", Finance, "ITEM_YFZK", "应付账款", false, true},
};

// The list is a function-local static, so it exists whenever the first caller comes, even one that
// runs during static initialisation. It keeps the order of Rows, which is the menu order and not
// the tag order: SupplierQuotes has tag 8 but comes first among the Storage rows.
QList<Entry> &table()
{
    static QList<Entry> list = [] {
        QList<Entry> made;
        for (const Row &row : Rows) {
            // Captions hold Chinese text and need fromUtf8; the item names are plain ASCII. The
            // closing empty braces leave the factory null until add() sets it.
            made.append(Entry{row.screen.group,
                              row.screen.tag,
                              QString::fromUtf8(row.caption),
                              row.menu,
                              QString::fromLatin1(row.item),
                              QString::fromUtf8(row.itemCaption),
                              row.separatorBefore,
                              row.onPanel,
                              {}});
        }
        return made;
    }();
    return list;
}

} // namespace

const QList<Entry> &entries()
{
    return table();
}

// The pointer leads into the shared list. Do not keep it across add(): when somebody holds a copy
// of the list, the writing loop there detaches it, and the old pointer no longer sees the new
// factory.
const Entry *find(Screen screen)
{
    for (const Entry &entry : table()) {
        if (entry.group == screen.group && entry.tag == screen.tag)
            return &entry;
    }
    return nullptr;
}

// ReportHeader has no entry here, since it has no menu or panel of its own.
const QList<GroupEntry> &groups()
{
    static const QList<GroupEntry> list{
        {System,
         QStringLiteral("MENU_System"),
         QStringLiteral("系统(&S)"),
         QStringLiteral("Lab_System"),
         QStringLiteral("系统设置"),
         QStringLiteral("当前操作：系统设置")},
        {Basic,
         QStringLiteral("MENU_Basic"),
         QStringLiteral("基本信息(&B)"),
         QStringLiteral("Lab_Basic"),
         QStringLiteral("基本信息"),
         QStringLiteral("当前操作：基本资料")},
        {Storage,
         QStringLiteral("MENU_Stroge"),
         QStringLiteral("仓库管理(&D)"),
         QStringLiteral("Lab_CK"),
         QStringLiteral("仓库管理"),
         QStringLiteral("当前操作：仓库管理")},
        {Formula,
         QStringLiteral("MENU_Color"),
         QStringLiteral("配方管理(&P)"),
         QStringLiteral("Lab_PF"),
         QStringLiteral("配方管理"),
         QStringLiteral("当前操作：配方管理")},
        {Production,
         QStringLiteral("MENU_Produce"),
         QStringLiteral("生产管理(&M)"),
         QStringLiteral("Lab_SC"),
         QStringLiteral("生产管理"),
         QStringLiteral("当前操作：生产管理")},
        {Delivery,
         QStringLiteral("MENU_Deliver"),
         QStringLiteral("送货管理(&G)"),
         QStringLiteral("Lab_SH"),
         QStringLiteral("送货管理"),
         QStringLiteral("当前操作：送货管理")},
        // The finance panel shows the system picture's caption.
        {Finance,
         QStringLiteral("MENU_Finance"),
         QStringLiteral("财务管理(&F)"),
         QStringLiteral("Lab_FA"),
         QStringLiteral("系统设置"),
         QStringLiteral("当前操作：财务管理")},
    };
    return list;
}

// Takes a plain int, so a number without a group is allowed and gives null: 3 finds Formula, 7
// finds nothing. Callers must check the result.
const GroupEntry *findGroup(int group)
{
    for (const GroupEntry &entry : groups()) {
        if (entry.group == group)
            return &entry;
    }
    return nullptr;
}

// A second call for the same screen replaces its factory. A screen without a row stops a debug
// build at the assertion; where assertions are compiled out, the call changes nothing.
void add(Screen screen, Factory factory)
{
    for (Entry &entry : table()) {
        if (entry.group == screen.group && entry.tag == screen.tag) {
            entry.factory = std::move(factory);
            return;
        }
    }
    Q_ASSERT_X(false, "ScreenRegistry::add", "no row for the screen");
}

// An empty result means either that the screen has no row or that nothing has been registered for
// it. Test it before use, as calling an empty std::function throws std::bad_function_call.
Factory factory(Screen screen)
{
    const Entry *entry = find(screen);
    return entry ? entry->factory : Factory();
}

} // namespace ScreenRegistry

} // namespace Client
