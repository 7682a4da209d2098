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
const Entry *find(Group group, int tag);
// The menu groups in the order of the menu bar and of the labels on the left.
const QList<GroupEntry> &groups();
const GroupEntry *findGroup(int group);

// A screen made by factory, created on first use and then shown again.
void add(Group group, int tag, Factory factory);
Factory factory(Group group, int tag);

} // namespace ScreenRegistry

} // namespace Client
