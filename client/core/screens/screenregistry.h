#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

// Every screen that the main window opens, as one table: the menu group it belongs to, its tag
// within the group and its caption. A screen that exists registers how it is made; the others
// open a placeholder until their code is added.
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

struct Entry
{
    Group group;
    int tag;
    QString caption;
};

using Factory = std::function<QWidget *()>;

// The table of screens, in menu order within each group.
const QList<Entry> &entries();
const Entry *find(Group group, int tag);

// A screen made by factory, created on first use and then shown again.
void add(Group group, int tag, Factory factory);
Factory factory(Group group, int tag);

} // namespace ScreenRegistry
