#pragma once

#include "registerfields.h"
#include "tablemodel.h"

#include <QList>
#include <QPair>
#include <QStringList>

namespace Server {

// What tells one numbered register from another: suppliers, customers and invoice data share
// their behaviour (server-given 编号, unique 名称, in-use check, searched paged list).
struct RegisterDef
{
    const char *table;
    const char *module; // rights module of table authority
    QString noun;       // "供应商": forms the log prefixes and the update-error texts
    Common::Registers::Numbered request;
    QStringList listColumns;                   // columns of the list, in order
    QStringList searchColumns;                 // compared with sKey
    bool stampsCreation = false;               // 更新日期 := now at add
    QString duplicateOnModify;                 // the name is taken by another row
    QString inUse;                             // a document refers to the row
    QList<QPair<QString, QString>> references; // table, column holding the 编号
};

// A register of rows numbered by the server: add (next 编号, 10000 first), modify, delete and a
// paged list searched by sKey, each guarded by the rights of the register's module.
class RegisterModel : public TableModel<RegisterModel>
{
protected:
    explicit RegisterModel(RegisterDef def);

private:
    bool add(const Common::Params &params, QString &msg);
    bool modify(const Common::Params &params, QString &msg);
    bool remove(const Common::Params &params, QString &msg);
    void list(const Common::Params &params, int &recordCount);

    QVariantMap columnValues(const Common::Params &params) const;

    RegisterDef m_def;
};

} // namespace Server
