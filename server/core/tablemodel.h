#pragma once

#include "model.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "protocol.h"

#include <QList>

namespace Server {

// A model described by one operation table: for every operation code the right it needs (module
// and function of table authority) and the method that serves it through Execute or Query.
//
//   CustomerModel::CustomerModel()
//       : TableModel(NoPermission, {
//             {Protocol::Op::Add, "客户管理", "新增", &CustomerModel::add},
//             {Protocol::Op::List, "客户管理", "查看", nullptr, &CustomerModel::list},
//         })
//   {}
//
// A code outside the table is refused with the no-permission text; a code in the table whose
// method is missing for the called side answers "不能识别的操作标识！". A model built without a
// no-permission text checks no rights at all.
template <class Derived> class TableModel : public Model
{
public:
    using ExecuteMethod = bool (Derived::*)(const Common::Params &params, QString &msg);
    using QueryMethod = void (Derived::*)(const Common::Params &params, int &recordCount);

    struct Operation
    {
        int code = 0;
        const char *module = nullptr;
        const char *function = nullptr;
        ExecuteMethod execute = nullptr;
        QueryMethod list = nullptr;
    };

    bool checkRight(const QString &operation) override
    {
        if (!m_checksRights)
            return true;
        const std::optional<Right> right = rightOf(operation);
        return right && hasRight(right->module, right->function);
    }

    std::optional<Right> rightOf(const QString &operation) const override
    {
        const Operation *op
            = find(Common::NumberText::toIntDef(operation, Common::Protocol::NoCode));
        if (!m_checksRights || !op || !op->module)
            return {};
        return Right{QString::fromUtf8(op->module), QString::fromUtf8(op->function)};
    }

    QString noPermissionText() const override
    {
        return m_checksRights ? m_noPermission : NoPermission;
    }

    bool execute(const Common::Params &params, QString &msg) override
    {
        msg = m_noPermission;
        const QString operation = params.value(Common::Protocol::Element::Operation);
        if (!checkRight(operation))
            return false;
        const Operation *op
            = find(Common::NumberText::toIntDef(operation, Common::Protocol::NoCode));
        if (!op || !op->execute) {
            msg = UnknownOperation;
            return false;
        }
        return (static_cast<Derived *>(this)->*op->execute)(params, msg);
    }

    void query(const Common::Params &params, int &recordCount) override
    {
        const QString operation = params.value(Common::Protocol::Element::Operation);
        if (!checkRight(operation))
            return;
        const Operation *op
            = find(Common::NumberText::toIntDef(operation, Common::Protocol::NoCode));
        if (!op || !op->list) {
            appendLog(UnknownOperation);
            return;
        }
        (static_cast<Derived *>(this)->*op->list)(params, recordCount);
    }

    QList<int> queryOperations() const override
    {
        QList<int> codes;
        for (const Operation &op : m_operations) {
            if (op.list)
                codes << op.code;
        }
        return codes;
    }

protected:
    // noPermission: the model's refusal text (Model::NoPermission or NoPermissionWide);
    // empty: the model checks no rights.
    TableModel(const QString &noPermission, QList<Operation> operations)
        : m_noPermission(noPermission)
        , m_checksRights(!noPermission.isEmpty())
        , m_operations(std::move(operations))
    {}

private:
    const Operation *find(int code) const
    {
        for (const Operation &op : m_operations) {
            if (op.code == code)
                return &op;
        }
        return nullptr;
    }

    QString m_noPermission;
    bool m_checksRights;
    QList<Operation> m_operations;
};

} // namespace Server
