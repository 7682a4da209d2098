#pragma once

#include "documentfields.h"
#include "linerules.h"
#include "linespacket.h"
#include "model.h"
#include "tablemodel.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <initializer_list>

namespace Server {

// The numbers of stock lines (Docs::StockLine): 数量 and 净重 above 0, 单价 not negative.
QList<NumberRule> stockLineNumbers();

// The line rules of stock lines (Docs::StockLine) of items of kinds: 数量 and 净重
// above 0, 单价 not negative.
LineRules stockLineRules(const QStringList &kinds);

// The answers and user-log lines of a kind's writes. Logs are prefixes followed by the number.
struct DocumentTexts
{
    QString addError = {};
    QString modifyError = {};
    QString removeError = {};
    QString stateError = {};
    QString addLog = {};
    QString modifyLog = {};
    QString removeLog = {};
    QString stateLog = {};

    // "<errorNoun>建立时更新错误!" ... and "添加<logNoun>:" ...; with a stateNoun the paid-state
    // switch's "<stateNoun>设置时更新错误!" and "设置<stateNoun>:".
    static DocumentTexts
    regular(const QString &errorNoun, const QString &logNoun, const QString &stateNoun = {});
};

// Where the lines of a kind move stock: each line's 净重 of its item, in the warehouse named by a
// column of the header, or of another document a line column names (a return's receipt).
struct DocumentStock
{
    bool moves = false;
    bool out = false;     // the lines take goods out of stock
    bool rounded = false; // quantities kept to six decimals
    QString warehouse = QStringLiteral("仓库");
    QString counterWarehouse = {}; // a transfer: into warehouse, out of this one
    QString source = {};           // table holding the warehouse instead of the header
    QString sourceKey = {};        // line column naming the source row (the same column there)
    QString unknownSource = {};    // refusal for a line naming no source row
    bool itemOnSource = false; // the item is the source row's 物料编号 (a production order's)
    QString onlyWhen = {};     // line column that must hold onlyValue for the line to move stock
    QString onlyValue = {};
};

// One kind of document: a header row named by its number, with its lines, which the client sends
// in one request element (a model that reads them itself passes them on). Add, modify, remove,
// the paid-state switch and the reversal of stored lines work from it; a model adds its own rules
// (see DocumentRules).
struct DocumentKind
{
    QString header = {};       // header table, e.g. "物料报损主表"
    QString lines = {};        // line table, e.g. "物料报损明细"
    QString number = {};       // number column of both, and the request element naming it
    QString linesElement = {}; // request element holding the lines
    Common::FieldList headerFields = {};
    Common::FieldList lineFields = {};
    // Line columns whose values DocumentRules::lineValues gives, after those of lineFields.
    QStringList computedLineColumns = {};
    // What every line must hold; checked before the document writes anything, with what the
    // columns of lineFields hold.
    LineRules lineRules = {};
    // What the header's own values must hold besides what the columns of headerFields hold.
    ValueRules headerRules = {};
    DocumentTexts texts = {};
    DocumentStock stock = {};
    QString paidState = QStringLiteral("收款"); // header column of the paid-state switch

    StoredLines storedLines() const;
};

// A kind's own rules for one write, besides those of every document.
struct DocumentRules
{
    std::function<void()> first = {};       // refusals before the document's own checks
    std::function<void()> check = {};       // refusals after them
    std::function<void()> afterHeader = {}; // after the header is written
    // The values of the kind's computed line columns for one line, before it is written.
    std::function<QVariantList(const LinesPacket &lines, int row)> lineValues = {};
    std::function<void()> afterLines = {}; // after the lines are written and posted
};

// The writes of one document kind for one model, each answering as the model's operation.
class Documents
{
public:
    Documents(Model &model, Database &db, const DocumentKind &kind);

    // Checks ("没有明细记录!", "记录已经存在!"), then header and lines, posted into stock.
    bool add(const Common::Params &params, QString &msg, const DocumentRules &rules = {});
    bool add(const Common::Params &params,
             const LinesPacket &lines,
             QString &msg,
             const DocumentRules &rules = {});
    // Checks ("没有明细记录!", "记录不存在!"), reverses and replaces the stored lines, updates the
    // header's columns that are not fixed. The lines post in the stored fixed warehouses.
    bool modify(const Common::Params &params, QString &msg, const DocumentRules &rules = {});
    bool modify(const Common::Params &params,
                const LinesPacket &lines,
                QString &msg,
                const DocumentRules &rules = {});
    // Checks ("记录不存在!"), reverses the stored lines, deletes lines and header.
    bool remove(const Common::Params &params, QString &msg, const DocumentRules &rules = {});
    // The manual switch of the paid state: only the header's state column changes.
    bool setPaidState(const Common::Params &params, QString &msg);

    enum Expect { New, Stored };
    // One checked write of a document: when lines are given, the kind's line rules and
    // "没有明细记录!" when they are empty, when a request is given its header values (the kind's
    // header rules), then "记录已经存在!" (New) or "记录不存在!" (Stored), around rules.first and
    // rules.check, then body. Without own checks the write locks only its document, else the whole
    // kind too.
    bool write(QString &msg,
               const QString &number,
               Expect expect,
               const LinesPacket *lines,
               const Common::Params *header,
               const QString &errorText,
               const QString &logText,
               const DocumentRules &rules,
               const std::function<void()> &body);

    // Posts the stock of the stored lines back (see reverseStoredLines).
    void reverseLines(const QString &number);

private:
    // The refusal for a modify that sends a fixed header field with another value than the
    // stored document holds ("仓库不能修改!"); a fixed field left out or empty is kept.
    QString fixedFieldChange(const Common::Params &params, const QString &number) const;
    QVariant headerValue(const Common::Params &params, const Common::Field &field) const;
    void insertLines(const QString &number, const LinesPacket &lines, const DocumentRules &rules);

    Model &m_model;
    Database &m_db;
    const DocumentKind &m_kind;
};

// A rule of the customers' documents: a new one marks its customer (element 客户) as updated now.
void markCustomerUpdated(Database &db, const Common::Params &params);

// A model of one document kind: the generic writes, which its operation table names, with the
// kind's own rules, which a model gives by declaring rules() or removeRules() (they hide these;
// the model declares DocumentModel a friend).
//
//   StorageLossModel::StorageLossModel()
//       : DocumentModel(Kind, operationsOf("物料报损"))
//
// and a model with operations of its own appends them: operationsOf("配方报价", {{QuoteOp::...}}).
template <class Derived> class DocumentModel : public TableModel<Derived>
{
protected:
    using Operation = typename TableModel<Derived>::Operation;

    DocumentModel(const DocumentKind &kind, QList<Operation> operations)
        : TableModel<Derived>(Model::NoPermission, std::move(operations))
        , m_kind(kind)
    {}

    // The operations every document kind has, under the rights of module: add, modify and remove
    // (新增, 修改, 删除), its list and its lines (查看); then the model's own.
    static QList<Operation> operationsOf(const char *module,
                                         std::initializer_list<Operation> own = {})
    {
        namespace Op = Common::Protocol::Op;
        QList<Operation> operations{
            {Op::Add, module, "新增", &Derived::add},
            {Op::Modify, module, "修改", &Derived::modify},
            {Op::Remove, module, "删除", &Derived::remove},
            {Op::List, module, "查看", nullptr, &Derived::list},
            {Op::Lines, module, "查看", nullptr, &Derived::lines},
        };
        operations.append(own);
        return operations;
    }

    Documents documents() { return Documents(*this, this->db(), m_kind); }

    // The kind's own rules of an add (adding) or a modify, and of a remove: none.
    DocumentRules rules(const Common::Params &, const LinesPacket &, bool) { return {}; }
    DocumentRules removeRules(const Common::Params &) { return {}; }

    bool add(const Common::Params &params, QString &msg) { return save(params, msg, true); }
    bool modify(const Common::Params &params, QString &msg) { return save(params, msg, false); }
    bool remove(const Common::Params &params, QString &msg)
    {
        return documents().remove(params, msg, self().removeRules(params));
    }
    bool setPaidState(const Common::Params &params, QString &msg)
    {
        return documents().setPaidState(params, msg);
    }

private:
    Derived &self() { return static_cast<Derived &>(*this); }
    bool save(const Common::Params &params, QString &msg, bool adding)
    {
        const LinesPacket lines(params, m_kind.linesElement);
        const DocumentRules rules = self().rules(params, lines, adding);
        return adding ? documents().add(params, lines, msg, rules)
                      : documents().modify(params, lines, msg, rules);
    }

    const DocumentKind &m_kind;
};

} // namespace Server
