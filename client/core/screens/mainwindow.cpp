/*
 * Builds the main window and keeps one instance of each screen and navigation panel for reuse.
 * Menu items, panel buttons and the alarm label all lead to openScreen(), which creates a screen
 * on demand, watches it through eventFilter() and updates the operation caption. The constructor
 * only lays out empty picture labels; firstShow() runs once after the first show event, loads the
 * data and the skin and then selects a group. Callbacks registered with OtherModel and Transport
 * capture the window, so the destructor takes them back.
 */
#include "mainwindow.h"

#include "clientapp.h"
#include "clientstate.h"
#include "clientutil.h"
#include "dialogrunner.h"
#include "forms/aboutdialog.h"
#include "forms/shareddata.h"
#include "logindialog.h"
#include "messages.h"
#include "models/othermodel.h"
#include "navigationpanel.h"
#include "paramdoc.h"
#include "placeholderscreen.h"
#include "transport.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Common;

namespace Client {

namespace {

MainWindow *s_instance = nullptr;
// Held outside the window, so the editor can be set before a window exists and stays set after one
// is destroyed.
MainWindow::PasswordEditor s_passwordEditor;

// The caption under which a screen that the window opened is named as the current operation.
const char *const OperationProperty = "tintoraOperation";

// Folds group and tag into one hash key: group 2 with tag 5 gives 205. Keys are distinct only
// while tags stay within 0 to 99, since group 1 with tag 100 would share key 200 with group 2, tag
// 0.
int screenKey(ScreenRegistry::Screen screen)
{
    return int(screen.group) * 100 + screen.tag;
}

// Hot label over a group picture: a click selects the group.
class ClickLabel : public QLabel
{
public:
    ClickLabel(std::function<void()> onClick, QWidget *parent)
        : QLabel(parent)
        , m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The action runs on release of the left button; other buttons do nothing.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// Creates a picture label without its picture, which loadSkin() sets later. Stretched labels scale
// the picture to their size, as the line pieces and the background need; the others show it at its
// own size.
QLabel *imageLabel(const char *name, QWidget *parent, bool stretched)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setScaledContents(stretched);
    return label;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_model(std::make_unique<OtherModel>())
{
    s_instance = this;
    setObjectName(QStringLiteral("Palvora"));
    setWindowTitle(ClientApp::applicationTitle());
    setMinimumSize(MinimumWidth, MinimumHeight);
    resize(1000, 680);
    // Also creates m_green and m_blue, which the end of this constructor checks.
    buildMenus();

    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *top = new QWidget(central);
    top->setObjectName(QStringLiteral("TopPanel"));
    top->setFixedHeight(95);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    // Only the middle piece is scaled and given stretch 1, so it takes up the spare width between
    // the two fixed ends. The names double as keys in m_skinImages, where loadSkin() looks them
    // up.
    for (const char *name : {"IMG_TOP_Left", "IMG_TOP_Line", "IMG_TOP_Right"}) {
        QLabel *image = imageLabel(name, top, qstrcmp(name, "IMG_TOP_Line") == 0);
        topLayout->addWidget(image, qstrcmp(name, "IMG_TOP_Line") == 0 ? 1 : 0);
        m_skinImages.insert(QString::fromLatin1(name), image);
    }
    outer->addWidget(top);

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    outer->addLayout(body, 1);
    setCentralWidget(central);

    buildLeftPanel();
    // buildLeftPanel() keeps no pointer to its panel, so it is found by object name; renaming it
    // there would make this lookup return null.
    body->addWidget(findChild<QWidget *>(QStringLiteral("LeftPanel")));
    buildCentre();
    body->addWidget(m_mainPanel, 1);

    // Panels 0 and 2 are fixed captions; 1 holds the company name, 3 the user and 4 the clock,
    // which takes the remaining width. Other methods address them by these indexes.
    const int widths[] = {60, 200, 50, 150, 50};
    const char *const captions[] = {"公司名称:", "", "操作员:", "", ""};
    for (int i = 0; i < 5; ++i) {
        m_status[i] = new QLabel(QString::fromUtf8(captions[i]), this);
        m_status[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(m_status[i], i == 4 ? 1 : 0);
    }
    statusBar()->setObjectName(QStringLiteral("frmStatusBar"));
    m_clock = new QTimer(this);
    connect(m_clock, &QTimer::timeout, this, [this] { m_status[4]->setText(clockText()); });
    m_clock->start(1000);
    // Keeps the shown company name in step with the system information, for instance after it has
    // been edited. The callback holds a bare pointer to this window and must be cleared before the
    // window goes.
    OtherModel::setSysInfoListener([this] { showCompanyName(); });
    // A declined new login leaves the client logged out: the program ends with this window.
    Transport::setReLoginHandler([this] {
        if (reLogin())
            return true;
        close();
        return false;
    });

    // Any path other than the green one, compared without regard to case, counts as blue, so
    // exactly one of the two items starts checked.
    m_green->setChecked(
        clientState().skinPath.compare(QStringLiteral("skins/green/"), Qt::CaseInsensitive) == 0);
    m_blue->setChecked(!m_green->isChecked());
}

MainWindow::~MainWindow()
{
    // The panels are children of m_mainPanel and are deleted with it. The pointer is dropped first
    // so that events arriving during the teardown find no current panel.
    m_panel = nullptr;
    // Screens are created without a parent here, so the window has to delete them itself. A screen
    // that is already gone reads as null through its QPointer, and deleting null does nothing.
    for (const QPointer<QWidget> &screen : std::as_const(m_screens))
        delete screen.data();
    delete m_about.data();
    m_model->disconnect();
    // Both callbacks capture this window and would otherwise be called on a destroyed object.
    OtherModel::setSysInfoListener({});
    Transport::setReLoginHandler({});
    // Another window may have registered itself since; its entry must not be wiped.
    if (s_instance == this)
        s_instance = nullptr;
}

MainWindow *MainWindow::instance()
{
    return s_instance;
}

// Gives the action an object name, by which menuAction() finds it again, and connects it with the
// window as context, so the connection ends with the window.
QAction *MainWindow::addItem(QMenu *menu,
                             const QString &name,
                             const QString &caption,
                             std::function<void()> slot)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, std::move(slot));
    return action;
}

QAction *MainWindow::menuAction(const QString &objectName) const
{
    return findChild<QAction *>(objectName);
}

void MainWindow::buildMenus()
{
    for (const ScreenRegistry::GroupEntry &group : ScreenRegistry::groups()) {
        QMenu *menu = menuBar()->addMenu(group.menuCaption);
        menu->setObjectName(group.menu);
        for (const ScreenRegistry::Entry &entry : ScreenRegistry::entries()) {
            if (entry.menu != group.group)
                continue;
            if (entry.separatorBefore)
                menu->addSeparator();
            // entry.menu decides where the item stands, while group and tag decide which screen it
            // opens, so the two groups may differ. The values are captured by copy because the
            // action is triggered long after this loop has ended.
            const ScreenRegistry::Group screenGroup = entry.group;
            const int tag = entry.tag;
            addItem(menu, entry.item, entry.itemCaption, [this, screenGroup, tag] {
                openScreen({screenGroup, tag});
            });
        }
        if (group.group == ScreenRegistry::System) {
            menu->addSeparator();
            addItem(menu, QStringLiteral("ITEM_ChangePwd"), QStringLiteral("修改密码"), [this] {
                changePassword();
            });
            menu->addSeparator();
            // Leaves through close(), so the exit item takes the same path through closeEvent() as
            // the window's close box.
            addItem(
                menu, QStringLiteral("ITEM_Exit"), QStringLiteral("退出系统"), [this] { close(); });
        }
    }

    QMenu *help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("MENU_Help"));
    addItem(help, QStringLiteral("ITEM_Help"), QStringLiteral("帮助主题"), [] {});
    addItem(help, QStringLiteral("ITEM_About"), QStringLiteral("关于"), [this] { showAbout(); });
    help->addSeparator();
    m_green = addItem(
        help, QStringLiteral("ITEM_Green"), QStringLiteral("green外观"), [this] { selectSkin(0); });
    m_blue = addItem(
        help, QStringLiteral("ITEM_Blue"), QStringLiteral("blue外观"), [this] { selectSkin(1); });
    m_green->setCheckable(true);
    m_blue->setCheckable(true);
    help->addSeparator();
}

void MainWindow::buildLeftPanel()
{
    auto *left = new QWidget(this);
    left->setObjectName(QStringLiteral("LeftPanel"));
    left->setFixedWidth(188);
    QLabel *line = imageLabel("IMG_Left_Line", left, true);
    m_skinImages.insert(QStringLiteral("IMG_Left_Line"), line);
    // The layout sits on the picture label itself, which makes the picture the background of the
    // group labels.
    auto *layout = new QVBoxLayout(line);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(2);
    // Builds labels for groups 0 to 6. findGroup() is dereferenced unchecked, so the registry must
    // have an entry for each of these numbers; the array size and the loops in loadSkin() and
    // selectGroup() depend on the same seven.
    for (int group = 0; group < 7; ++group) {
        auto *label = new ClickLabel([this, group] { selectGroup(group); }, line);
        label->setObjectName(ScreenRegistry::findGroup(group)->label);
        label->setAlignment(Qt::AlignCenter);
        m_groupImages[group] = label;
        layout->addWidget(label, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    QLabel *centre = imageLabel("IMG_Left_Center", line, false);
    m_skinImages.insert(QStringLiteral("IMG_Left_Center"), centre);
    layout->addWidget(centre, 0, Qt::AlignHCenter | Qt::AlignBottom);
    auto *outer = new QVBoxLayout(left);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(line);
}

void MainWindow::buildCentre()
{
    m_mainPanel = new QWidget(this);
    m_mainPanel->setObjectName(QStringLiteral("MainPanel"));
    QFont bold = m_mainPanel->font();
    bold.setBold(true);
    m_mainPanel->setFont(bold);
    // Created before the caption strip, so it lies beneath it. Neither is in a layout:
    // eventFilter() places both whenever the main panel is resized.
    m_background = imageLabel("Image_BG", m_mainPanel, true);

    auto *ctop = new QWidget(m_mainPanel);
    ctop->setObjectName(QStringLiteral("CTopPanel"));
    auto *ctopLayout = new QHBoxLayout(ctop);
    ctopLayout->setContentsMargins(0, 0, 0, 0);
    QLabel *ctopLine = imageLabel("IMG_CTop_Line", ctop, true);
    m_skinImages.insert(QStringLiteral("IMG_CTop_Line"), ctopLine);
    auto *lineLayout = new QHBoxLayout(ctopLine);
    m_operation = new QLabel(QStringLiteral("当前操作：基本信息"), ctopLine);
    m_operation->setObjectName(QStringLiteral("Lab_Operation"));
    m_alarm = new ClickLabel([this] { openScreen(ScreenRegistry::StockAlarm); }, ctopLine);
    m_alarm->setObjectName(QStringLiteral("Lab_BJ"));
    m_alarm->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    // Stays hidden until refreshStockAlarm() has a text to show.
    m_alarm->hide();
    lineLayout->addWidget(m_operation);
    lineLayout->addSpacing(60);
    lineLayout->addWidget(m_alarm);
    lineLayout->addStretch(1);
    ctopLayout->addWidget(ctopLine, 1);
    QLabel *ctopRight = imageLabel("IMG_CTop_Right", ctop, false);
    m_skinImages.insert(QStringLiteral("IMG_CTop_Right"), ctopRight);
    ctopLayout->addWidget(ctopRight);
    m_ctop = ctop;
    // Installed last, when the background and the strip that the resize branch uses already exist.
    m_mainPanel->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A screen that the user turns to becomes the current operation.
    if (event->type() == QEvent::WindowActivate && watched->property(OperationProperty).isValid())
        m_operation->setText(QStringLiteral("当前操作：")
                             + watched->property(OperationProperty).toString());
    // The background fills the whole panel and the strip takes the top 32 pixels at full width.
    // Until the first selectGroup() there is no navigation panel to centre.
    if (watched == m_mainPanel && event->type() == QEvent::Resize) {
        m_background->setGeometry(m_mainPanel->rect());
        m_ctop->setGeometry(0, 0, m_mainPanel->width(), 32);
        if (m_panel)
            m_panel->centerInParent();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        // Show events can come again later, for example after hiding; the flag keeps the start-up
        // steps to one run.
        m_shown = true;
        // Once the window stands where it is shown: its notices are centred on it.
        QMetaObject::invokeMethod(
            this, [this] { firstShow(); }, Qt::QueuedConnection);
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The base class decides whether the event is accepted, so it goes first; a refused close must
    // not emit closed().
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void MainWindow::firstShow()
{
    m_model->loadBaseUnit();
    if (!m_model->loadSysInfo()) {
        Messages::plain(this, QStringLiteral("第一次运行，系统尚未初始化，请录入公司信息！"));
        editCompanyFirst();
    }
    // loadSkin() gives every group label its normal picture, so the group is selected after it;
    // the other way round the highlight would be lost.
    loadSkin();
    refreshStockAlarm();
    selectGroup(ScreenRegistry::Basic);
}

// The company dialog, modal and made for this use only: the window is not used before the
// company data is entered.
void MainWindow::editCompanyFirst()
{
    const ScreenRegistry::Factory factory = ScreenRegistry::factory(ScreenRegistry::Company);
    if (!factory)
        return;
    // Owned here and deleted on return. It is not entered in m_screens, so a later openScreen()
    // for the company creates its own instance.
    const std::unique_ptr<QWidget> screen(factory());
    if (auto *dialog = qobject_cast<QDialog *>(screen.get()))
        DialogRunner::exec(dialog);
}

void MainWindow::showCompanyName()
{
    m_status[1]->setText(ParamDoc::getParam(clientState().sysInfo, QStringLiteral("Name")));
}

QString MainWindow::clockText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Sets the pictures of the current skin and refreshes the company, user and clock panels. A file
// that cannot be read gives a null pixmap, which leaves the label empty.
void MainWindow::loadSkin()
{
    const struct
    {
        const char *image;
        const char *file;
    } files[] = {{"IMG_TOP_Left", "TOPLeft.bmp"},
                 {"IMG_TOP_Line", "TOPLine.bmp"},
                 {"IMG_TOP_Right", "TOPRight.bmp"},
                 {"IMG_Left_Center", "LeftCenter.bmp"},
                 {"IMG_Left_Line", "LeftLine.bmp"},
                 {"IMG_CTop_Line", "CTopLine.bmp"},
                 {"IMG_CTop_Right", "CTopRight.bmp"}};
    m_background->setPixmap(QPixmap(ClientUtil::skinFileName(QStringLiteral("bg.bmp"))));
    for (const auto &f : files) {
        // value() answers null for an unknown name and the result is used unchecked, so each name
        // in the table must have been inserted in m_skinImages by the build methods.
        m_skinImages.value(QString::fromLatin1(f.image))
            ->setPixmap(QPixmap(ClientUtil::skinFileName(QString::fromLatin1(f.file))));
    }
    for (int group = 0; group < 7; ++group) {
        // File numbers start at 1 while groups start at 0: group 2 uses Btn03.bmp here and
        // Btn13.bmp when selected.
        m_groupImages[group]->setPixmap(
            QPixmap(ClientUtil::skinFileName(QStringLiteral("Btn0%1.bmp").arg(group + 1))));
    }
    showCompanyName();
    m_status[3]->setText(clientState().lastUser);
    m_status[4]->setText(clockText());
}

QString MainWindow::statusText(int panel) const
{
    // An index outside 0 to 4 gives an empty string instead of reading past the array.
    return panel >= 0 && panel < 5 ? m_status[panel]->text() : QString();
}

void MainWindow::selectGroup(int group)
{
    if (group < 0 || group > 6)
        return;
    if (m_panel)
        m_panel->hide();
    m_panel = nullptr;
    // All seven labels go back to the normal picture first, so the previously chosen group needs
    // no separate tracking; the new one is highlighted below.
    for (int g = 0; g < 7; ++g) {
        m_groupImages[g]->setPixmap(
            QPixmap(ClientUtil::skinFileName(QStringLiteral("Btn0%1.bmp").arg(g + 1))));
    }
    NavigationPanel *panel = m_panels.value(group);
    // A panel is created the first time its group is chosen and then kept, so its connection is
    // made just once.
    if (!panel) {
        panel = new NavigationPanel(group, m_mainPanel);
        connect(panel, &NavigationPanel::switchRequested, this, [this](int g, int tag) {
            openScreen({ScreenRegistry::Group(g), tag});
        });
        m_panels.insert(group, panel);
    }
    m_panel = panel;
    m_operation->setText(ScreenRegistry::findGroup(group)->operation);
    m_groupImages[group]->setPixmap(
        QPixmap(ClientUtil::skinFileName(QStringLiteral("Btn1%1.bmp").arg(group + 1))));
    m_panel->show();
    // Puts the panel above the background picture, its sibling in the main panel.
    m_panel->raise();
    m_panel->centerInParent();
}

QString MainWindow::operationText() const
{
    return m_operation->text();
}

QWidget *MainWindow::screen(ScreenRegistry::Screen screen) const
{
    // Answers null for a screen that was not opened yet or has since been destroyed. Unlike
    // openScreen(), the lookup adds no entry to the hash.
    return m_screens.value(screenKey(screen)).data();
}

QWidget *MainWindow::openScreen(ScreenRegistry::Screen which)
{
    const ScreenRegistry::Entry *entry = ScreenRegistry::find(which);
    if (!entry)
        return nullptr;
    // A first use inserts a null pointer, and the QPointer turns null again if the screen is
    // destroyed. Both cases create the screen below; one that was merely hidden is reused with its
    // contents.
    QPointer<QWidget> &screen = m_screens[screenKey(which)];
    if (!screen) {
        screen = entry->factory ? entry->factory() : new PlaceholderScreen(entry->caption);
        // The property is what eventFilter() recognises a screen by, so it must be set for later
        // activations to update the caption.
        screen->setProperty(OperationProperty, entry->caption);
        screen->installEventFilter(this);
    }
    // Set here as well, because a screen that is already the active window gets no new activation
    // event.
    m_operation->setText(QStringLiteral("当前操作：") + entry->caption);
    screen->show();
    screen->raise();
    screen->activateWindow();
    return screen;
}

void MainWindow::refreshStockAlarm()
{
    // Hidden before asking, so an old alarm does not remain when there is none now.
    m_alarm->hide();
    QString reply;
    if (m_model->getStockAlarm(reply)) {
        m_alarm->setText(reply);
        m_alarm->show();
    }
}

void MainWindow::stockAlarmMessage(int wParam)
{
    // Requests with any number other than 1007 are ignored.
    if (wParam == StockAlarmRefresh)
        refreshStockAlarm();
}

void MainWindow::selectSkin(int tag)
{
    // Triggering a checkable action toggles it, so choosing the skin already in use would uncheck
    // its item. Setting both marks explicitly restores the right state.
    m_green->setChecked(tag == 0);
    m_blue->setChecked(tag == 1);
    clientState().skinPath
        = tag == 0 ? QStringLiteral("skins/green/") : QStringLiteral("skins/blue/");
    loadSkin();
    // loadSkin() has reset the group highlight, and selecting a group sets it again; the view
    // returns to the basic group whichever was open.
    selectGroup(ScreenRegistry::Basic);
    SharedData::instance().loadSkinBackground();
    update();
}

void MainWindow::setPasswordEditor(PasswordEditor editor)
{
    s_passwordEditor = std::move(editor);
}

void MainWindow::changePassword()
{
    QString oldPassword;
    QString newPassword;
    // The first test matters because calling an empty std::function throws. An editor that answers
    // false ends the change without contacting the model.
    if (!s_passwordEditor || !s_passwordEditor(oldPassword, newPassword))
        return;
    QString reply;
    if (m_model->changePassword(oldPassword, newPassword, reply))
        Messages::info(this, QStringLiteral("密码修改成功！"));
    else
        Messages::info(this, reply);
}

void MainWindow::showAbout()
{
    // Made on first use without a parent, so the destructor deletes it; the QPointer lets it be
    // created again should it have been destroyed in between.
    if (!m_about)
        m_about = new AboutDialog;
    m_about->show();
    m_about->raise();
}

} // namespace Client
