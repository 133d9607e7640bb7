// The device list: every device of the results store with a tick box, a status
// icon and the reason of its result, the success and failure counters, the counts
// of devices found and ticked, the two apply actions, a rescan and the way back to
// the adapter page. It polls the store on timers while work runs.
#pragma once

#include <QString>
#include <QTimer>
#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "content/apply_run.h"
#include "content/verify_run.h"
#include "protocol/scan_run.h"
#include "records/device_result.h"
#include "ui/page.h"
#include "ui/pages/device_list_model.h"

namespace plindar {

class CDeviceTableView;
class CTButtonPicture;
class CTPicture;
class CTStaticGdiplus;
struct table_look_stu;

class CDevicesControlDlg : public CPage {
    Q_OBJECT

public:
    CDevicesControlDlg(const page_services_stu& services, CPageHost* host, QWidget* parent);
    ~CDevicesControlDlg() override;

    // Reads every device from the store sorted by `column` (2 MAC, 3 status),
    // refills the list in that order when asked and shows the success and failure
    // counters.
    void RefreshDevices(bool refill, bool ascending, int column, const QString& filter);
    void FillGrid(const std::vector<ap_info_stu>& devices);
    // One row's status icon from a device's overall result, with the store's reason
    // for a failure; every tick is cleared.
    void UpdateDeviceRow(const std::string& mac, int result);
    // Results, transfer bars and reasons of many devices at once, by MAC: one
    // repaint of the list however many rows changed.
    void UpdateDevices(const std::vector<device_row_stu>& rows);
    // One tick of the apply run the pages started: every device's result, bar and
    // reason as the run folds them, the counters of the run, and, once every
    // device has settled, the run's end.
    void PollSelectedResults();
    void CollectSelectedDevices();
    void EnableActions(bool enable);
    void UpdateNicLabel();
    // A click on the list: row 0 is the header, row r the list's r-th row.
    void OnGridClick(int row, int column);
    // Space on a row (as OnGridClick counts rows) ticks or unticks it; Ctrl+A
    // ticks every device, or none when all are ticked.
    void OnTickKey(int row);
    void OnTickAllKey();

    void OnPageMessage(int message, QObject* sender) override;
    // The list: ticking devices is what the operator does first here.
    QWidget* InitialFocus() override;

    // The button actions.
    void OnApply(PageId target);
    void OnScanDevices();
    void OnScanTimer();
    void OnChange();
    // Offers to save a copy of the last run's receipt; the dialog does not block.
    void OnExportReceipt();
    // Ticks exactly the devices the last run failed on and opens the page of that
    // run for them, with what it sent.
    void OnRetryFailed();
    // Rescans and compares what each device of the customization to check now
    // reports with the file it was sent: the outcome in each device's reason, a
    // summary under the list and a receipt of the verification.
    void OnVerify();

    bool SortAscending() const { return sort_ascending_; }
    bool ScanIdle() const { return scan_idle_; }
    int TickedCount() const;
    int SuccessCount() const { return success_count_; }
    int FailureCount() const { return failure_count_; }
    int HeaderTickState() const;
    bool RowTicked(int row) const;
    const std::vector<std::string>& SelectedDevices() const { return selected_; }

    CDeviceTableView* Grid() const { return grid_; }
    CDeviceListModel* Model() const { return model_; }
    // "N found, M ticked" under the list.
    CTStaticGdiplus* ListCounts() const { return list_counts_; }
    CTButtonPicture* CustomizeButton() const { return customize_; }
    CTButtonPicture* AntiTheftButton() const { return antitheft_; }
    CTButtonPicture* ScanButton() const { return scan_button_; }
    CTButtonPicture* ChangeButton() const { return change_; }
    CTButtonPicture* ExportReceiptButton() const { return export_receipt_; }
    // The last run's receipt, once written; empty before.
    const std::string& ReceiptPath() const { return receipt_path_; }
    CTButtonPicture* RetryButton() const { return retry_; }
    const std::vector<std::string>& FailedOfLastRun() const { return failed_; }
    CTPicture* BusyAnimation() const { return busy_; }
    CTButtonPicture* VerifyButton() const { return verify_button_; }
    // The customization receipt Verify checks: the last customization this page
    // followed, else the newest one in the program folder; empty when none.
    const std::string& VerifyAgainst() const { return verify_against_; }
    // The last verification's own receipt, once written.
    const std::string& VerifyReceiptPath() const { return verify_receipt_; }
    // "N verified, M differ, K not found" after a verification, in the counts band.
    CTStaticGdiplus* VerifySummary() const { return verify_summary_; }
    CTStaticGdiplus* NicLabel() const { return nic_label_; }
    CTStaticGdiplus* SuccessLabel() const { return success_label_; }
    CTStaticGdiplus* FailureLabel() const { return failure_label_; }
    // The counter row as one line of text, its pieces joined by blanks.
    QString CounterSentence() const;
    QTimer* ScanTimer() { return &scan_timer_; }
    QTimer* PollTimer() { return &poll_timer_; }
    // How many runs this list has followed to their end. A run on a fast segment
    // can start and end between two looks at the poll timer; this count cannot.
    int FinishedRuns() const { return finished_runs_; }

private:
    // The constructor's steps, in order: the controls of the top row, the counter
    // row and the list are made; once translated, the top row is skinned (and its
    // captions share one height) and the list gets its look and columns; then the
    // scan and poll timers are connected.
    void MakeTopRow();
    void MakeCounterRow();
    void MakeList();
    void SkinTopRow();
    void SkinList();
    // The band under the list with its counts and the verification's summary.
    void SkinListBand(const table_look_stu& look);
    void SetUpTimers();
    void ClearAllTicks();
    void ShowListCounts();
    // Places the counter row's pieces one after the other by their texts.
    void LayOutCounterRow();
    void ShowCounters(int successes, int failures);
    // Why a device outside a run's fold failed: the store's status text of its
    // failed operation; empty unless it failed.
    std::string FailureReason(const std::string& mac, int result) const;
    // What the list shows of a run's device: its result, bar and reason.
    device_row_stu RunRow(const run_device_stu& device) const;
    // The current run's devices and counts as its last tick left them.
    void ShowRunResults();
    // Every device has settled: the receipt, the records that failed, "Retry
    // failed" for exactly the devices the run failed, and the actions back.
    void FinishRun();
    // The run's receipt, written from its fold, and the export action with it.
    void FinishRunReceipt();
    void SaveReceiptCopy(const QString& target);
    // Tells the operator, once each, the records of the run that could not be
    // written (results store, run log, receipt); a store that cannot be written
    // ends the run's transfers.
    void ShowWriteFailures();
    // "Retry failed": offered when a run ends with failed devices, withdrawn
    // when the next run or scan starts.
    void MakeRetryButton();
    void WithdrawRetry();
    // A scan with the page's busy look, for "Scan Devices" and for Verify.
    void StartScan();
    void MakeVerifyButton();
    // Shows Verify when there is a customization to check.
    void OfferVerify();
    // The scan of a verification has settled: compare, write its receipt, show.
    void FinishVerify();
    void ShowVerifyResults(const std::vector<verify_device_stu>& results);

    CDeviceListModel* model_ = nullptr;
    CDeviceTableView* grid_ = nullptr;
    CTStaticGdiplus* list_counts_ = nullptr;
    CTButtonPicture* customize_ = nullptr;
    CTButtonPicture* antitheft_ = nullptr;
    CTButtonPicture* scan_button_ = nullptr;
    CTButtonPicture* change_ = nullptr;
    CTButtonPicture* export_receipt_ = nullptr;
    std::string receipt_path_;
    CTButtonPicture* retry_ = nullptr;
    CTPicture* busy_ = nullptr;
    CTButtonPicture* verify_button_ = nullptr;
    CTStaticGdiplus* verify_summary_ = nullptr;
    std::string customize_receipt_;  // of the last customization this page followed
    std::string verify_against_;
    std::string verify_receipt_;
    // The verification under way (its scan runs), from Verify until its results show.
    std::unique_ptr<CVerifyRun> verify_;
    std::time_t verify_started_ = 0;
    CTStaticGdiplus* nic_label_ = nullptr;
    CTStaticGdiplus* success_label_ = nullptr;
    CTStaticGdiplus* failure_label_ = nullptr;
    std::array<CTStaticGdiplus*, 5> counter_row_{};

    int success_count_ = 0;
    int failure_count_ = 0;
    bool sort_ascending_ = true;
    bool scan_idle_ = true;
    std::unique_ptr<CScanRun> scan_;
    std::vector<std::string> selected_;
    // The page whose run is polled or was polled last, and the devices that run
    // failed on.
    PageId run_page_ = PAGE_DEVICES;
    std::vector<std::string> failed_;
    // The counters count the last run (its fold, as its receipt) from its start
    // until the list is refilled; before, the store's results.
    bool counting_run_ = false;
    size_t write_failures_shown_ = 0;  // of the current run's
    int finished_runs_ = 0;

    QTimer scan_timer_;  // the scan completion check
    QTimer poll_timer_;  // PollSelectedResults
};

}  // namespace plindar
