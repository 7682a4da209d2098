#pragma once

#include "models/productionmodel.h"
#include "productionlistscreen.h"

#include <QElapsedTimer>
#include <QList>

class QCheckBox;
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
// fresh; readings within the scale's empty drift weigh nothing.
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

    // Closes the open port and searches the ports again; true when a scale port was found.
    bool searchScale();
    // The probe the search dialog calls: opens the port for the board when the scale sends
    // readings on it, so that another serial device does not take the scale's place.
    bool probePort(const QString &name);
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
    void showOrder();
    void showTotals();
    void showWeighingTime(bool shown);

    QLineEdit *field(const char *name) const;
    QCheckBox *dateBox() const { return m_dateBox; }

protected:
    void onShown() override;
    bool event(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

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

    ProductionModel m_production;
    QList<ScalePort *> m_ports;
    QList<KeptFrame> m_queued; // frames not handled yet: one is being handled, or inactive
    QElapsedTimer m_clock;
    bool m_handling = false;
    QCheckBox *m_dateBox;
    QPushButton *m_search;
};

} // namespace Client
