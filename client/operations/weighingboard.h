#pragma once

#include "models/productionmodel.h"
#include "productionlistscreen.h"

#include <QElapsedTimer>
#include <QList>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace Client {

class DataSetModel;
class ScalePort;

// The weighing board at the mixing station ("生产电子看板"): the production orders in a narrow
// list, the current order and its lines in large type, and the electronic scale on a serial port.
// Every stable net weight the scale reports goes to the first line of the current order whose
// planned net weight it matches (within 0.1 g for pigments, 20 g otherwise) and is stored on the
// server; the board then shows the stored weights and the pigment total. A reading counts only
// for the order that was current when it was read, while the board was open, and only while it is
// fresh; readings within the scale's empty drift weigh nothing. A scale port that goes away is
// named under the lines until it is back, and read again then. The order is read again each time
// the board becomes the active window (it may have been changed meanwhile), and its lines take
// the largest type with which they all fit the board.
class WeighingBoard : public ProductionListScreen
{
    Q_OBJECT
public:
    static constexpr double Tare = 39.6; // grams, the same for every order
    // How long the search listens on a port that opens for the scale's readings.
    static constexpr int ProbeWait = 1000; // milliseconds
    // Frames kept for the board while another window is active (the newest ones), and how long
    // one stays fresh.
    static constexpr int MaxKeptFrames = 256;
    static constexpr int FrameLifetime = 5000; // milliseconds

    explicit WeighingBoard(QWidget *parent = nullptr);
    ~WeighingBoard() override;

    // Searches the ports again; true when a scale port was found. The board's port, also one
    // whose device has gone, stays its own until a port that sends readings is found.
    bool searchScale();
    // The probe the search dialog calls: opens the port for the board, in place of its own, when
    // the scale sends readings on it, so that another serial device does not take the scale's
    // place; the board's own port is found when it sends.
    bool probePort(const QString &name);
    // After a search that found no sending port: a board without a port opens the first port of
    // the settings that opened but stayed silent (a scale that sends only on a key press or a
    // change); a board with one keeps it, found when it is such a silent port. Its name, or empty.
    QString openQuietPort();
    void closePorts();
    int openPortCount() const { return int(m_ports.size()); }

    // A frame from the scale. While the board is hidden it is dropped; otherwise it is kept
    // with the current order and handled at once while the board is the active window, or
    // when the board is active again, if it is still fresh and its order still current.
    void frameReceived(const QString &frame);
    int keptFrameCount() const { return int(m_queued.size()); }
    // The first line whose planned net weight the weight matches (within 0.1 g for pigments,
    // 20 g otherwise), or -1. An empty scale (a weight of at most the empty drift) matches no line.
    static int matchingLine(const DataSetModel &lines, double grams, double emptyDrift);
    // Puts the weight on the first matching line of the current order and refreshes the order.
    void matchWeight(const QString &weightText, const QString &unitText);
    // Reads the current order (header and lines) again from the server, and chooses it again.
    void refreshOrder();
    void showOrder();
    void showTotals();
    void showWeighingTime(bool shown);
    // The scale's state under the lines: empty while the port works.
    QString scaleStatus() const;

    QLineEdit *field(const char *name) const;
    QCheckBox *dateBox() const { return m_dateBox; }

protected:
    void onShown() override;
    bool event(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct KeptFrame
    {
        QString frame;
        QString order; // the order current when it was read
        qint64 readAt; // m_clock's time
    };

    QString currentOrder() const;
    void handleFrame(const QString &frame);
    void handleKeptFrames();
    // Takes a port opened by the search for the board's own: its frames, its loss and return.
    void adopt(ScalePort *port);
    // Notes an open port of the settings that sent no reading in the search.
    void noteQuiet(const ScalePort *port);
    // The order's type (35 pixels at most, 20 at least) and the lines' (64 at most, 20 at
    // least): the order's gives way until the titles and all of the order's lines fit the grid
    // in the smallest type, then the lines take the largest type with which they fit it, in
    // height and width.
    void fitLines();
    // Gives the order's captions and boxes a type size; a box whose value is too long for it
    // shows it smaller.
    void setOrderType(int size);

    ProductionModel m_production;
    QList<QLabel *> m_orderLabels;
    QList<QLineEdit *> m_orderBoxes; // the order's values, each in the largest type it fits
    int m_orderType = 0;
    QList<ScalePort *> m_ports;
    QStringList m_quietPorts; // of the settings, opened in the search but silent
    // Frames not handled yet: one is being handled, the order is read again, or inactive.
    QList<KeptFrame> m_queued;
    QElapsedTimer m_clock;
    bool m_handling = false;
    QString m_refreshed; // the order being read again, current all the while
    bool m_fitting = false;
    bool m_placed = false; // fitted to its screen once
    QCheckBox *m_dateBox;
    QPushButton *m_search;
    QLabel *m_status;
};

} // namespace Client
