/*
 * Lets the user pick a customer or a material from a paged, searchable list and hands the row back
 * as a parameter document. Both pickers build on the list screen: they supply the request for a
 * page, and typing, Enter, a changed kind or a new record leads to loading page 1 again. A choice
 * sets m_chosen and accepts the dialog; the select functions at the end run the picker, read its
 * current row and return that flag. The material picker is steered by its radio buttons, whose
 * checked one decides the request, the columns shown and the routine for new records. The client
 * state remembers the last kind for the next opening.
 */
#include "pickers.h"

#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "documentdialog.h"
#include "entryregistry.h"
#include "forms/gridmodel.h"
#include "lookupreplies.h"
#include "messages.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "protocol.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

using namespace Common;

namespace Client {

namespace {

ListScreenConfig
pickerConfig(const QString &caption, int function, const QSize &size, const QStringList &hidden)
{
    ListScreenConfig config;
    config.hiddenFields = hidden;
    config.caption = caption;
    config.functionCode = function;
    config.commands = false;
    config.size = size;
    return config;
}

// Leaves out null fields, so a reader of the document can't tell a null value from a field the
// list doesn't have. A negative row, meaning no current row, gives an empty document.
QString rowDocument(const DataSetModel *dataset, int row)
{
    QString document;
    if (row < 0)
        return document;
    for (const QString &field : dataset->fieldNames()) {
        const QVariant value = dataset->value(row, field);
        if (value.isValid() && !value.isNull())
            ParamDoc::setParam(document, field, value);
    }
    return document;
}

// Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter; both count.
bool isEnter(QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// What sets one material kind apart. The members radio and label are object names, caption is the
// text on screen, typeText is the value sent in the request, and routine is the key into the entry
// registry.
struct KindInfo
{
    const char *radio;
    const char *label;
    const char *caption;
    const char *typeText;
    const char *routine;
};

// The order must match MaterialPicker::Kind, whose values index this table and the radio and label
// arrays. Shown and sent texts can differ: raw materials read 原料 on screen but are requested as
// 原材料. Production has no type text because its request uses another operation.
const KindInfo Kinds[] = {
    {"RB_SF", "Lab_SF", "配方", "配方", "NewFinished"},
    {"RB_PF", "Lab_PF", "配粉", "配粉", "NewSemifinished"},
    {"RB_YL", "Lab_YL", "原料", "原材料", "NewMateriel"},
    {"RB_SC", "Lab_SC", "生产数据", "", "NewProduction"},
};

} // namespace

CustomerPicker::CustomerPicker(const QString &key, QWidget *parent)
    : ListScreen(pickerConfig(QStringLiteral("客户资料"),
                              Protocol::Function::Shared,
                              QSize(791, 493),
                              {Common::Lookups::CustomerSearch::Number}),
                 parent)
{
    grid()->setSelectionMode(QAbstractItemView::SingleSelection);
    grid()->installEventFilter(this);
    keyEdit()->installEventFilter(this);
    // Connected before the key is set below, so a non-empty starting key already triggers a
    // search. Emptying the box doesn't reload the list; Enter in the box does.
    connect(keyEdit(), &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!text.isEmpty())
            loadPage(1);
    });
    keyEdit()->setText(key);
}

QString CustomerPicker::pageRequest(int page) const
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, Protocol::Function::Shared);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::SharedOp::SearchCustomers);
    ParamDoc::setParam(
        request, Protocol::Element::SearchKey, ClientUtil::makeLikePattern(keyEdit()->text()));
    // Pages count from 1 and the offset from 0: with a page size of 20, page 3 starts at offset
    // 40.
    ParamDoc::setParam(
        request, Protocol::Element::RecordOffset, (page - 1) * clientState().pageSize);
    return request;
}

void CustomerPicker::onShown()
{
    keyEdit()->setFocus();
    loadPage(1);
}

void CustomerPicker::onDoubleClick()
{
    choose();
}

void CustomerPicker::choose()
{
    // Without an active dataset there is no row to hand back, so Enter or a double click leaves
    // the dialog open.
    if (!dataset()->isActive())
        return;
    m_chosen = true;
    accept();
}

bool CustomerPicker::eventFilter(QObject *watched, QEvent *event)
{
    // The constructor installs this filter on the key box and the grid. Consuming Enter keeps it
    // from also reaching the dialog, where it could press a default button.
    if (isEnter(event)) {
        if (watched == keyEdit()) {
            loadPage(1);
            return true;
        }
        if (watched == grid()) {
            choose();
            return true;
        }
    }
    return ListScreen::eventFilter(watched, event);
}

QString CustomerPicker::readChoice() const
{
    return rowDocument(dataset(), GridModel::currentRow(grid()));
}

MaterialPicker::MaterialPicker(int mode, bool showCost, int customerNo, QWidget *parent)
    : ListScreen(pickerConfig(QStringLiteral("全部物料"),
                              Protocol::Function::Shared,
                              QSize(920, 498),
                              {Common::Lookups::MaterialPick::Id}),
                 parent)
    , m_warehouse(new QComboBox(this))
    , m_add(new QPushButton(QStringLiteral("新增物料"), this))
    , m_showCost(showCost)
    , m_customerNo(customerNo)
{
    grid()->setSelectionMode(QAbstractItemView::SingleSelection);
    m_warehouse->setObjectName(QStringLiteral("Edit_StoreHouse"));
    m_add->setObjectName(QStringLiteral("BtnAdd"));
    // Push buttons in a dialog are auto-default, so without this Enter could start a new record.
    m_add->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, &MaterialPicker::addNewRecord);
    m_toolbar->addWidget(m_add);
    m_toolbar->addWidget(m_warehouse);
    for (int kind = 0; kind < 4; ++kind) {
        m_radios[kind] = new QRadioButton(this);
        m_radios[kind]->setObjectName(QString::fromLatin1(Kinds[kind].radio));
        m_labels[kind] = new QLabel(QString::fromUtf8(Kinds[kind].caption), this);
        m_labels[kind]->setObjectName(QString::fromLatin1(Kinds[kind].label));
        m_labels[kind]->setCursor(Qt::PointingHandCursor);
        m_labels[kind]->installEventFilter(this);
        m_toolbar->addWidget(m_radios[kind]);
        m_toolbar->addWidget(m_labels[kind]);
        // The clicked signal comes from the user's click, not from setChecked. That is why setMode
        // can preselect a kind without loading a page, and why setKind has to refresh the button
        // and the list itself.
        connect(m_radios[kind], &QRadioButton::clicked, this, [this] {
            updateAddButton();
            loadPage(1);
        });
    }
    setupForm();
    // Needs the warehouse box, the radios and the add button, so it runs after they are built.
    setMode(mode);
}

void MaterialPicker::setMode(int mode)
{
    m_warehouse->clear();
    QStringList names;
    lookups().getStoreHouseNames(names);
    m_warehouse->addItems(names);
    // The first warehouse is the fallback; the user's default replaces it below only if it is in
    // the list.
    m_warehouse->setCurrentIndex(names.isEmpty() ? -1 : 0);
    const int preferred = m_warehouse->findText(clientState().defaultStorge);
    if (preferred >= 0)
        m_warehouse->setCurrentIndex(preferred);

    // Indexed by Kind: formula, premix, raw, production. Modes 0, 1 and 4 offer no switch at all,
    // yet a hidden radio is still checked below and fixes the kind: mode 1 lists premixes and mode
    // 4 formulas.
    const bool offered[4] = {mode == 3 || mode == 5,
                             mode == 2 || mode == 3 || mode == 5,
                             mode == 2 || mode == 3 || mode == 5,
                             mode == 5};
    for (int kind = 0; kind < 4; ++kind) {
        m_radios[kind]->setVisible(offered[kind]);
        m_labels[kind]->setVisible(offered[kind]);
    }
    const int initial[] = {Raw, Premix, Premix, Premix, Formula, Production};
    if (mode >= 0 && mode <= 5)
        m_radios[initial[mode]]->setChecked(true);
    if (mode == 2 || mode == 3) {
        // The kind of the last pick comes back: raw materials, then formulas.
        if (clientState().materielPickRaw)
            m_radios[Raw]->setChecked(true);
        // The test of offered matters in mode 2, which has no formulas. After a formula pick, mode
        // 3 opens on formulas while mode 2 stays on premixes.
        if (offered[Formula] && clientState().materielPickFinished)
            m_radios[Formula]->setChecked(true);
    }
    updateAddButton();
}

bool MaterialPicker::isKindOffered(Kind kind) const
{
    // Uses isHidden because isVisible would be false for every radio until the dialog itself is on
    // screen.
    return !m_radios[kind]->isHidden();
}

MaterialPicker::Kind MaterialPicker::kind() const
{
    for (int k = 0; k < 4; ++k) {
        if (m_radios[k]->isChecked())
            return Kind(k);
    }
    return Raw;
}

void MaterialPicker::setKind(Kind kind)
{
    m_radios[kind]->setChecked(true);
    updateAddButton();
    loadPage(1);
}

// Must follow each change of kind, since the availability depends on the routine registered for
// the checked one. Without a routine the button is disabled and its text says so.
void MaterialPicker::updateAddButton()
{
    const bool available
        = bool(EntryRegistry::find(QString::fromLatin1(Kinds[kind()].routine)).routine);
    m_add->setEnabled(available);
    m_add->setText(available ? QStringLiteral("新增物料") : QStringLiteral("新增物料(未提供)"));
}

QString MaterialPicker::pageRequest(int page) const
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, Protocol::Function::Shared);
    const QString key = ClientUtil::makeLikePattern(keyEdit()->text());
    // Production orders come from an operation of their own, narrowed by customer; the other kinds
    // share one operation and differ in the type text. Only this branch sends m_customerNo, which
    // is 0 when the caller named no customer.
    if (m_radios[Production]->isChecked()) {
        ParamDoc::setParam(
            request, Protocol::Element::Operation, Protocol::SharedOp::CustomerProductions);
        ParamDoc::setParam(request, Protocol::Element::SearchKey, key);
        ParamDoc::setParam(request, QStringLiteral("仓库"), m_warehouse->currentText());
        ParamDoc::setParam(request, QStringLiteral("客户"), m_customerNo);
    } else {
        QString type;
        // Stops before Production, which the branch above has handled.
        for (int k = 0; k < 3; ++k) {
            if (m_radios[k]->isChecked())
                type = QString::fromUtf8(Kinds[k].typeText);
        }
        ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::SharedOp::PickMaterial);
        ParamDoc::setParam(request, Protocol::Element::SearchKey, key);
        ParamDoc::setParam(request, QStringLiteral("类型"), type);
        ParamDoc::setParam(request, QStringLiteral("仓库"), m_warehouse->currentText());
    }
    ParamDoc::setParam(
        request, Protocol::Element::RecordOffset, (page - 1) * clientState().pageSize);
    return request;
}

// The columns are set again after a page load because the kind may have changed since the last
// one. Costs need both the caller's wish and the user's price right.
void MaterialPicker::afterPageLoad()
{
    if (m_radios[Formula]->isChecked())
        showField(Common::Lookups::MaterialPick::Customer, dataset());
    else
        hideField(Common::Lookups::MaterialPick::Customer, dataset());
    if (m_showCost && clientState().priceRight)
        showField(Common::Lookups::MaterialPick::Cost, dataset());
    else
        hideField(Common::Lookups::MaterialPick::Cost, dataset());
}

// Makes the caption beside a radio act like the radio. It goes through setKind because checking
// the radio in code would not reload the list.
bool MaterialPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int k = 0; k < 4; ++k) {
            if (watched == m_labels[k]) {
                setKind(Kind(k));
                return true;
            }
        }
    }
    return ListScreen::eventFilter(watched, event);
}

void MaterialPicker::onShown()
{
    keyEdit()->clear();
    loadPage(1);
}

void MaterialPicker::onDoubleClick()
{
    if (!dataset()->isActive())
        return;
    m_chosen = true;
    accept();
}

void MaterialPicker::addNewRecord()
{
    const EntryRegistry::Entry entry
        = EntryRegistry::find(QString::fromLatin1(Kinds[kind()].routine));
    // The method is public, so it can be called while the button is disabled; without a routine
    // there is nothing to run.
    if (!entry.routine)
        return;
    QString document;
    CommandModel sender(entry.functionCode);
    // The lambda holds sender by reference, so it may only be called while this method is running.
    // The list is reloaded afterwards whether or not a record was saved.
    DocumentSave::enter(
        this, entry.routine, document, [&sender](const QString &document, QString &reply) {
            return sender.add(document, reply);
        });
    loadPage(1);
}

QString MaterialPicker::readChoice() const
{
    return rowDocument(dataset(), GridModel::currentRow(grid()));
}

bool selectCustomer(QString &customer, const QString &key)
{
    CustomerPicker picker(key, QApplication::activeWindow());
    DialogRunner::exec(&picker);
    customer = picker.readChoice();
    return picker.chosen();
}

// The parameter materiel works both ways: on entry it may carry the customer number under 客户, on
// return it holds the picked row. The number is therefore read before the picker runs, and a
// missing or unreadable one becomes 0.
bool selectMateriel(QString &materiel, int mode, bool showCost)
{
    bool ok = false;
    const int customer
        = NumberText::toInt(ParamDoc::getParam(materiel, QStringLiteral("客户")), &ok);
    MaterialPicker picker(mode, showCost, ok ? customer : 0, QApplication::activeWindow());
    DialogRunner::exec(&picker);
    materiel = picker.readChoice();
    // Remembered even when the user cancels. Both flags false stands for premix or production, and
    // modes 2 and 3 then open on premixes.
    clientState().materielPickRaw = picker.kind() == MaterialPicker::Raw;
    clientState().materielPickFinished = picker.kind() == MaterialPicker::Formula;
    return picker.chosen();
}

} // namespace Client
