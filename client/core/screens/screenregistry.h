#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace Client {

// Every screen that the main window opens, as one table: a row per screen with its number (the
// menu group and the tag within it), its caption, its menu item and its hot area on the group's
// navigation panel. The menus, the panels and the window read this table. A screen that exists
// registers how it is made; the others open a placeholder until their code is added.
namespace ScreenRegistry {

enum Group {
    System = 0,     // 系统
    Basic = 1,      // 基本信息
    Storage = 2,    // 仓库管理
    Formula = 3,    // 配方管理
    Production = 4, // 生产管理
    Delivery = 5,   // 送货管理
    Finance = 6,    // 财务管理
    ReportHeader = 7,
};

// One screen: its group and its tag within the group.
struct Screen
{
    Group group;
    int tag;
};

// The screens by name.
inline constexpr Screen Accounts{System, 0};
inline constexpr Screen Company{System, 1};
inline constexpr Screen UserLog{System, 2};
inline constexpr Screen AutoNumbers{System, 3};
inline constexpr Screen Options{System, 4};
inline constexpr Screen ReportHeaders{ReportHeader, 0};
inline constexpr Screen Warehouses{Basic, 0};
inline constexpr Screen Units{Basic, 1};
inline constexpr Screen Materiels{Basic, 2};
inline constexpr Screen Semifinished{Basic, 3};
inline constexpr Screen Customers{Basic, 4};
inline constexpr Screen Suppliers{Basic, 5};
inline constexpr Screen Duties{Basic, 6};
inline constexpr Screen Purchases{Storage, 0};
inline constexpr Screen SemifinishedMakes{Storage, 1};
inline constexpr Screen StorageLosses{Storage, 2};
inline constexpr Screen ShiftMoves{Storage, 3};
inline constexpr Screen StockQuery{Storage, 4};
inline constexpr Screen Inventory{Storage, 5};
inline constexpr Screen StockAlarm{Storage, 6};
inline constexpr Screen PurchaseReturns{Storage, 7};
inline constexpr Screen SupplierQuotes{Storage, 8};
inline constexpr Screen Formulas{Formula, 0};
inline constexpr Screen FormulaCopies{Formula, 1};
inline constexpr Screen Quotes{Formula, 2};
inline constexpr Screen Productions{Production, 0};
inline constexpr Screen ProductionLosses{Production, 1};
inline constexpr Screen ProductionQuery{Production, 2};
inline constexpr Screen Weighing{Production, 3};
inline constexpr Screen Deliveries{Delivery, 0};
inline constexpr Screen CustomerReturns{Delivery, 1};
inline constexpr Screen DeliveryStatistics{Delivery, 2};
inline constexpr Screen Receivables{Finance, 0};
inline constexpr Screen Payables{Finance, 1};
inline constexpr Screen FinanceSummary{Finance, 2};
inline constexpr Screen ReceivableStatistics{Finance, 3};
inline constexpr Screen PayableStatistics{Finance, 4};

using Factory = std::function<QWidget *()>;

struct Entry
{
    Group group;
    int tag;
    QString caption; // the screen's title and the operation it names
    Group menu;      // the menu that holds its item
    QString item;    // the object name of the menu item
    QString itemCaption;
    bool separatorBefore; // a separator stands before the item in its menu
    bool onPanel;         // the hot area of the tag on the group's panel opens it
    Factory factory;      // null until the screen's layer registers it
};

// One menu group: its menu, its label on the left and its navigation panel.
struct GroupEntry
{
    Group group;
    QString menu; // the object name of the menu
    QString menuCaption;
    QString label; // the object name of the group's label on the left
    QString panelCaption;
    QString operation; // the operation caption while the group is chosen
};

// The table of screens, each menu's items in menu order.
const QList<Entry> &entries();
const Entry *find(Screen screen);
// The menu groups in the order of the menu bar and of the labels on the left.
const QList<GroupEntry> &groups();
const GroupEntry *findGroup(int group);

// A screen made by factory, created on first use and then shown again.
void add(Screen screen, Factory factory);
Factory factory(Screen screen);

} // namespace ScreenRegistry

} // namespace Client
