/*
 * Shows receipts or payments as a paged list for one FinanceSide, whose function code and element
 * names shape the requests. The party, key and date filters are read from the widgets when a page
 * is requested, so a changed filter takes effect with the next load. Adding and editing both run
 * the finance dialog through DocumentSave::enter; once that answers true, the paid state is
 * updated and then page one is loaded, so the list is read after the update. The side is held by
 * reference and must outlive the screen.
 */
#include "financescreen.h"

#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "datetext.h"
#include "documentfields.h"
#include "financemodel.h"
#include "forms/gridmodel.h"
#include "messages.h"
#include "paramdoc.h"
#include "protocol.h"
#include "registerfields.h"
#include "screens/documentdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Common;

namespace Client {

// The end of the range starts at today, and only 昨天, 前天 and 上月 move it. An item outside the list
// leaves the first date as it was but still checks the switch.
void applyPastPreset(
    const QString &item, const QDate &today, QCheckBox *check, QDateEdit *first, QDateEdit *second)
{
    second->setDate(today);
    check->setChecked(item != QStringLiteral("全部"));
    // pageRequest sends both dates even with the switch off, so the fields get a plain wide range
    // here.
    if (item == QStringLiteral("全部")) {
        first->setDate(QDate(2000, 1, 1));
    } else if (item == QStringLiteral("今天")) {
        first->setDate(today);
    } else if (item == QStringLiteral("昨天") || item == QStringLiteral("前天")) {
        const QDate day = today.addDays(item == QStringLiteral("昨天") ? -1 : -2);
        first->setDate(day);
        second->setDate(day);
    } else if (item == QStringLiteral("当月")) {
        first->setDate(QDate(today.year(), today.month(), 1));
    } else if (item == QStringLiteral("上月")) {
        // Both ends are derived from the first of this month, which keeps month lengths out of the
        // sums: from 2024-03-15 it is 2024-03-01, so the range runs from 2024-02-01 to 2024-02-29.
        const QDate thisMonth(today.year(), today.month(), 1);
        first->setDate(thisMonth.addMonths(-1));
        second->setDate(thisMonth.addDays(-1));
    }
}

namespace {

ListScreenConfig financeListConfig(const FinanceSide &side)
{
    ListScreenConfig config;
    const bool receipts = side.functionCode == receiptSide().functionCode;
    config.caption = receipts ? QStringLiteral("应收款维护") : QStringLiteral("应付款维护");
    config.functionCode = side.functionCode;
    config.keyField = side.numberElement;
    config.nameField = side.numberElement;
    config.hiddenFields = {Common::Registers::Partner::Number};
    config.deleteFields = {side.numberElement};
    config.commands = false;
    config.size = QSize(780, 480);
    return config;
}

} // namespace

FinanceScreen::FinanceScreen(const FinanceSide &side, QWidget *parent)
    : ListScreen(financeListConfig(side), parent)
    , m_side(side)
    , m_party(new QLineEdit(this))
    , m_time(new QComboBox(this))
    , m_dateCheck(new QCheckBox(QStringLiteral("日期："), this))
    , m_first(new QDateEdit(this))
    , m_second(new QDateEdit(this))
{
    const bool receipts = side.functionCode == receiptSide().functionCode;
    setObjectName(receipts ? QStringLiteral("frmFinance") : QStringLiteral("frmPayment"));
    m_party->setObjectName(QStringLiteral("ComBoCustumer"));
    m_party->installEventFilter(this);
    keyEdit()->installEventFilter(this);
    m_time->setObjectName(QStringLiteral("ComboBoxTime"));
    m_time->addItems({QStringLiteral("全部"),
                      QStringLiteral("今天"),
                      QStringLiteral("昨天"),
                      QStringLiteral("前天"),
                      QStringLiteral("当月"),
                      QStringLiteral("上月")});
    m_dateCheck->setObjectName(QStringLiteral("Lab_Date"));
    m_first->setObjectName(QStringLiteral("frmDatePickerFirst"));
    m_first->setProperty("tag", 1);
    m_second->setObjectName(QStringLiteral("frmDatePickerSecond"));
    m_second->setProperty("tag", 2);
    for (QDateEdit *date : {m_first, m_second}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    // activated is emitted for a user's choice only, so onShown, which sets the index in code, has
    // to apply the preset itself.
    connect(m_time, &QComboBox::activated, this, [this] {
        applyPastPreset(
            m_time->currentText(), QDate::currentDate(), m_dateCheck, m_first, m_second);
    });
    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(side.partyLabel, this));
    filters->addWidget(m_party);
    filters->addWidget(m_time);
    filters->addWidget(m_dateCheck);
    filters->addWidget(m_first);
    filters->addWidget(new QLabel(QStringLiteral("至"), this));
    filters->addWidget(m_second);
    filters->addStretch(1);
    // Index 0 puts the filter row above what the base class has already laid out.
    m_layout->insertLayout(0, filters);
    connect(addButton(QStringLiteral("BtnAdd"), QStringLiteral("新增")),
            &QPushButton::clicked,
            this,
            &FinanceScreen::addDocument);
    connect(addButton(QStringLiteral("BtnEdit"), QStringLiteral("修改")),
            &QPushButton::clicked,
            this,
            &FinanceScreen::editRecord);
    connect(addButton(QStringLiteral("BtnDel"), QStringLiteral("删除")),
            &QPushButton::clicked,
            this,
            &FinanceScreen::deleteRecords);
    setupForm();
}

// Enter in the key box reloads from page one; in the party box it opens the picker, and the name
// and list change only when a row was chosen. The key press is consumed in both cases, even after
// a picker closed without a choice, so the base class does not handle it too. pickParty is tested
// first because calling an empty std::function throws.
bool FinanceScreen::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_party || watched == keyEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            QString row;
            if (watched == keyEdit())
                loadPage(1);
            else if (m_side.pickParty && m_side.pickParty(row, m_party->text())) {
                m_party->setText(ParamDoc::getParam(row, Common::Registers::Partner::Name));
                loadPage(1);
            }
            return true;
        }
    }
    return ListScreen::eventFilter(watched, event);
}

void FinanceScreen::onShown()
{
    keyEdit()->clear();
    m_party->clear();
    // Index 1 is 今天 in the list filled by the constructor. The preset must be applied before
    // loadPage, because the request reads the two date fields.
    m_time->setCurrentIndex(1);
    applyPastPreset(m_time->currentText(), QDate::currentDate(), m_dateCheck, m_first, m_second);
    loadPage(1);
}

// An empty party goes out as the pattern %. Pages count from 1 and the offset from 0: with a page
// size of 50, page 3 starts at record 100.
QString FinanceScreen::pageRequest(int page) const
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, m_side.functionCode);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::Op::List);
    ParamDoc::setParam(request,
                       m_side.partyElement,
                       m_party->text().isEmpty() ? QStringLiteral("%") : m_party->text());
    ParamDoc::setParam(
        request, Protocol::Element::SearchKey, ClientUtil::makeLikePattern(keyEdit()->text()));
    ParamDoc::setParam(request, QStringLiteral("日期范围"), m_dateCheck->isChecked());
    ParamDoc::setParam(request, QStringLiteral("开始日期"), DateText::dateText(m_first->date()));
    ParamDoc::setParam(request, QStringLiteral("结束日期"), DateText::dateText(m_second->date()));
    ParamDoc::setParam(
        request, Protocol::Element::RecordOffset, (page - 1) * clientState().pageSize);
    return request;
}

// Needs a document that holds the side's number element, since that is all FinanceModel takes from
// it.
void FinanceScreen::updatePaidState(const QString &document)
{
    FinanceModel(m_side.functionCode, m_side.numberElement).updatePaidState(document);
}

void FinanceScreen::addDocument()
{
    const auto add = [this](const QString &document, QString &reply) {
        return model().add(document, reply);
    };
    const auto entry = [this](QString &document, DocumentSave *save) {
        return newFinanceDocument(m_side, QString(), document, save);
    };
    QString document;
    // A false answer returns before the queued call below, and that ends the run of new documents.
    if (!DocumentSave::enter(this, entry, document, add))
        return;
    updatePaidState(document);
    loadPage(1);
    // The dialog opens again for the next document once this click has been handled.
    QMetaObject::invokeMethod(this, &FinanceScreen::addDocument, Qt::QueuedConnection);
}

void FinanceScreen::editRecord()
{
    const int row = GridModel::currentRow(grid());
    if (!dataset()->isActive() || dataset()->recordCount() == 0 || row < 0)
        return;
    // The number is taken before the dialog runs, and the changes are filed under it whatever
    // number the dialog hands back.
    const QString number = dataset()->text(row, m_side.numberElement);
    QString document;
    for (const QString &field : {m_side.numberElement,
                                 m_side.amountElement,
                                 m_side.payeeElement,
                                 m_side.partyNameElement,
                                 m_side.dateElement,
                                 Common::Docs::CustomerReceipt::Remark.name})
        ParamDoc::setParam(document, field, dataset()->text(row, field));
    // The document is a copy here, so the number is set in what is sent and not in the caller's
    // text; that is why it is set again below before the paid state is updated.
    const auto modify = [this, number](QString document, QString &reply) {
        ParamDoc::setParam(document, m_side.numberElement, number);
        return model().modify(document, reply);
    };
    const auto entry = [this](QString &document, DocumentSave *save) {
        return editFinanceDocument(m_side, document, save);
    };
    if (!DocumentSave::enter(this, entry, document, modify))
        return;
    ParamDoc::setParam(document, m_side.numberElement, number);
    updatePaidState(document);
    loadPage(1);
}

void FinanceScreen::onDoubleClick()
{
    editRecord();
}

} // namespace Client
