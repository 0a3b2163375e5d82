#pragma once

#include "vti/dialogs/ChannelLists.h"

#include <QDialog>
#include <QStringList>
#include <memory>

namespace orvex {
class GridControl;
}
class QComboBox;
class QLabel;
class QPushButton;
class XPrGBar;

// The channel selection window: the channel grid of every analyzer found, a drop-down list of
// test channel numbers laid over the cell being edited, OK, Cancel and Refresh. It does the
// grid work itself; the scan, OK and Cancel reach the instrument access object through the
// answers object that owns the window (signals below).
class FSelectChannel : public QDialog {
    Q_OBJECT
public:
    explicit FSelectChannel(QWidget* parent = nullptr);
    ~FSelectChannel() override;

    // Fills the grid and the list of test channel numbers after a scan, N test channels wanted.
    void showChannels(const ChannelLists& lists, int N);
    // No analyzer (or no status letters): the "No instruments found" notice and OK off.
    void showNoInstruments();
    void setOkEnabled(bool on);

    // Modal display, made top-most first when asked; returns when the window hides.
    void SelectChannel(bool topMost);
    // Hides the window after a confirmed OK: the modal display ends.
    void confirmAndHide();

    void DisplayProgressBar(bool show);
    XPrGBar* searchBar() const;

    orvex::GridControl* grid() const { return m_grid; }
    QComboBox* channelList() const { return m_cmbChannels; }
    // The entries of the list of test channel numbers.
    QStringList channelEntries() const;
    QPushButton* okButton() const { return m_btnOk; }
    QPushButton* cancelButton() const { return m_btnCancel; }
    QPushButton* refreshButton() const { return m_btnRefresh; }
    QWidget* statusPanel() const { return m_picStatus; }
    QWidget* channelBand() const { return m_picChannel; }
    // 0 while the window is in use, 2 once Esc, Cancel or the end of its display closed it.
    int closingState() const { return m_closingState; }
    bool isUnloaded() const { return m_unloaded; }

signals:
    // Refresh: the owner scans again (the search bar is shown meanwhile).
    void rescanRequested();
    // OK: the owner reads the grid, writes the run and hides the window when the choice holds.
    void okRequested();
    // Cancel, Esc or any other close: the owner clears the choice; the window then unloads.
    void cancelRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void reject() override;

private:
    void btnCancel_Click();
    void btnRefresh_Click();
    void formEscape();
    void vgGrid_RequestEdit(int row, int col, int keyAscii, bool& cancel);
    void vgGrid_CancelEdit();
    void cmbChannels_Click(int index);
    void unload();

    orvex::GridControl* m_grid;
    QWidget* m_picChannel;
    QLabel* m_lblChannel;
    QComboBox* m_cmbChannels;
    QWidget* m_picStatus;
    QLabel* m_lblStatus;
    QLabel* m_label2;
    QPushButton* m_btnOk;
    QPushButton* m_btnCancel;
    QPushButton* m_btnRefresh;
    std::unique_ptr<QWidget> m_searchHolder; // FPBar: holds the search bar while none is shown
    XPrGBar* m_searchBar = nullptr;
    int m_closingState = 0;
    bool m_unloaded = false;
    int m_editRow = 0;
    int m_editCol = 0;
};
