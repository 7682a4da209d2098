/*
 * Searches the serial ports from the highest number down by handing each name to a probe, and
 * closes the dialog once a port is found. The search runs on the dialog's own thread in one loop,
 * and short pauses between ports let clicks and repaints through. Cancelling therefore only sets a
 * flag, which the loop reads before the next port. One button serves both for cancelling and for
 * searching again, with its tag property telling which applies.
 */
#include "portsearchdialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Client {

namespace {

constexpr int FirstPort = 2;
constexpr int LastPort = 64;

// Lets the dialog handle its clicks between two ports for about ms milliseconds.
void pause(int ms)
{
    // The loop body runs before the time is checked, so events are handled at least once even for
    // a pause of 0.
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    } while (timer.elapsed() < ms);
}

} // namespace

PortSearchDialog::PortSearchDialog(QWidget *parent)
    : QDialog(parent)
    , m_title(new QLabel(this))
    , m_ok(new QPushButton(QStringLiteral("取消"), this))
{
    setObjectName(QStringLiteral("frmInfor"));
    setWindowTitle(QStringLiteral("串口信息"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    m_title->setObjectName(QStringLiteral("Label_Title"));
    m_ok->setObjectName(QStringLiteral("BtnOK"));
    // Tag 0 means a click starts a search, 1 means a click cancels the running one. The tag and
    // the button's text are changed together in searchPorts.
    m_ok->setProperty("tag", 0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_ok, 0, Qt::AlignRight);
    resize(313, 105);
    connect(m_ok, &QPushButton::clicked, this, &PortSearchDialog::buttonClicked);
}

void PortSearchDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The search starts once, after the dialog is on screen.
    QTimer::singleShot(0, this, [this] {
        // A search started directly before this timer fires has already set m_activated, so it is
        // not started a second time.
        if (!m_activated)
            searchPorts();
    });
}

void PortSearchDialog::closeEvent(QCloseEvent *event)
{
    m_cancelled = true;
    QDialog::closeEvent(event);
}

// Escape reaches a dialog through reject without a close event, so the flag has to be set here as
// well as in closeEvent.
void PortSearchDialog::reject()
{
    m_cancelled = true;
    QDialog::reject();
}

void PortSearchDialog::buttonClicked()
{
    if (m_ok->property("tag").toInt() == 0)
        searchPorts();
    else
        m_cancelled = true;
}

void PortSearchDialog::searchPorts()
{
    m_activated = true;
    m_ok->setProperty("tag", 1);
    m_ok->setText(QStringLiteral("取消"));
    m_cancelled = false;
    m_found = false;
    m_foundPort.clear();
    // The events handled in pause may delete the dialog. The guarded pointer turns null then, and
    // the search returns without touching a member again.
    QPointer<PortSearchDialog> alive(this);
    for (int n = LastPort; n >= FirstPort && !m_cancelled; --n) {
        if (!m_probe)
            continue;
        const QString name = QStringLiteral("COM%1").arg(n);
        m_title->setText(QStringLiteral("正在检测串口硬件...%1").arg(name));
        pause(10);
        if (!alive)
            return;
        bool found = false;
        // A probe that throws counts as a port not found, so one failing port does not end the
        // search.
        try {
            found = m_probe(name);
        } catch (...) {
            found = false;
        }
        if (found) {
            m_foundPort = name;
            break;
        }
    }
    // The fallback is asked only after a full search without a result; a cancelled search never
    // opens a port this way.
    if (m_foundPort.isEmpty() && !m_cancelled && m_fallback)
        m_foundPort = m_fallback();
    if (!m_foundPort.isEmpty()) {
        m_title->setText(QStringLiteral("成功检测到串口硬件...%1").arg(m_foundPort));
        m_found = true;
    }
    if (m_found) {
        // Queued, so that searchPorts has returned before the dialog closes.
        QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
        return;
    }
    // A cancelled search ends here too, leaving the button ready to start again.
    m_ok->setProperty("tag", 0);
    m_ok->setText(QStringLiteral("重新搜索"));
    m_title->setText(QStringLiteral("未能检测到串口硬件..."));
}

} // namespace Client
