// The receipt of an apply run: its rows gathered from the run's description, each
// worker's progress and each device's statuses in the store, and the one file
// written for the run. Both front ends end their runs through here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "records/receipt.h"

namespace plindar {

class AcTransmitManage;
class CSqlManagement;
class CTransferProgressBoard;

// One row per device of the current run, in the order the devices were selected.
std::vector<receipt_row> GatherReceiptRows(const CTransferProgressBoard& board,
                                           CSqlManagement& store);

// Gives each gathered row the result and reason the run decided for its device;
// without it a row's result is the store's overall result and its reason empty.
using receipt_fold_fn = std::function<void(std::vector<receipt_row>* rows)>;

// Writes the current run's receipt under `program_folder` once; a later call for
// the same run returns the path written the first time. Empty with the reason in
// `error` when there is no run, or the file could not be written.
std::string WriteRunReceipt(AcTransmitManage& manager, CSqlManagement& store,
                            const std::string& program_folder, std::string* error,
                            const receipt_fold_fn& fold = {});

}  // namespace plindar
