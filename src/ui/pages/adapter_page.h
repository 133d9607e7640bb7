// The adapter page: the operator picks the network adapter that faces the devices
// and starts the first scan, which hands over to the device list when it settles.
#pragma once

#include "protocol/adapter_lock.h"

#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "protocol/scan_run.h"
#include "ui/page.h"

namespace plindar {

class CCustomComboBox;
class CTButtonPicture;
class CTPicture;
class CTStaticGdiplus;

class CSelectAdapterDlg : public CPage {
    Q_OBJECT

public:
    CSelectAdapterDlg(const page_services_stu& services, CPageHost* host, QWidget* parent);

    // The adapter list: choosing one is what the operator does first here.
    QWidget* InitialFocus() override;
    ~CSelectAdapterDlg() override;

    // Lists the adapters again and chooses one: the one chosen before when it is
    // still listed, else the adapter named on the command line, else the first.
    // An adapter named on the command line that is not listed (missing, the
    // loopback, not Ethernet, down) is named as unusable and nothing is chosen:
    // the first line would be another segment than the operator asked for.
    void RefreshAdapterList();

    // The Start Scan button's action.
    void StartScan();
    // One check of the running scan (the timer's action, once a second).
    void OnScanTimer();

    bool ScanAllowed() const { return scan_allowed_; }
    const std::string& ChosenAdapterText() const { return chosen_adapter_text_; }
    CCustomComboBox* AdapterCombo() const { return combo_; }
    CTButtonPicture* ScanButton() const { return scan_button_; }
    CTPicture* BusyAnimation() const { return busy_; }
    // Why the adapter named on the command line is not chosen; hidden otherwise.
    CTStaticGdiplus* AdapterNote() const { return adapter_note_; }
    QTimer* ScanTimer() { return &scan_timer_; }

private:
    void EndScan();
    // Says why the adapter cannot be used and what to do; the scan does not start.
    void ReportUnusableAdapter(const struct adapter_choice_stu& choice);
    // Says under the list why the adapter named on the command line is not chosen.
    void ShowNamedAdapterProblem(const std::string& name, int result);

    CTPicture* logo_ = nullptr;
    CTStaticGdiplus* title_ = nullptr;
    CCustomComboBox* combo_ = nullptr;
    CTButtonPicture* scan_button_ = nullptr;
    CTPicture* busy_ = nullptr;
    CTStaticGdiplus* adapter_note_ = nullptr;

    std::string chosen_adapter_text_;
    // The name of each line's adapter, in the list's order.
    std::vector<std::string> listed_names_;
    bool scan_allowed_ = true;
    QTimer scan_timer_;
    std::unique_ptr<CScanRun> scan_;
    // Held from the first scan of a real adapter on, for the scans and apply runs
    // of the device list: another run on the same segment is refused.
    CAdapterLock adapter_lock_;
};

}  // namespace plindar
