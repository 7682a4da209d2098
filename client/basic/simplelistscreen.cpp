/*
 * A list screen whose caption, columns, function code and entry dialogs come from a
 * SimpleListConfig, so one class serves several kinds of record. Values travel as a string list in
 * the order of the configured fields, and document() turns that list into the parameters the model
 * sends. Add and edit meet in entry(), which lets the dialog save while it is still open and
 * otherwise sends the values afterwards. After a successful command the whole table is loaded
 * again.
 */
#include "simplelistscreen.h"

#include "datasetmodel.h"
#include "forms/gridmodel.h"
#include "messages.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "protocol.h"
#include "screens/documentdialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

using namespace Common;

namespace Client {

// The configuration is copied into the screen, because the commands use its fields and routines
// long after the constructor has returned.
SimpleListScreen::SimpleListScreen(const SimpleListConfig &config, QWidget *parent)
    : BasicDBForm(parent)
    , m_config(config)
    , m_model(std::make_unique<CommandModel>(config.functionCode))
    , m_dataset(new DataSetModel(this))
    , m_grid(new QTableView(this))
{
    setWindowTitle(config.caption);
    leaveInputUnguarded(); // a list
    m_grid->setObjectName(QStringLiteral("frmDBGrid"));
    m_gridModel = attachGrid(m_grid, m_dataset);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_grid->horizontalHeader(),
            &QHeaderView::sectionClicked,
            m_gridModel,
            &GridModel::sortByColumn);

    auto *buttons = new QHBoxLayout;
    const auto button
        = [this, buttons](const char *name, const char *caption, void (SimpleListScreen::*slot)()) {
              auto *b = new QPushButton(QString::fromUtf8(caption), this);
              b->setObjectName(QString::fromLatin1(name));
              b->setAutoDefault(false);
              connect(b, &QPushButton::clicked, this, slot);
              buttons->addWidget(b);
          };
    buttons->addStretch(1);
    button("BtnAdd", "新增", &SimpleListScreen::addRecord);
    button("BtnEdit", "修改", &SimpleListScreen::editRecord);
    button("BtnDel", "删除", &SimpleListScreen::deleteRecord);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    resize(config.size);
    setupForm();
}

SimpleListScreen::~SimpleListScreen() = default;

void SimpleListScreen::showEvent(QShowEvent *event)
{
    BasicDBForm::showEvent(event);
    // A show event from the window system, such as a restore, does not reload; a show made by the
    // program does.
    if (!event->spontaneous())
        loadList();
}

void SimpleListScreen::loadList()
{
    // Clearing the sort first lets the new rows appear in the order they are received.
    m_gridModel->clearSort();
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, m_config.functionCode);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::Op::List);
    if (m_model->requestInto(request, *m_dataset))
        hideField(QStringLiteral("isDefault"), m_dataset);
}

// Pairs values with fields by position. A list that is too short gives empty texts for the rest,
// and the number column gets 0 when its text is not a number. With fields name and rate, rate
// being the number column, "A" and " 2.5 " become the text "A" and the number 2.5, while "abc" as
// rate becomes 0. If numberField names no field, the values are sent as text.
QString SimpleListScreen::document(const QStringList &values) const
{
    QString doc;
    for (int i = 0; i < m_config.fields.size(); ++i) {
        const QString &field = m_config.fields.at(i);
        const QString value = values.value(i);
        if (field == m_config.numberField) {
            bool ok = false;
            const double number = NumberText::toDouble(value.trimmed(), &ok);
            ParamDoc::setParam(doc, field, ok ? number : 0.0);
        } else {
            ParamDoc::setParam(doc, field, value);
        }
    }
    return doc;
}

// A refusal shows the reply and leaves the loaded rows and the selection alone.
void SimpleListScreen::send(int operation, const QString &document)
{
    QString reply;
    if (m_model->send(operation, document, reply))
        loadList();
    else
        Messages::info(this, reply);
}

void SimpleListScreen::addRecord()
{
    // One empty text per field, so an entry routine finds its positions just as in an edit.
    QStringList values;
    for (int i = 0; i < m_config.fields.size(); ++i)
        values.append(QString());
    entry(Protocol::Op::Add, m_config.newEntry, values);
}

void SimpleListScreen::editRecord()
{
    const int row = GridModel::currentRow(m_grid);
    // Without a current row an edit does nothing and shows no message, unlike a delete.
    if (!m_dataset->isActive() || m_dataset->recordCount() == 0 || row < 0)
        return;
    QStringList values;
    for (const QString &field : std::as_const(m_config.fields))
        values.append(m_dataset->text(row, field));
    entry(Protocol::Op::Modify, m_config.editEntry, values);
}

void SimpleListScreen::entry(int operation,
                             const SimpleListConfig::Routine &routine,
                             QStringList &values)
{
    // The dialog sends its fields through this save, so that a refusal keeps it open.
    DocumentSave save([this, operation](const QString &fields, QString &reply) {
        // The dialog reports its fields by name. They are put back into configured order so that
        // document() treats them, number column included, like values returned by the routine.
        QStringList typed;
        for (const QString &field : std::as_const(m_config.fields))
            typed.append(ParamDoc::getParam(fields, field));
        return m_model->send(operation, document(typed), reply);
    });
    // The save lives on this stack frame, so a routine may use the pointer only until it returns.
    // When it answers false nothing more is sent.
    if (!routine(values, &save))
        return;
    // A dialog that used the save has already sent the record, so only the list is reloaded.
    // Sending again here would repeat the command; it is meant for routines that just hand back
    // their values.
    if (save.saved())
        loadList();
    else
        send(operation, document(values));
}

void SimpleListScreen::deleteRecord()
{
    if (!m_dataset->isActive())
        return;
    const int row = GridModel::currentRow(m_grid);
    if (m_dataset->recordCount() == 0 || row < 0) {
        Messages::info(this, QStringLiteral("未选定要删除的记录！"));
        return;
    }
    // The first configured field serves as the name in the question and is also the one value
    // sent, so it has to identify the record.
    const QString nameField = m_config.fields.value(0);
    const QString name = m_dataset->text(row, nameField);
    const QMessageBox::StandardButton answer
        = Messages::ask(this,
                        QStringLiteral("确定要删除[ ") + name + QStringLiteral(" ]这条记录吗？"),
                        QMessageBox::Ok | QMessageBox::Cancel,
                        QMessageBox::Ok);
    if (answer != QMessageBox::Ok)
        return;
    QString doc;
    ParamDoc::setParam(doc, nameField, name);
    send(Protocol::Op::Remove, doc);
}

} // namespace Client
